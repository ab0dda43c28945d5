// The Windows back end's decisions about its console: built and run on any
// platform, since they know no windows.h.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/windows/console_rules.h"
#include "tests/e2e/dialogue_reference.h"
#include "tests/support/case_names.h"

namespace {

/*** Whether anybody sees the console ***/

constexpr auto con = std_handle_kind::console;
constexpr auto pty = std_handle_kind::emulated_terminal_pipe;
constexpr auto pipe = std_handle_kind::other;

struct seen_case {
    const char* name;
    standard_handles handles;  // input, output, error
    console_window window;
    bool seen;
};

class seen_rule : public ::testing::TestWithParam<seen_case> {};

TEST_P(seen_rule, draws_only_where_somebody_sees_the_console)
{
    const seen_case& c = GetParam();
    EXPECT_EQ(console_seen(c.handles, c.window), c.seen);
}

// The window is looked at only where the handles don't tell, and then it
// is what tells.
TEST_P(seen_rule, asks_the_window_only_where_the_handles_leave_it_open)
{
    const seen_case& c = GetParam();
    if (window_tells_who_sees(c.handles)) {
        EXPECT_EQ(console_seen(c.handles, console_window::visible), true);
        EXPECT_EQ(console_seen(c.handles, console_window::hidden), false);
        return;
    }
    for (console_window w : {console_window::none, console_window::hidden, console_window::visible,
                             console_window::pseudo_console})
        EXPECT_EQ(console_seen(c.handles, w), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    windows, seen_rule,
    ::testing::Values(
        // cmd, PowerShell, a double-click, a shortcut.
        seen_case{"window_visible", {con, con, con}, console_window::visible, true},
        seen_case{"window_visible_output_redirected", {con, pipe, con}, console_window::visible, true},
        seen_case{"window_visible_everything_redirected", {pipe, pipe, pipe}, console_window::visible, true},
        // Windows Terminal, an editor's terminal, an ssh session.
        seen_case{"pseudo_console", {con, con, con}, console_window::pseudo_console, true},
        seen_case{"pseudo_console_everything_redirected", {pipe, pipe, pipe}, console_window::pseudo_console, true},
        // A pseudo-console too old to give its window a stand-in, winpty, a
        // test harness: the console is read where it is drawn on.
        seen_case{"no_window_console_handles", {con, con, con}, console_window::none, true},
        seen_case{"hidden_window_console_handles", {con, con, con}, console_window::hidden, true},
        seen_case{"no_window_answers_piped", {pipe, con, pipe}, console_window::none, true},
        seen_case{"no_window_output_redirected", {con, pipe, con}, console_window::none, true},
        // An editor's output pane: both outputs taken, the console made
        // without a window or with a hidden one.
        seen_case{"no_window_outputs_taken", {pipe, pipe, pipe}, console_window::none, false},
        seen_case{"no_window_outputs_taken_input_console", {con, pipe, pipe}, console_window::none, false},
        seen_case{"hidden_window_outputs_taken", {pipe, pipe, pipe}, console_window::hidden, false},
        // Git Bash's mintty without a pseudo-console: its pipes, and a
        // console kept out of sight, whether or not its window counts as
        // shown.
        seen_case{"emulated_terminal", {pty, pty, pty}, console_window::hidden, false},
        seen_case{"emulated_terminal_window_visible", {pty, pty, pty}, console_window::visible, false},
        seen_case{"emulated_terminal_input_redirected", {pipe, pty, pty}, console_window::hidden, false},
        seen_case{"emulated_terminal_output_redirected", {pty, pipe, pty}, console_window::hidden, false},
        seen_case{"emulated_terminal_error_on_the_console", {con, pty, con}, console_window::hidden, false}),
    by_case_name{});

TEST(emulated_terminal_pipe, is_known_by_its_name)
{
    struct {
        std::u16string_view name;
        bool terminal;
    } const cases[] = {
        {u"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {u"\\msys-1888ae32e00d56aa-pty0-from-master", true},
        {u"\\cygwin-e022582115c10879-pty12-to-master", true},
        {u"msys-1888ae32e00d56aa-pty3-from-master", true},
        {u"\\msys-1888ae32e00d56aa-pty0-to-master-nat", true},
        {u"\\msys-1888ae32e00d56aa-pty0-from-master-nat", true},
        {u"\\cygwin-e022582115c10879-pty2-to-master-nat", true},
        // The emulator's pipes between its own programs, not its terminal.
        {u"\\msys-1888ae32e00d56aa-pipe-0x1B", false},
        // Anonymous pipes, as Windows and Wine name them.
        {u"\\Win32Pipes.000012a4.00000002", false},
        {u"\\Win32.Pipes.00000256.00000001", false},
        {u"\\pty0-to-master", false},
        {u"\\msys-1888ae32e00d56aa-pipe-nat", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_emulated_terminal_pipe(c.name), c.terminal)
            << std::string(c.name.begin(), c.name.end());
}

/*** The way of drawing ***/

struct path_case {
    const char* name;
    escape_trial trial;
    screen_path path;
};

class path_choice : public ::testing::TestWithParam<path_case> {};

TEST_P(path_choice, takes_escape_sequences_only_where_they_are_proven)
{
    EXPECT_EQ(choose_path(GetParam().trial), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    windows, path_choice,
    ::testing::Values(
        // A console of Windows 10 and 11: the mode taken, the probe moved
        // nothing.
        path_case{"honoured", {true, true, {0, 3}, {0, 3}}, screen_path::escape},
        // The legacy console refuses the mode.
        path_case{"mode_refused", {false, false, {0, 3}, {0, 3}}, screen_path::classic},
        // A console that takes the mode and prints the probe's four
        // characters.
        path_case{"mode_taken_bytes_printed", {true, true, {0, 3}, {4, 3}}, screen_path::classic},
        path_case{"printed_into_the_next_row", {true, true, {78, 3}, {2, 4}}, screen_path::classic},
        path_case{"probe_not_written", {true, false, {0, 3}, {0, 3}}, screen_path::classic}),
    by_case_name{});

// A wait for a key on the escape path wakes to look at the window; a wait
// shorter than that, or on the classic path, is as asked.
TEST(input_wait, wakes_to_look_at_a_watched_window)
{
    struct {
        const char* what;
        int timeout;
        bool watched;
        int slice;
    } const cases[] = {
        {"without end, the window watched", -1, true, window_watch_ms},
        {"without end, on the classic path", -1, false, -1},
        {"longer than a look, watched", 5 * window_watch_ms, true, window_watch_ms},
        {"the wait for the rest of a sequence", 50, true, 50},
        {"only what is there", 0, true, 0},
        {"a time limit on the classic path", 5 * window_watch_ms, false, 5 * window_watch_ms},
    };
    for (const auto& c : cases) EXPECT_EQ(input_wait_slice_ms(c.timeout, c.watched), c.slice) << c.what;
}

// Where a console prints the probe, it prints it on one row and leaves the
// cursor there: no wrap into the next row, no scroll of the buffer.
TEST(escape_probe, stays_on_its_row_where_a_console_prints_it)
{
    struct {
        const char* what;
        int cursor_col, cols, col;
    } const cases[] = {
        {"at the left edge", 0, 80, 0},
        {"in the middle", 40, 80, 40},
        {"the last column that leaves room", 75, 80, 75},
        {"one column too far", 76, 80, 75},
        {"at the right edge", 79, 80, 75},
        {"at the right edge of a wide buffer", 199, 200, 195},
        {"a buffer too narrow for the probe", 2, 4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_probe_column(c.cursor_col, c.cols), c.col) << c.what;
    for (int cols = escape_probe_length + 1; cols <= 120; ++cols) {
        for (int cursor_col = 0; cursor_col < cols; ++cursor_col) {
            const int col = escape_probe_column(cursor_col, cols);
            EXPECT_LT(col + escape_probe_length, cols) << cols << " columns, from column " << cursor_col;
        }
    }
}

TEST(console_modes, escape_output_adds_sequences_and_plain_line_feeds_to_the_users_mode)
{
    using namespace console_mode;
    struct {
        std::uint32_t saved, set;
    } const cases[] = {
        {processed_output | wrap_at_eol_output,
         processed_output | wrap_at_eol_output | virtual_terminal_processing | disable_newline_auto_return},
        {0, processed_output | virtual_terminal_processing | disable_newline_auto_return},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_output_mode(c.saved), c.set) << c.saved;
    EXPECT_EQ(program_input_mode() & (line_input | echo_input), 0u);
    EXPECT_NE(program_input_mode() & window_input, 0u);
}

// The height the classic path needs is the longest dialogue's, as the
// reference dialogue has it: its rows and the row of the final wait.
TEST(classic_buffer, holds_the_longest_dialogue_from_its_first_row)
{
    namespace ref = e2e::reference;
    for (const char* direction : {"1", "2"}) {
        const auto rows = static_cast<int>(ref::dialogue(true, "12", 12, direction, direction[0] == '1').size()) + 1;
        EXPECT_EQ(rows, longest_dialogue_rows);
    }
    struct {
        int found, made;
    } const cases[] = {{25, tall_buffer_rows}, {150, tall_buffer_rows}, {tall_buffer_rows, tall_buffer_rows},
                       {9001, 9001}};
    for (const auto& c : cases) EXPECT_EQ(classic_buffer_rows(c.found), c.made) << c.found;
    EXPECT_GE(tall_buffer_rows, longest_dialogue_rows);
}

// On the escape path the buffer is the scrollback where it is taller than
// the window; a pseudo-console's, as tall as its window, is the terminal's
// business.
TEST(escape_buffer, keeps_the_longest_dialogue_where_the_console_keeps_the_scrollback)
{
    struct {
        const char* what;
        int buffer, window, made;
    } const cases[] = {
        {"a profile kept from an older system", 300, 25, tall_buffer_rows},
        {"a buffer one row taller than its window", 26, 25, tall_buffer_rows},
        {"a buffer just short of the height", tall_buffer_rows - 1, 50, tall_buffer_rows},
        {"a buffer of that height", tall_buffer_rows, 25, tall_buffer_rows},
        {"the system's default", 9001, 30, 9001},
        {"a pseudo-console", 30, 30, 30},
        {"a pseudo-console's tall window", 60, 60, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_buffer_rows(c.buffer, c.window), c.made) << c.what;
}

struct hold_case {
    const char* name;
    std::uint32_t processes;
    std::uint32_t status;
    bool closing;
    bool held;
};

class hold_rule : public ::testing::TestWithParam<hold_case> {};

TEST_P(hold_rule, holds_a_window_of_its_own_after_an_end_that_was_not_normal)
{
    const hold_case& c = GetParam();
    EXPECT_EQ(hold_window(c.processes, c.status, c.closing), c.held);
}

constexpr std::uint32_t ctrl_c_exit = 0xC000013A;

INSTANTIATE_TEST_SUITE_P(
    windows, hold_rule,
    ::testing::Values(hold_case{"alone_run_time_error", 1, 106, false, true},
                      hold_case{"alone_fault", 1, 216, false, true},
                      hold_case{"alone_ctrl_c", 1, ctrl_c_exit, false, true},
                      hold_case{"alone_normal_end", 1, 0, false, false},
                      hold_case{"alone_window_closed", 1, ctrl_c_exit, true, false},
                      hold_case{"shared_with_a_shell", 2, 106, false, false},
                      hold_case{"shared_ctrl_c", 3, ctrl_c_exit, false, false},
                      // No console to ask: nothing to hold.
                      hold_case{"no_console", 0, 1, false, false}),
    by_case_name{});

} // namespace
