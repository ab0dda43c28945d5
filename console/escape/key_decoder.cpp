#include "console/escape/key_decoder.h"

#include <array>
#include <string_view>

#include "console/code_page.h"

namespace {

// The US layout by PC key code, from code 2 on, plain and with Shift; '\0'
// where the key types no character.
constexpr std::string_view plain_layout{"1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./", 52};
constexpr std::string_view shift_layout{"!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?", 52};
constexpr std::uint8_t first_layout_code = 2;

constexpr std::uint8_t key_typing(char c)
{
    if (c == ' ') return 57;
    for (auto layout : {plain_layout, shift_layout}) {
        std::size_t at = layout.find(c);
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(first_layout_code + at);
    }
    return 0;
}

// With Alt held, a key that types an ASCII character gives its PC code
// instead. A control code is Ctrl with a letter or one of @ [ \ ] ^ _.
constexpr std::array<std::uint8_t, 128> make_alt_codes()
{
    std::array<std::uint8_t, 128> codes{};
    for (std::size_t c = 0; c < 32; ++c) codes[c] = key_typing(static_cast<char>(c + 64));
    for (std::size_t c = 32; c < 128; ++c) codes[c] = key_typing(static_cast<char>(c));
    codes[8] = key_typing('\b');
    codes[9] = 165;                // Alt+Tab has a code of its own
    codes[10] = key_typing('\r');  // Ctrl+J, as Ctrl with Enter types it
    codes[13] = key_typing('\r');
    codes[27] = 1;
    codes[127] = key_typing('\b');
    return codes;
}

constexpr std::array<std::uint8_t, 128> alt_codes = make_alt_codes();

/*** Sequences by their final byte ***/

constexpr int no_key = -1;

// "ESC [ n ~" and rxvt's "ESC [ n ^", "ESC [ n $", "ESC [ n @": the key
// by its number; rxvt's shifted function keys have numbers of their own.
struct numbered_key {
    int number;
    named_key key;
    bool shifted;
};

constexpr numbered_key numbered_keys[] = {
    {1, named_key::home, false},  {2, named_key::insert, false},   {3, named_key::del, false},
    {4, named_key::end, false},   {5, named_key::page_up, false},  {6, named_key::page_down, false},
    {7, named_key::home, false},  {8, named_key::end, false},      {11, named_key::f1, false},
    {12, named_key::f2, false},   {13, named_key::f3, false},      {14, named_key::f4, false},
    {15, named_key::f5, false},   {17, named_key::f6, false},      {18, named_key::f7, false},
    {19, named_key::f8, false},   {20, named_key::f9, false},      {21, named_key::f10, false},
    {23, named_key::f11, false},  {24, named_key::f12, false},     {25, named_key::f3, true},
    {26, named_key::f4, true},    {28, named_key::f5, true},       {29, named_key::f6, true},
    {31, named_key::f7, true},    {32, named_key::f8, true},       {33, named_key::f9, true},
    {34, named_key::f10, true},
};

// "ESC [ x", "ESC O x" and their modified forms, by the final byte x.
struct lettered_key {
    char final_byte;
    named_key key;
};

constexpr lettered_key lettered_keys[] = {
    {'A', named_key::up},   {'B', named_key::down}, {'C', named_key::right}, {'D', named_key::left},
    {'E', named_key::centre}, {'F', named_key::end}, {'H', named_key::home}, {'P', named_key::f1},
    {'Q', named_key::f2},   {'R', named_key::f3},   {'S', named_key::f4},
};

int find_numbered(int number)
{
    for (std::size_t i = 0; i < std::size(numbered_keys); ++i)
        if (numbered_keys[i].number == number) return static_cast<int>(i);
    return no_key;
}

int find_lettered(std::uint8_t final_byte)
{
    for (std::size_t i = 0; i < std::size(lettered_keys); ++i)
        if (lettered_keys[i].final_byte == final_byte) return static_cast<int>(i);
    return no_key;
}

// The keypad in application mode: "ESC O x" for the keys that type, and
// the PC code of each with Alt. Alt with a digit is the start of a
// character typed by its number on a PC, which a terminal cannot finish:
// those keys give nothing (code 0).
struct keypad_key {
    char final_byte;
    std::uint8_t character;
    std::uint8_t alt_code;
};

constexpr keypad_key keypad_keys[] = {
    {'j', '*', 55}, {'k', '+', 78}, {'l', ',', 163}, {'m', '-', 74}, {'n', '.', 163}, {'o', '/', 53},
    {'p', '0', 0},  {'q', '1', 0},  {'r', '2', 0},   {'s', '3', 0},  {'t', '4', 0},   {'u', '5', 0},
    {'v', '6', 0},  {'w', '7', 0},  {'x', '8', 0},   {'y', '9', 0},  {'X', '=', 13},
};

// Modifier parameter m of xterm's forms: m - 1 has Shift in bit 0, Alt in
// bit 1, Ctrl in bit 2 and Meta (taken as Alt) in bit 3.
std::uint8_t modifiers_of_parameter(int m)
{
    if (m < 2) return 0;
    unsigned bits = static_cast<unsigned>(m - 1);
    std::uint8_t modifiers = 0;
    if (bits & 1u) modifiers |= key_mod::shift;
    if (bits & 10u) modifiers |= key_mod::alt;
    if (bits & 4u) modifiers |= key_mod::ctrl;
    return modifiers;
}

constexpr bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

constexpr std::uint8_t esc = 0x1B;
constexpr int largest_param = 9999;

} // namespace

