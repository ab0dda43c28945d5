#include "console/windows/cell_screen.h"

#include <algorithm>
#include <iterator>

#include "console/code_page.h"

namespace {

HANDLE console_out = INVALID_HANDLE_VALUE;

// The buffer's size as the program knows it: learnt at the start and
// whenever the session looks at the size (at each flush, after a resize
// record and after each read of standard input), so that no statement asks
// the console.
COORD buffer_size{80, 25};

class cell_screen final : public cell_console {
public:
    void put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) override
    {
        if (run_length_ > 0 && (row != run_row_ || col != run_col_ + run_length_ || run_length_ == max_run))
            flush_run();
        if (run_length_ == 0) {
            run_col_ = col;
            run_row_ = row;
        }
        CHAR_INFO& cell = run_[run_length_++];
        cell.Char.UnicodeChar = static_cast<WCHAR>(cp437_code_point(ch));
        cell.Attributes = attr;
    }

    void scroll_up(std::uint8_t fill_attr) override
    {
        flush_run();
        SMALL_RECT whole{0, 0, static_cast<SHORT>(buffer_size.X - 1), static_cast<SHORT>(buffer_size.Y - 1)};
        scroll(whole, 1, fill_attr);
    }

    void clear(std::uint8_t attr) override
    {
        flush_run();
        DWORD cells = static_cast<DWORD>(buffer_size.X) * static_cast<DWORD>(buffer_size.Y);
        DWORD done = 0;
        FillConsoleOutputCharacterW(console_out, L' ', cells, COORD{0, 0}, &done);
        FillConsoleOutputAttribute(console_out, attr, cells, COORD{0, 0}, &done);
    }

    // Ends every write: the cursor is only noted, and goes to the console
    // with the pending run when the program waits (show).
    void place_cursor(int col, int row) override { cursor_ = COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)}; }

    // Everything drawn goes out, and the cursor to its place: the console's
    // window scrolls to show it.
    void show() override
    {
        flush_run();
        if (cursor_.X == shown_cursor_.X && cursor_.Y == shown_cursor_.Y) return;
        SetConsoleCursorPosition(console_out, cursor_);
        shown_cursor_ = cursor_;
    }

    // The buffer's size as the session last looked at it: no statement asks
    // the console.
    screen_size size() override { return {buffer_size.X, buffer_size.Y}; }

    // The console has already given its buffer the new size, keeping what it
    // could; here the top rows leave and the cells new to the window get the
    // program's colours.
    void resize(screen_size now, int dropped, std::uint8_t fill_attr) override
    {
        flush_run();
        const SHORT right = static_cast<SHORT>(now.cols - 1);
        const SHORT bottom = static_cast<SHORT>(now.rows - 1);
        if (dropped > 0) scroll(SMALL_RECT{0, 0, right, bottom}, dropped, fill_attr);
        if (now.cols > shown_.cols)
            blank(SMALL_RECT{static_cast<SHORT>(shown_.cols), 0, right, bottom}, fill_attr);
        if (now.rows > shown_.rows)
            blank(SMALL_RECT{0, static_cast<SHORT>(shown_.rows - dropped), right, bottom}, fill_attr);
        shown_ = now;
    }

    void set_shown(screen_size s) { shown_ = s; }

    // A console that re-wraps its rows when resized moves its cursor too:
    // after a change of size the cursor is placed again whatever was shown.
    screen_size learn_size()
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(console_out, &info) &&
            (info.dwSize.X != buffer_size.X || info.dwSize.Y != buffer_size.Y)) {
            buffer_size = info.dwSize;
            shown_cursor_ = COORD{-1, -1};
        }
        return size();
    }

private:
    // A run of cells of one row, written in one call when something else
    // comes (another place, a scroll, a wait): the cells that statements
    // write one after another along a row cost one call together, not one a
    // cell or a statement.
    static constexpr int max_run = 256;

    void flush_run()
    {
        if (run_length_ == 0) return;
        SMALL_RECT to{static_cast<SHORT>(run_col_), static_cast<SHORT>(run_row_),
                      static_cast<SHORT>(run_col_ + run_length_ - 1), static_cast<SHORT>(run_row_)};
        WriteConsoleOutputW(console_out, run_, COORD{static_cast<SHORT>(run_length_), 1}, COORD{0, 0}, &to);
        run_length_ = 0;
    }

    // The rows of `area` move up `rows`; those left behind are blanks. The
    // source starts `rows` down and lands on the area's top: a destination
    // above the buffer, the shorter way to say it, is refused by some
    // consoles.
    static void scroll(SMALL_RECT area, int rows, std::uint8_t fill_attr)
    {
        if (rows > area.Bottom - area.Top) {
            blank(area, fill_attr);
            return;
        }
        CHAR_INFO fill{};
        fill.Char.UnicodeChar = L' ';
        fill.Attributes = fill_attr;
        SMALL_RECT source = area;
        source.Top = static_cast<SHORT>(area.Top + rows);
        ScrollConsoleScreenBufferW(console_out, &source, &area, COORD{area.Left, area.Top}, &fill);
    }

    // Blanks a rectangle: whole rows are one stretch of the buffer, filled in
    // two calls; a band of columns is written from a block of blanks, as
    // many rows a call as the block holds.
    static void blank(SMALL_RECT area, std::uint8_t fill_attr)
    {
        if (area.Left > area.Right || area.Top > area.Bottom) return;
        const int width = area.Right - area.Left + 1;
        if (area.Left == 0 && width == buffer_size.X) {
            const DWORD cells = static_cast<DWORD>(width) * static_cast<DWORD>(area.Bottom - area.Top + 1);
            DWORD done = 0;
            FillConsoleOutputCharacterW(console_out, L' ', cells, COORD{0, area.Top}, &done);
            FillConsoleOutputAttribute(console_out, fill_attr, cells, COORD{0, area.Top}, &done);
            return;
        }
        static CHAR_INFO blanks[4096];
        for (CHAR_INFO& c : blanks) {
            c.Char.UnicodeChar = L' ';
            c.Attributes = fill_attr;
        }
        const int band = std::min(width, static_cast<int>(std::size(blanks)));
        const int rows_a_call = static_cast<int>(std::size(blanks)) / band;
        for (int left = area.Left; left <= area.Right; left += band) {
            const int right = std::min<int>(area.Right, left + band - 1);
            for (int top = area.Top; top <= area.Bottom; top += rows_a_call) {
                const int bottom = std::min<int>(area.Bottom, top + rows_a_call - 1);
                SMALL_RECT to{static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                              static_cast<SHORT>(bottom)};
                WriteConsoleOutputW(console_out, blanks,
                                    COORD{static_cast<SHORT>(right - left + 1), static_cast<SHORT>(bottom - top + 1)},
                                    COORD{0, 0}, &to);
            }
        }
    }

    CHAR_INFO run_[max_run]{};
    int run_length_ = 0;
    int run_col_ = 0;
    int run_row_ = 0;
    screen_size shown_{80, 25};
    COORD cursor_{0, 0};
    COORD shown_cursor_{-1, -1};
};

constinit cell_screen screen;

} // namespace

cell_console& open_cell_screen(HANDLE out, screen_size size)
{
    console_out = out;
    buffer_size = COORD{static_cast<SHORT>(size.cols), static_cast<SHORT>(size.rows)};
    screen.set_shown(size);
    return screen;
}

screen_size learn_cell_screen_size() { return screen.learn_size(); }
