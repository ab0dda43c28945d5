// The terminals people have: character sets other than UTF-8, terminals
// that erase in their own background (GNU screen, tmux), and answers long
// enough to wrap.
#include <cstdlib>

#include <unistd.h>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"

namespace e2e {
namespace {

using terminals = session_test;

/*** Character sets ***/

struct charset_case {
    const char* name;
    const char* locale;
    // The code page byte a typed byte 0xE9 stands for, if any: é in Latin-1
    // is no digit, so "5é" is a wrong answer; ASCII has no such byte and
    // drops it.
    bool e9_typable;
};

class charsets : public terminals, public ::testing::WithParamInterface<charset_case> {};

spawn_options in_locale(const charset_case& c)
{
    spawn_options o;
    o.locale = c.locale;
    o.env = {std::string("LOCPATH=") + LATIN1_LOCPATH};
    return o;
}

// The markers' box pieces come out of the terminal's line-drawing set, not as
// UTF-8 that the terminal would show as several wrong characters.
TEST_P(charsets, the_trace_shows_its_markers)
{
    const charset_case& c = GetParam();
    pty_session& t = start(bubbletrace_path, in_locale(c));
    ASSERT_TRUE(answer_both(t, "3", "1"));
    const reference::lines expected = reference::dialogue(true, "3", 3, "1", true);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_EQ(t.transcript(), expected);
    for (unsigned char b : t.raw()) ASSERT_LT(b, 0x80) << "a byte of a character the terminal lacks";
    EXPECT_TRUE(finish(t));
    // The terminal's own character set is back for what follows.
    EXPECT_NE(t.raw().rfind("\x1b(B"), std::string::npos);
    EXPECT_GT(t.raw().rfind("\x1b(B"), t.raw().rfind("\x1b(0"));
}

TEST_P(charsets, typed_bytes_are_read_in_the_terminals_set)
{
    const charset_case& c = GetParam();
    pty_session& t = start(bubblesort_path, in_locale(c));
    ASSERT_TRUE(answer(t, " Jumlah data : ", "5\xE9"));
    if (c.e9_typable) {
        auto e = t.wait_exit();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, 106) << describe(*e);
        // Echoed as the terminal's own byte for it (the emulator has no
        // Latin-1 to show it with).
        EXPECT_NE(t.raw().find("5\xE9"), std::string::npos);
    } else {
        ASSERT_TRUE(answer(t, " Pilih : ", "1"));
        EXPECT_TRUE(t.wait_for_text("(Ascending):"));
        EXPECT_EQ(t.row_text(4), " Jumlah data : 5");
        EXPECT_TRUE(finish(t));
    }
}

INSTANTIATE_TEST_SUITE_P(terminals, charsets,
                         ::testing::Values(charset_case{"latin1", "en_US.ISO-8859-1", true},
                                           charset_case{"ascii", "C", false}),
                         by_case_name{});

/*** Terminals that erase in their own background ***/

struct multiplexer_case {
    const char* name;
    std::vector<std::string> command;  // runs the program given last
    int rows;                          // of the program's window
    std::string clean_up;              // ends its server, whatever became of the run
};

class multiplexers : public terminals, public ::testing::WithParamInterface<multiplexer_case> {
protected:
    void TearDown() override
    {
        terminals::TearDown();
        if (std::system((GetParam().clean_up + " >/dev/null 2>&1").c_str()) != 0) {
            // Already gone with the program: nothing to end.
        }
    }
};

// Run inside GNU screen or tmux, which erase in the default background and
// say so in terminfo: the whole window is black on light grey all the same,
// blank rows and line ends included, and the highlights show.
TEST_P(multiplexers, window_is_black_on_light_grey_everywhere)
{
    const multiplexer_case& c = GetParam();
    spawn_options o;
    std::string program = c.command.front();
    o.args.assign(c.command.begin() + 1, c.command.end());
    o.args.push_back(bubbletrace_path);
    pty_session& t = start(program, o);
    ASSERT_TRUE(answer(t, " Jumlah data : ", "3"));
    ASSERT_TRUE(answer(t, " Pilih : ", "1"));
    // The final wait: the cursor below the last table's index row.
    ASSERT_TRUE(t.wait_until([&] {
        position at = t.cursor();
        return t.screen_contains("(Ascending):") && at.col == 1 && at.row > 1 &&
               t.row_text(at.row - 1) == reference::index_row(3);
    }, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(t.wait_until([&] {
        for (int row = 1; row <= c.rows; ++row) {
            for (int col = 1; col <= t.cols(); ++col) {
                cell x = t.cell_at(col, row);
                if (!in_programs_colours(x)) return false;
            }
        }
        return true;
    })) << "cells in other colours";
    // The last step's tables: the compared cells stand out.
    int highlighted = 0;
    for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= t.cols(); ++col) highlighted += is_highlight(t.cell_at(col, row));
    }
    EXPECT_GE(highlighted, 8);
    t.type("\r");
    EXPECT_TRUE(t.wait_exit().has_value());
}

const std::string session_name = "bubble-test-" + std::to_string(getpid());

INSTANTIATE_TEST_SUITE_P(
    terminals, multiplexers,
    ::testing::Values(multiplexer_case{"gnu_screen",
                                       {"/usr/bin/screen", "-q", "-c", "/dev/null", "-S", session_name},
                                       25,
                                       "screen -S " + session_name + " -X quit"},
                      // tmux keeps the bottom row for its status line.
                      multiplexer_case{"tmux",
                                       {"/usr/bin/tmux", "-L", session_name, "-f", "/dev/null", "new-session"},
                                       24,
                                       "tmux -L " + session_name + " kill-server"}),
    by_case_name{});

/*** Long answers ***/

// An answer that wraps onto the next rows and is then erased leaves nothing
// behind on any of them, and the next key comes right after the prompt.
TEST_F(terminals, wrapped_answer_erased_with_esc_leaves_no_trace)
{
    pty_session& t = start(bubblesort_path);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    t.type(std::string(150, '7'));
    ASSERT_TRUE(t.wait_until([&] { return t.cursor() == position{6, 6}; }));
    t.type("\x1b");  // alone: nothing follows within the Esc wait
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    t.type("5\r");
    ASSERT_TRUE(answer(t, " Pilih : ", "1"));
    const reference::lines expected = reference::dialogue(false, "5", 5, "1", true);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_EQ(t.transcript(), expected);
    EXPECT_TRUE(finish(t));
}

} // namespace
} // namespace e2e