/*** The queue ***/

void key_decoder::emit(const key_press& key)
{
    if (count_ == queue_size) return;  // cannot happen: the reader empties it between bytes
    queue_[(first_ + count_) % queue_size] = key;
    ++count_;
}

// A byte typed: its character, or with Alt the PC code of the key that
// types it.
void key_decoder::emit_typed(std::uint8_t c, std::uint8_t modifiers)
{
    if (c == 127) c = 8;  // the Backspace of most terminals
    bool alt = (modifiers & key_mod::alt) != 0;
    if (c == 0) {
        emit(extended_key(alt_codes[0], modifiers));  // Ctrl+@ types no character
    } else if (!alt || c == 13) {
        emit(char_key(c, modifiers));  // Enter is Enter with Alt as well
    } else if (c < 0x80) {
        emit(extended_key(alt_codes[c], modifiers));
    }
    // Alt with a character no PC key types is dropped: it would read as
    // code 0, which would swallow the next key.
}

void key_decoder::emit_keypad(std::uint8_t final_byte, std::uint8_t modifiers)
{
    for (const keypad_key& pad : keypad_keys) {
        if (pad.final_byte != final_byte) continue;
        if (!(modifiers & key_mod::alt)) emit(char_key(pad.character, modifiers));
        else if (pad.alt_code != 0) emit(extended_key(pad.alt_code, modifiers));
    }
}

bool key_decoder::take(key_press& key)
{
    if (count_ == 0) return false;
    key = queue_[first_];
    first_ = (first_ + 1) % queue_size;
    --count_;
    return true;
}

/*** Feeding ***/

void key_decoder::start(state s, bool alt)
{
    state_ = s;
    alt_ = alt;
    for (int& p : params_) p = -1;
    param_count_ = 0;
    private_ = false;
    intermediate_ = false;
}

void key_decoder::feed(std::uint8_t byte)
{
    switch (state_) {
    case state::ground: feed_ground(byte); break;
    case state::escape: feed_escape(byte); break;
    case state::escape_escape: feed_escape_escape(byte); break;
    case state::csi: feed_csi(byte); break;
    case state::ss3: feed_ss3(byte); break;
    case state::linux_fkey: feed_linux_fkey(byte); break;
    case state::utf8: feed_utf8(byte); break;
    }
}

