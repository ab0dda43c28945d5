#include "console/keyboard.h"

#include <algorithm>
#include <optional>

#include "console/answer_text.h"
#include "console/console_keys.h"
#include "console/console_screen.h"
#include "console/pc_keys.h"
#include "console/platform.h"
#include "console/process.h"
#include "console/run_time.h"
#include "console/session.h"

namespace {

key_source* keys = nullptr;

// The module's one-key store: a key taken from the source and not yet read.
std::optional<key_press> pending;

/*** The line editor ***/

// Two bytes of the buffer stay for the line end.
constexpr std::int32_t max_line = stream_buffer_size - 2;

// The line being edited: its bytes, the place being edited, and how far the
// line reaches.
struct line_edit {
    std::uint8_t* line;
    std::int32_t pos;
    std::int32_t end;
};

void erase_last(line_edit& e)
{
    if (e.pos != e.end || e.pos == 0) return;
    step_back();
    put_char(' ');
    step_back();
    --e.pos;
    --e.end;
}

void move_left(line_edit& e)
{
    if (e.pos == 0) return;
    --e.pos;
    step_back();
}

void move_right(line_edit& e)
{
    if (e.pos >= e.end) return;
    put_char(e.line[e.pos]);
    ++e.pos;
}

void move_home(line_edit& e)
{
    while (e.pos > 0) move_left(e);
}

void move_end(line_edit& e)
{
    while (e.pos < e.end) move_right(e);
}

// The echo walks to the line's end first: erasing from where it stands
// would wipe the prompt in front of the answer.
void erase_line(line_edit& e)
{
    move_end(e);
    while (e.end > 0) erase_last(e);
}

void type_char(line_edit& e, std::uint8_t c)
{
    if (e.pos >= max_line) return;  // neither stored nor echoed
    e.line[e.pos] = c;
    ++e.pos;
    put_char(c);
}

// Home, End, Left and Right move through the line, with Shift too; with
// Ctrl or Alt they are other keys (a PC gives them other codes), which the
// editor leaves alone, as it does every other key without a character.
void act_on_named_key(line_edit& e, const key_press& key)
{
    if (key.modifiers & (key_mod::ctrl | key_mod::alt)) return;
    const std::optional<named_key> named = named_key_of(key);
    if (!named) return;
    switch (*named) {
    case named_key::home: move_home(e); break;
    case named_key::left: move_left(e); break;
    case named_key::right: move_right(e); break;
    case named_key::end: move_end(e); break;
    default: break;
    }
}

// Enter: from the answer's end, so that a wrapped answer's last rows are not
// under what comes next; the line goes to the stream with its line end.
void end_line(line_edit& e, text_stream& stream)
{
    move_end(e);
    put_char('\r');
    put_char('\n');
    e.line[e.end] = '\r';
    e.line[e.end + 1] = '\n';
    stream.end = e.end + 2;
    stream.position = 0;
    cursor_to_put();
}

// The window took a new size while an answer was typed: its echo goes at the
// old width and comes back at the new one, so that the answer is edited on
// the rows it covers now.
void follow_size(line_edit* editing)
{
    if (!console_size_changed()) return;
    if (!editing) {
        console_follow_size();
        return;
    }
    line_edit& e = *editing;
    const std::int32_t end = e.end;
    const std::int32_t pos = e.pos;
    erase_line(e);  // the bytes stay in the line
    cursor_to_put();
    console_follow_size();
    for (std::int32_t i = 0; i < end; ++i) put_char(e.line[i]);
    e.pos = e.end = end;
    while (e.pos > pos) move_left(e);
    cursor_to_put();
}

// Waits until a key is in the store. What was noted meanwhile is acted on
// at the safe point, and a resize followed, the line being edited (if any)
// laid out again.
void wait_for_key(line_edit* editing)
{
    while (!key_available()) {
        keys->wait_for_key();
        session_safe_point();
        follow_size(editing);
    }
}

key_press next_key(line_edit& editing)
{
    wait_for_key(&editing);
    const key_press key = *pending;
    pending.reset();
    return key;
}

/*** Plain lines ***/

// Standard input's bytes as read, before they are known for text.
std::uint8_t plain_bytes[stream_buffer_size];
answer_decoder plain_text;
static_assert(answer_decoder::most_at_end <= stream_buffer_size, "the end of the input fits the stream's buffer");

// One read of standard input into the stream, as the text its start says
// it is. False when all it brought waits for more (a byte-order mark alone,
// half a character): no answer and not the end.
bool read_plain_text(text_stream& stream)
{
    const std::size_t room = static_cast<std::size_t>(stream.buffer_size);
    const std::int32_t got = process_read(stream.handle, plain_bytes, static_cast<std::int32_t>(plain_text.readable(room)));
    const std::span<std::uint8_t> out(stream.buffer, room);
    const std::size_t end = got > 0 ? plain_text.decode({plain_bytes, static_cast<std::size_t>(got)}, out)
                                    : plain_text.finish(out);
    stream.position = 0;
    stream.end = static_cast<std::int32_t>(end);
    return got <= 0 || end > 0;
}

// Standard input is no console: lines as they come, no echo, no editing.
// The screen is brought up to date before the program blocks on them, and
// what is noted while it waits is acted on at once. A pipe brings no word of
// a resize: the size is looked at after each read.
void plain_read(text_stream& stream)
{
    for (;;) {
        session_flush();
        if (platform_wait_for_plain_input() && read_plain_text(stream)) break;
        session_safe_point();
    }
    session_look_at_size();
}

} // namespace

void use_key_source(key_source* source)
{
    keys = source;
    pending.reset();
}

bool key_available()
{
    if (pending) return true;
    key_press key;
    if (!keys->take_key(key)) return false;
    pending = key;
    return true;
}

std::uint8_t read_key()
{
    wait_for_key(nullptr);
    // A key without a character is read as 0, then its code: the store
    // keeps it for the second read.
    if (pending->extended) {
        pending->extended = false;
        return 0;
    }
    const std::uint8_t c = pending->code;
    pending.reset();
    return c;
}

void console_read_line(text_stream& stream)
{
    put_from_cursor();
    line_edit e{stream.buffer, 0, 0};
    for (;;) {
        e.end = std::max(e.end, e.pos);
        cursor_to_put();
        const key_press key = next_key(e);
        if (key.extended) {
            act_on_named_key(e, key);
            continue;
        }
        switch (key.code) {
        case key_char::backspace:
        case key_char::ctrl_s: erase_last(e); break;
        case key_char::ctrl_y:
        case key_char::escape: erase_line(e); break;
        case key_char::ctrl_z: break;
        case key_char::enter: end_line(e, stream); return;
        default: type_char(e, key.code); break;
        }
    }
}

bool answers_echoed() { return std_input.in_out == console_read_line; }

void keyboard_init()
{
    use_key_source(session_has_keys() ? &console_keys() : nullptr);
    reset_stream(std_input);
    std_input.in_out = keys ? console_read_line : plain_read;
    std_input.mode = stream_mode::input;
    io_check();
    std_input.handle = std_input_handle;
}
