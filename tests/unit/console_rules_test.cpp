// The Windows back end's decisions about its console: built and run on any
// platform, since they know no windows.h.
#include <gtest/gtest.h>

#include "console/windows/console_rules.h"
#include "tests/e2e/dialogue_reference.h"
#include "tests/support/case_names.h"

namespace {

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