void key_decoder::time_out()
{
    switch (state_) {
    case state::ground:
        return;
    case state::escape:
        emit(char_key(esc));
        break;
    case state::escape_escape:
        emit(char_key(esc));
        emit(char_key(esc));
        break;
    case state::csi:
    case state::ss3:
        // Nothing after "ESC [" or "ESC O": it was Alt with that key.
        if (param_count_ == 0 && !private_ && !intermediate_) {
            emit_typed(state_ == state::csi ? '[' : 'O', key_mod::alt);
        }
        break;
    case state::linux_fkey:
    case state::utf8:
        break;  // half a key: dropped
    }
    start(state::ground, false);
}

// Also takes the byte after an Esc that starts no sequence, with alt_ set.
void key_decoder::feed_ground(std::uint8_t byte)
{
    if (byte == esc) {
        start(state::escape, false);
    } else if (byte < 0x80) {
        emit_typed(byte, alt_modifier());
    } else if (charset_ != nullptr) {
        std::uint8_t c = (*charset_)[byte - 0x80u];
        if (c != 0) emit_typed(c, alt_modifier());
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        start_utf8(byte);
    }
    // Other bytes from 128 up cannot start a character: ignored.
    if (state_ == state::ground) alt_ = false;
}

void key_decoder::feed_escape(std::uint8_t byte)
{
    if (byte == '[') {
        start(state::csi, false);
    } else if (byte == 'O') {
        start(state::ss3, false);
    } else if (byte == esc) {
        start(state::escape_escape, false);
    } else {
        // Alt with a key: the key's byte after an Esc.
        start(state::ground, true);
        feed_ground(byte);
    }
}

void key_decoder::feed_escape_escape(std::uint8_t byte)
{
    if (byte == '[') {
        start(state::csi, true);
    } else if (byte == 'O') {
        start(state::ss3, true);
    } else {
        // The first Esc stood alone; the second begins what follows.
        emit(char_key(esc));
        start(state::escape, false);
        feed_escape(byte);
    }
}

void key_decoder::add_param_byte(std::uint8_t byte)
{
    if (byte >= '0' && byte <= '9') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ > max_params) return;  // past the ones we keep
        int& p = params_[param_count_ - 1];
        p = (p < 0 ? 0 : p) * 10 + (byte - '0');
        if (p > largest_param) p = largest_param;
    } else if (byte == ';') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ <= max_params) ++param_count_;
    } else {
        private_ = true;  // "?", "<", ... or a sub-parameter: not a key
    }
}

void key_decoder::feed_csi(std::uint8_t byte)
{
    if (is_parameter_byte(byte)) {
        // Parameters after an intermediate break the grammar: still swallowed.
        if (intermediate_) private_ = true;
        add_param_byte(byte);
    } else if (byte == '$' && !private_ && !intermediate_ && param_count_ == 1 && params_[0] >= 0) {
        finish_csi(byte);  // rxvt's Shift form ends in "$"
    } else if (is_intermediate_byte(byte)) {
        intermediate_ = true;
    } else if (is_final_byte(byte)) {
        finish_csi(byte);
    } else {
        // A byte that cannot be in a sequence ends it unfinished, and counts
        // as itself.
        bool bare = param_count_ == 0 && !private_ && !intermediate_;
        start(state::ground, false);
        if (bare) emit_typed('[', key_mod::alt);
        feed_ground(byte);
    }
}

// The modifiers of parameter index, and Alt after an extra Esc.
std::uint8_t key_decoder::modifiers_of(int index) const
{
    bool present = index >= 0 && index < param_count_ && index < max_params;
    std::uint8_t modifiers = present ? modifiers_of_parameter(params_[index]) : 0;
    return modifiers | alt_modifier();
}

