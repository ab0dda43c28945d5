#include "console/console_screen.h"

#include "console/run_time.h"
#include "console/platform.h"

std::uint8_t text_attr = 7;
std::int32_t window_left = 1;
std::int32_t window_top = 1;
std::int32_t window_right = 80;
std::int32_t window_bottom = 25;
std::int32_t cursor_col = 0;
std::int32_t cursor_row = 0;
std::int32_t put_col = 1;
std::int32_t put_row = 1;

namespace {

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
    text_attr = static_cast<std::uint8_t>((text_attr & 0x8F) | ((c * 16) & 0x70));
}

void set_text_color(std::uint8_t c)
{
    text_attr = static_cast<std::uint8_t>((c & 0x8F) | (text_attr & 0x70));
}

void clear_screen()
{
    console_out->clear(text_attr);
    goto_xy(1, 1);
}

std::int32_t where_y() { return (cursor_row + 1) - window_top + 1; }

void goto_xy(std::int32_t x, std::int32_t y)
{
    if (x < 1 || x > window_right - window_left + 1 || y < 1 || y > window_bottom - window_top + 1)
        return;
    set_cursor(window_left + x - 1, window_top + y - 1);
}

void console_attach(screen_device& device, std::int32_t cols, std::int32_t rows)
{
    console_out = &device;
    window_left = 1;
    window_top = 1;
    window_right = cols;
    window_bottom = rows;
    cursor_col = 0;
    cursor_row = 0;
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
    text_attr = 7;
    console_attach(platform_screen(), size.cols, size.rows);
}

void console_done() { platform_release(); }

void set_cursor(std::int32_t column, std::int32_t row)
{
    console_out->place_cursor(column - 1, row - 1);
    cursor_col = column - 1;
    cursor_row = row - 1;
}

void scroll_window_up() { console_out->scroll_up(text_attr); }

void put_char(std::uint8_t c)
{
    switch (c) {
    case 7:
        break;
    case 8:
        if (put_col > window_left) --put_col;
        break;
    case 10:
        ++put_row;
        break;
    case 13:
        put_col = window_left;
        break;
    default:
        console_out->put_cell(put_col - 1, put_row - 1, c, text_attr);
        ++put_col;
        break;
    }
    if (put_col > window_right) {
        put_col = window_left;
        ++put_row;
    }
    while (put_row > window_bottom) {
        scroll_window_up();
        --put_row;
    }
}

bool console_size_changed()
{
    screen_size now = console_out->size();
    return now.cols != window_right - window_left + 1 || now.rows != window_bottom - window_top + 1;
}

void console_follow_size()
{
    if (!console_size_changed()) return;
    screen_size now = console_out->size();
    std::int32_t col = cursor_col;
    std::int32_t row = cursor_row;
    if (col >= now.cols) {
        // Past the new right edge: on the next row, as if it had wrapped, so
        // that nothing written from here on covers what stands there.
        col = 0;
        ++row;
    }
    std::int32_t dropped = row > now.rows - 1 ? row - (now.rows - 1) : 0;
    console_out->resize(now, dropped, text_attr);
    window_right = window_left + now.cols - 1;
    window_bottom = window_top + now.rows - 1;
    set_cursor(col + 1, row - dropped + 1);
    put_col = cursor_col + 1;
    put_row = cursor_row + 1;
}

void step_back()
{
    if (put_col > window_left) {
        --put_col;
    } else if (put_row > window_top) {
        --put_row;
        put_col = window_right;
    }
}

void console_write(text_stream& stream)
{
    console_follow_size();
    put_col = cursor_col + 1;
    put_row = cursor_row + 1;
    for (std::int32_t i = 0; i < stream.position; ++i) put_char(stream.buffer[static_cast<std::size_t>(i)]);
    set_cursor(put_col, put_row);
    stream.position = 0;
    // The statement's text is on the screen: what happened meanwhile (an
    // interrupt, a resize) is acted on here, never in the middle of it.
    platform_safe_point();
}
