// The console screen: cells with colours, a cursor, wrapping and scrolling.
// Everything written to std_output lands here through console_write. Inside,
// columns and rows are 0-based and the window is the whole screen; the
// 1-based operations (goto_xy, where_y, set_cursor) convert at their edge.
#pragma once

#include <cstdint>

#include "console/screen_device.h"

struct text_stream;

// Colours given to every cell written, filled or scrolled in: bits 0-3
// foreground, 4-6 background, 7 bright background.
void set_text_background(std::uint8_t c);
void set_text_color(std::uint8_t c);
std::uint8_t text_attribute();
void clear_screen();
std::int32_t where_y();
void goto_xy(std::int32_t x, std::int32_t y);

// Takes the console through the session (or ends the program with exit
// status 1, saying why on standard error, when there is none or nobody sees
// it) and binds std_output to console_write.
void console_init();

// Draws on the given device, of that size: the session's at start-up, an
// in-memory grid in the tests.
void console_attach(screen_device& device, std::int32_t cols, std::int32_t rows);

void console_write(text_stream& stream);

// The cursor as the module last placed it, 0-based.
struct console_position {
    std::int32_t col;
    std::int32_t row;
    bool operator==(const console_position&) const = default;
};
console_position console_cursor();
// The window's size: the whole screen as the console last followed it.
screen_size console_window();

// 1-based column and row.
void set_cursor(std::int32_t column, std::int32_t row);

// put_char writes from the cursor on: console_write and the line editor
// start there. cursor_to_put() places the cursor where put_char writes
// next.
void put_from_cursor();
void cursor_to_put();
void put_char(std::uint8_t c);
void scroll_window_up();

// The window follows the screen when the user resized it: text wraps at the
// new width and scrolls at the new height from here on, the cursor and
// put_char's position stay inside (the window's content moves up as far as
// needed), and the screen draws the window again.
void console_follow_size();
// The screen's size differs from the window's: console_follow_size has
// something to do.
bool console_size_changed();

// put_char's position one cell back for the line editor's echo: at the
// window's left edge it goes to the last column of the row above, so that an
// answer that wrapped is edited on every row it covers.
void step_back();
