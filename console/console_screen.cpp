#include "console/console_screen.h"

#include <algorithm>

#include "console/run_time.h"
#include "console/session.h"

namespace {

// The console's one record, 0-based: colours, window, cursor and put_char's
// place.
struct console_state {
    // Colours of every cell written, filled or scrolled in.
    std::uint8_t text_attr = 7;
    // The window is the whole screen.
    screen_size window{80, 25};
    // The cursor as last placed.
    console_position cursor{0, 0};
    // Where put_char writes next.
    console_position put{0, 0};
};

console_state console;
screen_device* console_out = nullptr;

void bind_std_output()
{
    reset_stream(std_output);
    std_output.in_out = console_write;
    std_output.flush = console_write;
    std_output.mode = stream_mode::output;
    io_check();
}

// The cursor, the module's and the visible one, to a cell of the window.
void place_cursor(console_position at)
{
    console_out->place_cursor(at.col, at.row);
    console.cursor = at;
}

[[noreturn]] void no_console(std::string_view why)
{
    write_str(0, error_output, why);
    write_line(error_output);
    io_check();
    halt_program(1);
}

} // namespace

void set_text_background(std::uint8_t c)
{
    console.text_attr = static_cast<std::uint8_t>((console.text_attr & 0x8F) | ((c * 16) & 0x70));
}

void set_text_color(std::uint8_t c)
{
    console.text_attr = static_cast<std::uint8_t>((c & 0x8F) | (console.text_attr & 0x70));
}

void clear_screen()
{
    console_out->clear(console.text_attr);
    place_cursor({0, 0});
}

std::uint8_t text_attribute() { return console.text_attr; }

console_position console_cursor() { return console.cursor; }

screen_size console_window() { return console.window; }

void put_from_cursor() { console.put = console.cursor; }

void cursor_to_put() { place_cursor(console.put); }

std::int32_t where_y() { return console.cursor.row + 1; }

void goto_xy(std::int32_t x, std::int32_t y)
{
    if (x < 1 || x > console.window.cols || y < 1 || y > console.window.rows) return;
    place_cursor({x - 1, y - 1});
}

void set_cursor(std::int32_t column, std::int32_t row) { place_cursor({column - 1, row - 1}); }

void console_attach(screen_device& device, std::int32_t cols, std::int32_t rows)
{
    console_out = &device;
    console.window = {cols, rows};
    console.cursor = {0, 0};
    bind_std_output();
}

void console_init()
{
    switch (session_open()) {
    case console_status::ok:
        break;
    case console_status::no_handle:
        no_console("No way to get the console handle");
    case console_status::no_info:
        no_console("No way to get console screen buffer info");
    case console_status::unseen:
        no_console("This console is shown nowhere: run the program in a console window, or in Git Bash with "
                   "winpty before its name");
    }
    // The terminal's cursor and colours can't be read without a query that
    // would eat type-ahead; the programs clear and set colours first anyway.
    screen_device& screen = session_screen();
    const screen_size size = screen.size();
    console_attach(screen, size.cols, size.rows);
}

void scroll_window_up() { console_out->scroll_up(console.text_attr); }

void put_char(std::uint8_t c)
{
    switch (c) {
    case 7:
        break;
    case 8:
        if (console.put.col > 0) --console.put.col;
        break;
    case 10:
        ++console.put.row;
        break;
    case 13:
        console.put.col = 0;
        break;
    default:
        console_out->put_cell(console.put.col, console.put.row, c, console.text_attr);
        ++console.put.col;
        break;
    }
    if (console.put.col >= console.window.cols) {
        console.put.col = 0;
        ++console.put.row;
    }
    while (console.put.row >= console.window.rows) {
        scroll_window_up();
        --console.put.row;
    }
}

bool console_size_changed() { return !(console_out->size() == console.window); }

void console_follow_size()
{
    if (!console_size_changed()) return;
    const screen_size now = console_out->size();
    console_position at = console.cursor;
    if (at.col >= now.cols) {
        // Past the new right edge: on the next row, as if it had wrapped, so
        // that nothing written from here on covers what stands there.
        at.col = 0;
        ++at.row;
    }
    const std::int32_t by_cursor = at.row > now.rows - 1 ? at.row - (now.rows - 1) : 0;
    const std::int32_t dropped = console_out->rows_left(by_cursor);
    console_out->resize(now, dropped, console.text_attr);
    console.window = now;
    at.row = std::max(at.row - dropped, 0);
    place_cursor(at);
    put_from_cursor();
}

void step_back()
{
    if (console.put.col > 0) {
        --console.put.col;
    } else if (console.put.row > 0) {
        --console.put.row;
        console.put.col = console.window.cols - 1;
    }
}

void console_write(text_stream& stream)
{
    console_follow_size();
    put_from_cursor();
    for (std::int32_t i = 0; i < stream.position; ++i) put_char(stream.buffer[static_cast<std::size_t>(i)]);
    cursor_to_put();
    stream.position = 0;
}
