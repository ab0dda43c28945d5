// A window made shorter under the lesson: the rows that left it are taken
// from where the console says its cursor went, so that the window drawn
// again repeats none of what went to the scrollback and loses none of it.
// The console is the terminal emulator behind the fake platform, moving its
// window as a console does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <vterm.h>

#include "console/console_screen.h"
#include "console/session.h"
#include "tests/support/case_names.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr int cols = 80;
constexpr int rows = 20;

// How the console moves its window when it is made shorter.
enum class shrinking {
    // A console host with a buffer taller than its window: the window's top
    // moves down by the whole change, whatever the cursor.
    window_top_moves,
    // A pseudo-console's terminal, or a terminal: the window keeps its top
    // unless the cursor's row would leave it, and rows pushed out go to the
    // scrollback.
    cursor_row_kept,
};

// The emulator's screen is the console's window; the rows pushed off its
// top are its scrollback.
class fake_console {
public:
    fake_console()
    {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static VTermScreenCallbacks callbacks{};
        callbacks.sb_pushline = &fake_console::push_line;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~fake_console() { vterm_free(vt_); }
    fake_console(const fake_console&) = delete;
    fake_console& operator=(const fake_console&) = delete;

    void feed(std::span<const char> bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    int cursor_row() const
    {
        VTermPos at{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
        return at.row;
    }

    void shrink_to(int new_rows, shrinking how)
    {
        if (how == shrinking::window_top_moves) {
            const int by = rows_ - new_rows;
            VTermPos at{};
            vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
            // The rows at the top go into the scrollback, the cursor stays
            // on its row of the buffer.
            const std::string to_bottom = "\x1b[" + std::to_string(rows_) + ";1H";
            const std::string back = "\x1b[" + std::to_string(std::max(at.row - by, 0) + 1) + ";" +
                                     std::to_string(at.col + 1) + "H";
            feed(to_bottom + std::string(static_cast<std::size_t>(by), '\n') + back);
        }
        vterm_set_size(vt_, new_rows, cols);
        rows_ = new_rows;
    }

    // Every row of scrollback and window, top to bottom, trailing blanks
    // removed.
    std::vector<std::string> all_rows() const
    {
        std::vector<std::string> out = scrollback_;
        for (int row = 0; row < rows_; ++row) {
            std::string text;
            for (int col = 0; col < cols; ++col) {
                VTermScreenCell c{};
                vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
                text += char_of(c);
            }
            out.push_back(trimmed(text));
        }
        return out;
    }

private:
    // The lesson's rows are ASCII.
    static char char_of(const VTermScreenCell& c) { return c.chars[0] ? static_cast<char>(c.chars[0]) : ' '; }

    static std::string trimmed(std::string text)
    {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    static int push_line(int width, const VTermScreenCell* cells, void* user)
    {
        std::string text;
        for (int col = 0; col < width; ++col) text += char_of(cells[col]);
        static_cast<fake_console*>(user)->scrollback_.push_back(trimmed(text));
        return 1;
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = rows;
    std::vector<std::string> scrollback_;
};

struct resize_case {
    const char* name;
    int new_rows;
    shrinking how;
    bool reports_cursor;
    // Made shorter again, to this many rows, before the first change is
    // followed (a window's edge dragged while the lesson draws); 0: not.
    int then_rows = 0;
};

class resize_scrollback : public ::testing::TestWithParam<resize_case> {};

std::string lesson_row(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "baris %02d", n);
    return text;
}

// As a write statement puts a line: from the cursor, the cursor after it.
void write_line(const std::string& text)
{
    put_from_cursor();
    for (const char c : text) put_char(static_cast<std::uint8_t>(c));
    put_char('\r');
    put_char('\n');
    cursor_to_put();
}

TEST_P(resize_scrollback, shows_every_lesson_row_once_in_window_and_scrollback)
{
    const resize_case& c = GetParam();
    fake_console console;
    fake_platform& platform = reset_fake_platform();
    platform.opening.size = {cols, rows};
    platform.size = {cols, rows};
    platform.write = [&](std::span<const char> bytes, write_need) {
        console.feed(bytes);
        return platform.take(bytes);
    };
    if (c.reports_cursor) platform.cursor_row = [&] { return console.cursor_row(); };
    ASSERT_EQ(session_open(), console_status::ok);
    console_attach(session_screen(), cols, rows);
    clear_screen();

    // The lesson's first rows, the cursor below them, above the window's
    // bottom; then the window is made shorter while a key is awaited.
    constexpr int first_part = 12;
    constexpr int all = 40;
    for (int n = 1; n <= first_part; ++n) write_line(lesson_row(n));
    session_flush();
    console.shrink_to(c.new_rows, c.how);
    platform.size = {cols, c.new_rows};
    session_flush();
    if (c.then_rows > 0) {
        console.shrink_to(c.then_rows, c.how);
        platform.size = {cols, c.then_rows};
        session_flush();
    }
    ASSERT_TRUE(console_size_changed());
    console_follow_size();
    session_flush();
    for (int n = first_part + 1; n <= all; ++n) write_line(lesson_row(n));
    session_flush();
    session_give_back();

    const std::vector<std::string> shown = console.all_rows();
    for (int n = 1; n <= all; ++n)
        EXPECT_EQ(std::count(shown.begin(), shown.end(), lesson_row(n)), 1) << lesson_row(n);
    // In their order, as the lesson wrote them.
    std::vector<std::string> lesson;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(lesson),
                 [](const std::string& row) { return !row.empty(); });
    ASSERT_EQ(lesson.size(), static_cast<std::size_t>(all));
    for (int n = 1; n <= all; ++n) EXPECT_EQ(lesson[static_cast<std::size_t>(n - 1)], lesson_row(n));
}

INSTANTIATE_TEST_SUITE_P(
    session, resize_scrollback,
    ::testing::Values(
        // The console host moves the window's top by the whole change: the
        // cursor alone would say no row left.
        resize_case{"console_host_shorter_above_the_cursor", 15, shrinking::window_top_moves, true},
        resize_case{"console_host_shorter_below_the_cursor", 8, shrinking::window_top_moves, true},
        resize_case{"pseudo_console_shorter_above_the_cursor", 15, shrinking::cursor_row_kept, true},
        resize_case{"pseudo_console_shorter_below_the_cursor", 8, shrinking::cursor_row_kept, true},
        resize_case{"console_host_shorter_twice_before_following", 15, shrinking::window_top_moves, true, 12},
        resize_case{"pseudo_console_shorter_twice_before_following", 15, shrinking::cursor_row_kept, true, 8},
        // A terminal can't be asked: the cursor's row tells, as the
        // terminal keeps it.
        resize_case{"terminal_shorter_below_the_cursor", 8, shrinking::cursor_row_kept, false}),
    by_case_name{});

} // namespace
