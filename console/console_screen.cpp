#include "console/console_screen.h"

#include "console/run_time.h"
#include "console/platform.h"

namespace {

// The console's one record: colours, window, cursor and put_char's place.
struct console_state {
    // Colours of every cell written, filled or scrolled in.
    std::uint8_t text_attr = 7;
    // The window is the whole screen, 1-based and inclusive.
    std::int32_t window_left = 1;
    std::int32_t window_top = 1;
    std::int32_t window_right = 80;
    std::int32_t window_bottom = 25;
    // The cursor as last placed, 0-based.
    std::int32_t cursor_col = 0;
    std::int32_t cursor_row = 0;
    // Where put_char writes next, 1-based.
    std::int32_t put_col = 1;
    std::int32_t put_row = 1;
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
    goto_xy(1, 1);
}

std::uint8_t text_attribute() { return console.text_attr; }

console_position console_cursor() { return {console.cursor_col, console.cursor_row}; }

screen_size console_window()
{
    return {console.window_right - console.window_left + 1, console.window_bottom - console.window_top + 1};
}

void put_from_cursor()
{
    console.put_col = console.cursor_col + 1;
    console.put_row = console.cursor_row + 1;
}

void cursor_to_put() { set_cursor(console.put_col, console.put_row); }

std::int32_t where_y() { return (console.cursor_row + 1) - console.window_top + 1; }

void goto_xy(std::int32_t x, std::int32_t y)
{
    if (x < 1 || x > console.window_right - console.window_left + 1 || y < 1 || y > console.window_bottom - console.window_top + 1)
        return;
    set_cursor(console.window_left + x - 1, console.window_top + y - 1);
}

void console_attach(screen_device& device, std::int32_t cols, std::int32_t rows)
{
    console_out = &device;
    console.window_left = 1;
    console.window_top = 1;
    console.window_right = cols;
    console.window_bottom = rows;
    console.cursor_col = 0;
    console.cursor_row = 0;
    bind_std_output();
}

void console_init()
{
    screen_size size{};
    switch (platform_open(size)) {
    case console_status::ok:
        break;
    case console_status::no_handle:
        write_str(0, error_output, "No way to get the console handle");
        write_line(error_output);
        io_check();
        halt_program(1);
    case console_status::no_info:
        write_str(0, error_output, "No way to get console screen buffer info");
        write_line(error_output);
        io_check();
        halt_program(1);
    }
    // The terminal's cursor and colours can't be read without a query that
    // would eat type-ahead; the programs clear and set colours first anyway.
    console.text_attr = 7;
    console_attach(platform_screen(), size.cols, size.rows);
}

void console_done() { platform_release(); }

void set_cursor(std::int32_t column, std::int32_t row)
{
    console_out->place_cursor(column - 1, row - 1);
    console.cursor_col = column - 1;
    console.cursor_row = row - 1;
}

void scroll_window_up() { console_out->scroll_up(console.text_attr); }

void put_char(std::uint8_t c)
{
    switch (c) {
    case 7:
        break;
    case 8:
        if (console.put_col > console.window_left) --console.put_col;
        break;
    case 10:
        ++console.put_row;
        break;
    case 13:
        console.put_col = console.window_left;
        break;
    default:
        console_out->put_cell(console.put_col - 1, console.put_row - 1, c, console.text_attr);
        ++console.put_col;
        break;
    }
    if (console.put_col > console.window_right) {
        console.put_col = console.window_left;
        ++console.put_row;
    }
    while (console.put_row > console.window_bottom) {
        scroll_window_up();
        --console.put_row;
    }
}

bool console_size_changed()
{
    screen_size now = console_out->size();
    return now.cols != console.window_right - console.window_left + 1 || now.rows != console.window_bottom - console.window_top + 1;
}

void console_follow_size()
{
    if (!console_size_changed()) return;
    screen_size now = console_out->size();
    std::int32_t col = console.cursor_col;
    std::int32_t row = console.cursor_row;
    if (col >= now.cols) {
        // Past the new right edge: on the next row, as if it had wrapped, so
        // that nothing written from here on covers what stands there.
        col = 0;
        ++row;
    }
    std::int32_t dropped = row > now.rows - 1 ? row - (now.rows - 1) : 0;
    console_out->resize(now, dropped, console.text_attr);
    console.window_right = console.window_left + now.cols - 1;
    console.window_bottom = console.window_top + now.rows - 1;
    set_cursor(col + 1, row - dropped + 1);
    put_from_cursor();
}

void step_back()
{
    if (console.put_col > console.window_left) {
        --console.put_col;
    } else if (console.put_row > console.window_top) {
        --console.put_row;
        console.put_col = console.window_right;
    }
}

void console_write(text_stream& stream)
{
    console_follow_size();
    put_from_cursor();
    for (std::int32_t i = 0; i < stream.position; ++i) put_char(stream.buffer[static_cast<std::size_t>(i)]);
    cursor_to_put();
    stream.position = 0;
    // The statement's text is on the screen: what happened meanwhile (an
    // interrupt, a resize) is acted on here, never in the middle of it.
    platform_safe_point();
}
