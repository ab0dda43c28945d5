#include "console/windows/key_records.h"

#include "console/code_page.h"
#include "console/pc_keys.h"

namespace {

std::uint8_t modifiers_of(std::uint32_t state)
{
    std::uint8_t m = 0;
    if (state & control_key::shift) m |= key_mod::shift;
    if (state & (control_key::left_ctrl | control_key::right_ctrl)) m |= key_mod::ctrl;
    if (state & (control_key::left_alt | control_key::right_alt)) m |= key_mod::alt;
    return m;
}

// AltGr reaches the console as Right Alt with Left Ctrl; the character it
// types is a character like any other.
bool is_alt_gr(std::uint32_t state)
{
    return (state & control_key::right_alt) && (state & control_key::left_ctrl);
}

struct named_virtual_key {
    std::uint16_t vk;
    named_key key;
};

constexpr named_virtual_key named_keys[] = {
    {virtual_key::home, named_key::home},       {virtual_key::end, named_key::end},
    {virtual_key::left, named_key::left},       {virtual_key::right, named_key::right},
    {virtual_key::up, named_key::up},           {virtual_key::down, named_key::down},
    {virtual_key::page_up, named_key::page_up}, {virtual_key::page_down, named_key::page_down},
    {virtual_key::insert, named_key::insert},   {virtual_key::del, named_key::del},
};

// The typed character as a code page 437 byte; 0 for none.
std::uint8_t typed_byte(char16_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF) return 0;  // half of a character beyond the code page
    if (c == 0x7F) return 8;                   // Ctrl with Backspace
    return cp437_from_code_point(c);
}

} // namespace

bool translate_key_record(const console_key_record& r, key_press& key)
{
    const std::uint8_t mods = modifiers_of(r.control_state);
    if (!r.key_down) {
        // A character typed as Alt with keypad digits comes with the release
        // of Alt.
        if (r.virtual_key != virtual_key::alt || r.unicode_char == 0) return false;
        std::uint8_t c = typed_byte(r.unicode_char);
        if (c == 0) return false;
        key = char_key(c);
        return true;
    }
    switch (r.virtual_key) {
    case virtual_key::enter:
        // The keypad's Enter too; Ctrl with Enter types a line feed, as Ctrl+J.
        key = char_key(r.unicode_char == 10 ? 10 : 13, mods);
        return true;
    case virtual_key::back: key = char_key(8, mods); return true;
    case virtual_key::escape: key = char_key(27, mods); return true;
    default: break;
    }
    for (const named_virtual_key& n : named_keys) {
        if (n.vk == r.virtual_key) {
            key = special_key(n.key, mods);
            return true;
        }
    }
    if (r.virtual_key >= virtual_key::f1 && r.virtual_key <= virtual_key::f12) {
        key = special_key(static_cast<named_key>(static_cast<int>(named_key::f1) + (r.virtual_key - virtual_key::f1)),
                          mods);
        return true;
    }
    if (r.unicode_char == 0) return false;  // a modifier alone, or a key without a character
    // Alt with a character is no character (as on a terminal the line editor
    // ignores it); AltGr's are characters.
    if ((mods & key_mod::alt) && !is_alt_gr(r.control_state)) return false;
    std::uint8_t c = typed_byte(r.unicode_char);
    if (c == 0) return false;
    key = char_key(c, is_alt_gr(r.control_state) ? 0 : mods);
    return true;
}
