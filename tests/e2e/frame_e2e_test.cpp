// The dialogue of bubbletrace and bubblesort as a user sees it in a
// terminal, shown through bubblesort, whose sort step writes nothing.
#include <cstdlib>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"
#include "tests/support/code_place.h"
#include "tests/support/report.h"

namespace e2e {
namespace {

using frame_test = session_test;

// Checks that rows [first, last] of the screen hold `expected` (from row
// `first` on) in the programs' normal colours, every cell of them.
::testing::AssertionResult rows_are(const pty_session& t, int first, const reference::lines& expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        int row = first + static_cast<int>(i);
        std::string got = t.row_text(row);
        if (got != expected[i])
            return ::testing::AssertionFailure() << "row " << row << ": \"" << got << "\", expected \"" << expected[i]
                                                 << "\"";
        for (int col = 1; col <= t.cols(); ++col) {
            if (!is_normal(t.cell_at(col, row)))
                return ::testing::AssertionFailure() << "row " << row << ", column " << col
                                                     << " not black on light grey";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(frame_test, worked_example_cell_for_cell)
{
    const reference::lines example = {
        "",
        "",
        "",
        " Jumlah data : 5",
        "",
        "          +----+----+----+----+----+",
        "      D = | 70 | 50 |  6 | 77 | 37 |",
        "          +----+----+----+----+----+",
        " indeks =    1    2    3    4    5",
        "",
        " Data akan disusun secara :",
        "   1. Ascending (Tersusun Menaik)",
        "   2. Descending (Tersusun Menurun)",
        " Pilih : 2",
        "",
        "",
        " Hasil Pengurutan dengan BUBBLE SORT (Descending):",
        "",
        "          +----+----+----+----+----+",
        "      D = | 77 | 70 | 50 | 37 |  6 |",
        "          +----+----+----+----+----+",
        " indeks =    1    2    3    4    5",
        "",  // rows 23 to 25: blank, still in the cleared screen's colours
        "",
        "",
    };
    pty_session& t = start(bubblesort_path);
    ASSERT_TRUE(answer_both(t, "5", "2"));
    ASSERT_TRUE(reach_end(t, {example.begin(), example.begin() + 22}));
    EXPECT_TRUE(rows_are(t, 1, example));
    EXPECT_EQ(t.cursor(), (position{1, 23}));
    EXPECT_TRUE(t.scrollback().empty());
    EXPECT_TRUE(finish(t));
}

struct count_case {
    const char* name;
    const char* count;
    int n;  // as the program takes it
    const char* direction;
    bool ascending;
};

class counts : public frame_test, public ::testing::WithParamInterface<count_case> {};

TEST_P(counts, whole_screen_follows_the_dialogue)
{
    const count_case& c = GetParam();
    pty_session& t = start(bubblesort_path);
    ASSERT_TRUE(answer_both(t, c.count, c.direction));
    const reference::lines expected = reference::dialogue(false, c.count, c.n, c.direction, c.ascending);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_TRUE(rows_are(t, 1, expected));
    EXPECT_TRUE(finish(t));
}

INSTANTIATE_TEST_SUITE_P(frame, counts,
                         ::testing::Values(count_case{"count_0", "0", 0, "1", true},  // tables of prefixes alone
                                           count_case{"count_1", "1", 1, "2", false},  // one cell
                                           count_case{"count_12", "12", 12, "1", true},  // 71-column rows
                                           // Clamped, and any direction but 1 is descending.
                                           count_case{"count_13", "13", 12, "7", false},
                                           count_case{"negative_count", "-4", -4, "2", false}),
                         by_case_name{});

struct bad_answer_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> answers;  // prompt, answer
    int report_row;                                           // where the report starts
    const char* statement;  // how the number statement that reads the bad answer begins
};

class bad_answers : public frame_test, public ::testing::WithParamInterface<bad_answer_case> {};

TEST_P(bad_answers, end_with_the_report_and_106)
{
    const bad_answer_case& c = GetParam();
    pty_session& t = start(bubblesort_path);
    for (const auto& [prompt, text] : c.answers) ASSERT_TRUE(answer(t, prompt, text));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled);
    EXPECT_EQ(e->code, 106);

    // Everything up to the answer stays as it was.
    reference::lines shown = reference::count_part(c.answers[0].second);
    if (c.answers.size() > 1) reference::append(shown, reference::direction_part(reference::first_values(5), c.answers[1].second));
    EXPECT_TRUE(rows_are(t, 1, reference::wrapped(shown, t.cols())));
    EXPECT_EQ(c.report_row, static_cast<int>(shown.size()) + 1);

    // Four lines: headline, location line with the same digits, one
    // back-trace line, an empty line; nothing after them.
    const std::optional<error_report> report = report_at_end(t.raw());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->number, 106);

    // The place is that number statement in the frame's source, the
    // back-trace the program's main body.
    std::string place = source_of(bubblesort_path, report->place);
    auto [first, last] = statement_lines(FRAME_SOURCE_PATH, c.statement);
    EXPECT_TRUE(lies_in(place, "sorting/frame.cpp") && first <= line_number_of(place) &&
                line_number_of(place) <= last && first != 0)
        << place << ", expected lines " << first << " to " << last;
    std::string caller = source_of(bubblesort_path, report->caller);
    EXPECT_TRUE(lies_in(caller, "programs/bubblesort.cpp")) << caller;

    // On the screen as sent, where the answer's row ended.
    std::string rows;
    for (int row = c.report_row; row <= c.report_row + 3; ++row) rows += t.row_text(row) + "\n";
    const std::optional<error_report> on_screen = report_at_end(rows);
    ASSERT_TRUE(on_screen.has_value()) << rows;
    EXPECT_EQ(on_screen->at, 0u) << rows;
    EXPECT_EQ(on_screen->place, report->place);
    // The report is the terminal's own text, not the program's.
    for (int row = c.report_row; row <= c.report_row + 2; ++row) {
        for (int col = 1; col <= static_cast<int>(t.row_text(row).size()); ++col) {
            cell x = t.cell_at(col, row);
            EXPECT_EQ(x.fg, default_colour) << "row " << row << ", column " << col;
            EXPECT_EQ(x.bg, default_colour) << "row " << row << ", column " << col;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(frame, bad_answers,
                         ::testing::Values(bad_answer_case{"at_count", {{" Jumlah data : ", "abc"}}, 5, "n = read_int("},
                                           bad_answer_case{"at_direction",
                                                           {{" Jumlah data : ", "5"}, {" Pilih : ", "1.5"}},
                                                           15, "choice = read_int("}),
                         by_case_name{});

TEST_F(frame_test, small_terminal_scrolls_the_dialogue_in_order)
{
    spawn_options o;
    o.rows = 10;
    pty_session& t = start(bubblesort_path, o);
    ASSERT_TRUE(answer_both(t, "5", "2"));
    const reference::lines expected = reference::dialogue(false, "5", 5, "2", false);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_EQ(t.transcript(), expected);
    EXPECT_EQ(t.cursor(), (position{1, 10}));
    for (const row_cells& row : t.transcript_cells()) {
        for (const cell& x : row) EXPECT_TRUE(is_normal(x)) << text_of(row);
    }
    EXPECT_TRUE(finish(t));
}

} // namespace
} // namespace e2e