void key_decoder::finish_csi(std::uint8_t final_byte)
{
    state done_state = state::ground;
    if (!private_ && !intermediate_) {
        if (final_byte == '[' && param_count_ == 0) {
            done_state = state::linux_fkey;
        } else if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
            int k = find_numbered(params_[0]);
            if (k != no_key) {
                std::uint8_t modifiers = modifiers_of(1);
                if (numbered_keys[k].shifted || final_byte == '$' || final_byte == '@') modifiers |= key_mod::shift;
                if (final_byte == '^' || final_byte == '@') modifiers |= key_mod::ctrl;
                emit(special_key(numbered_keys[k].key, modifiers));
            }
        } else if (final_byte >= 'a' && final_byte <= 'd') {
            // rxvt: Shift with an arrow.
            int k = find_lettered(static_cast<std::uint8_t>(final_byte - 'a' + 'A'));
            emit(special_key(lettered_keys[k].key, modifiers_of(1) | key_mod::shift));
        } else if (final_byte == 'Z') {
            emit_typed(9, modifiers_of(1) | key_mod::shift);  // Shift+Tab
        } else if (int k = find_lettered(final_byte); k != no_key) {
            emit(special_key(lettered_keys[k].key, modifiers_of(1)));
        }
    }
    start(done_state, done_state == state::linux_fkey && alt_);
}

void key_decoder::feed_linux_fkey(std::uint8_t byte)
{
    std::uint8_t modifiers = alt_modifier();
    start(state::ground, false);
    if (byte >= 'A' && byte <= 'E') {
        auto key = static_cast<named_key>(static_cast<int>(named_key::f1) + (byte - 'A'));
        emit(special_key(key, modifiers));
    } else if (!is_final_byte(byte) && !is_parameter_byte(byte) && !is_intermediate_byte(byte)) {
        feed_ground(byte);  // not part of any sequence: counts as itself
    }
}

void key_decoder::feed_ss3(std::uint8_t byte)
{
    if (is_parameter_byte(byte)) {
        add_param_byte(byte);
    } else if (is_final_byte(byte)) {
        finish_ss3(byte);
    } else {
        bool bare = param_count_ == 0 && !private_;
        start(state::ground, false);
        if (bare) emit_typed('O', key_mod::alt);
        feed_ground(byte);
    }
}

void key_decoder::finish_ss3(std::uint8_t final_byte)
{
    if (private_) {
        start(state::ground, false);
        return;
    }
    // A modifier, where a terminal sends one, is the last parameter.
    std::uint8_t modifiers = modifiers_of(param_count_ - 1);
    if (final_byte >= 'a' && final_byte <= 'd') {
        // rxvt: Ctrl with an arrow.
        int k = find_lettered(static_cast<std::uint8_t>(final_byte - 'a' + 'A'));
        emit(special_key(lettered_keys[k].key, modifiers | key_mod::ctrl));
    } else if (final_byte == 'M') {
        emit(char_key(13, modifiers));  // the keypad's Enter, whatever is held
    } else if (int k = find_lettered(final_byte); k != no_key) {
        emit(special_key(lettered_keys[k].key, modifiers));
    } else {
        emit_keypad(final_byte, modifiers);
    }
    start(state::ground, false);
}

/*** UTF-8 ***/

// Keeps alt_: after an Esc the character is Alt with it.
void key_decoder::start_utf8(std::uint8_t lead)
{
    state_ = state::utf8;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (lead < 0xE0) {
        utf8_left_ = 1;
        code_point_ = lead & 0x1Fu;
    } else if (lead < 0xF0) {
        utf8_left_ = 2;
        code_point_ = lead & 0x0Fu;
        if (lead == 0xE0) utf8_low_ = 0xA0;   // no overlong forms
        if (lead == 0xED) utf8_high_ = 0x9F;  // no surrogates
    } else {
        utf8_left_ = 3;
        code_point_ = lead & 0x07u;
        if (lead == 0xF0) utf8_low_ = 0x90;
        if (lead == 0xF4) utf8_high_ = 0x8F;  // nothing past U+10FFFF
    }
}

void key_decoder::feed_utf8(std::uint8_t byte)
{
    if (byte < utf8_low_ || byte > utf8_high_) {
        // Malformed: the character is dropped and the byte starts afresh.
        start(state::ground, false);
        if (!is_continuation(byte)) feed_ground(byte);
        return;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_left_ > 0) return;
    // Characters code page 437 lacks cannot be typed into the line.
    std::uint8_t c = cp437_from_code_point(code_point_);
    if (c != 0) emit_typed(c, alt_modifier());
    start(state::ground, false);
}
