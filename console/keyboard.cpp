#include "console/keyboard.h"

#include <algorithm>

#include "console/console_screen.h"
#include "console/platform.h"
#include "console/process.h"
#include "console/run_time.h"

namespace {

int console_in = -1;

// A key taken from the source and not yet returned by read_key.
std::uint8_t pending_key = 0;
bool pending_extended = false;

key_source* keys = nullptr;

/*** The line editor ***/

// Two bytes of the buffer stay for the line end.
constexpr std::int32_t max_line = stream_buffer_size - 2;

struct line_edit {
    std::uint8_t* line;
    std::int32_t pos;
    std::int32_t end;
};

void erase_last(line_edit& e)
{
    if (e.pos != e.end || e.pos == 0) return;
    step_back();
    put_char(32);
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

void act_on_extended(line_edit& e, std::uint8_t code)
{
    switch (code) {
    case 71: move_home(e); break;
    case 75: move_left(e); break;
    case 77: move_right(e); break;
    case 79: move_end(e); break;
    default: break;
    }
}

// The line being edited, while console_read_line runs.
line_edit* editing = nullptr;

// The window took a new size while an answer was typed: its echo goes at the
// old width and comes back at the new one, so that the answer is edited on
// the rows it covers now.
void follow_size()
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

/*** Plain lines ***/

// Standard input is no console: lines as they come, no echo, no editing.
// The screen is brought up to date before the program blocks on them, and
// an interrupt that comes while it waits is acted on at once.
void plain_read(text_stream& stream)
{
    for (;;) {
        platform_flush();
        if (platform_wait_for_input()) break;
        platform_safe_point();
    }
    file_read(stream);
}

} // namespace

void use_key_source(key_source* source)
{
    keys = source;
    pending_key = 0;
    pending_extended = false;
}


bool key_available()
{
    if (pending_key != 0) return true;
    key_press key;
    if (!keys->take_key(key)) return false;
    pending_key = key.code;
    pending_extended = key.extended;
    return true;
}

std::uint8_t read_key()
{
    while (!key_available()) {
        keys->wait_for_key();
        platform_safe_point();
        follow_size();
    }
    if (pending_extended) {
        pending_extended = false;
        return 0;
    }
    std::uint8_t c = pending_key;
    pending_key = 0;
    return c;
}

void console_read_line(text_stream& stream)
{
    put_from_cursor();
    line_edit e{stream.buffer, 0, 0};
    editing = &e;
    for (;;) {
        e.end = std::max(e.end, e.pos);
        cursor_to_put();
        std::uint8_t c = read_key();
        switch (c) {
        case 0: act_on_extended(e, read_key()); break;
        case 8:
        case 19: erase_last(e); break;
        case 25:
        case 27: erase_line(e); break;
        case 26: break;
        case 13:
            // From the answer's end, so that a wrapped answer's last rows
            // are not under what comes next.
            move_end(e);
            put_char(13);
            put_char(10);
            e.line[e.end] = 13;
            e.line[e.end + 1] = 10;
            stream.end = e.end + 2;
            stream.position = 0;
            cursor_to_put();
            editing = nullptr;
            return;
        default: type_char(e, c); break;
        }
    }
}

bool answers_echoed() { return std_input.in_out == console_read_line; }

void keyboard_init()
{
    console_in = std_input_handle;
    keys = platform_keys();
    reset_stream(std_input);
    std_input.in_out = keys ? console_read_line : plain_read;
    std_input.mode = stream_mode::input;
    io_check();
    std_input.handle = console_in;
}
