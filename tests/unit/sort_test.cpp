/*
 * Checks the bubble sort in two forms against the global data array D, its count n and its
 * direction choice. The plain form is checked only for its end state; the traced form is checked
 * for the lines, colours and cursor position it leaves on an in-memory console. Each test fills
 * the globals through load, runs one sort, and then reads D back through data or reads the
 * screen's rows, cells and transcript. The traced tests attach a fresh memory console first, so
 * each trace starts at the top of an empty screen.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "console/console_screen.h"
#include "console/run_time.h"
#include "sorting/frame.h"
#include "sorting/plain_sort.h"
#include "sorting/traced_sort.h"
#include "tests/support/memory_screen.h"

namespace {

// Clears the whole of D first, so D[0] and every cell past the given values hold 0 and a test can
// tell whether the sort wrote outside 1..n. The values go to D[1] onward, while n may differ from
// their count so that short or nonpositive counts can be tried.
void load(std::vector<std::int32_t> values, std::int32_t count, std::int32_t direction)
{
    for (auto& d : D) d = 0;
    for (std::size_t i = 0; i < values.size(); ++i) D[i + 1] = values[i];
    n = count;
    choice = direction;
}

std::vector<std::int32_t> data(std::int32_t count)
{
    // Copies D[1..count]; a count of zero or below gives an empty vector instead of a reversed
    // range.
    return {D + 1, D + 1 + (count > 0 ? count : 0)};
}

TEST(PlainSort, EndStateInEveryDirection)
{
    // Choice 1 sorts ascending; every other choice tried here (2, 0, 7 and -1) gives descending
    // order.
    const std::pair<std::int32_t, std::vector<std::int32_t>> cases[] = {
        {1, {6, 37, 50, 70, 77}},
        {2, {77, 70, 50, 37, 6}},
        {0, {77, 70, 50, 37, 6}},
        {7, {77, 70, 50, 37, 6}},
        {-1, {77, 70, 50, 37, 6}},
    };
    for (const auto& [direction, expected] : cases) {
        load({70, 50, 6, 77, 37}, 5, direction);
        plain_bubble_sort();
        EXPECT_EQ(data(5), expected) << "choice " << direction;
        // The sort must leave n and choice as it found them.
        EXPECT_EQ(n, 5);
        EXPECT_EQ(choice, direction);
    }
}

TEST(PlainSort, NothingHappensBelowTwo)
{
    // Counts below two, down to INT32_MIN, must leave both D and n untouched; INT32_MIN is the
    // extreme where n-1 no longer fits in 32 bits.
    for (std::int32_t count : {1, 0, -4, INT32_MIN}) {
        load({42, 7, 15}, count, 1);
        plain_bubble_sort();
        EXPECT_EQ(D[1], 42);
        EXPECT_EQ(D[2], 7);
        EXPECT_EQ(D[3], 15);
        EXPECT_EQ(n, count);
    }
}

TEST(PlainSort, TwelveWithEqualNeighbours)
{
    // Twelve values with 75 twice, so the sort must leave the equal values next to each other.
    load({70, 50, 6, 77, 37, 12, 94, 75, 81, 58, 75, 47}, 12, 1);
    plain_bubble_sort();
    EXPECT_EQ(data(12), (std::vector<std::int32_t>{6, 12, 37, 47, 50, 58, 70, 75, 75, 77, 81, 94}));
    // load zeroed D[0], so any write below index 1 would change it.
    EXPECT_EQ(D[0], 0);  // nothing outside 1..n is touched
}

// The traced sort of 42, 7, 15 ascending, exactly as the user sees it.
const char* const worked_example[] = {
    " ==============================================================================",
    "",
    " Tracing :",
    "",
    " Perulangan : \"for i:=1 to n-1\" ==> Untuk setiap i = 1 sampai i = 2",
    "",
    " == Perulangan ke i = 1",
    "",
    " :: Perulangan : \"for k:=n downto i+1\" ==> Untuk setiap k = 3 sampai k = 2",
    "",
    "    == Perulangan ke k = 3",
    "    :: Periksa : D[k] < D[k-1] ? ==> D[3] < D[2] ? ==> 15 < 7 ?",
    "       ==> FALSE : { Tetap }",
    "",
    "          +----+----+----+",
    "      D = | 42 |  7 | 15 |",
    "          +----+----+----+",
    "                 \xB3\xB3   \xB3\xB3",
    "          +----+----+----+",
    "      D = | 42 |  7 | 15 |",
    "          +----+----+----+",
    "",
    "    == Akhir Perulangan ke k = 3",
    "",
    "    == Perulangan ke k = 2",
    "    :: Periksa : D[k] < D[k-1] ? ==> D[2] < D[1] ? ==> 7 < 42 ?",
    "       ==> TRUE  : { Tukar } D[2] <==> D[1]",
    "",
    "          +----+----+----+",
    "      D = | 42 |  7 | 15 |",
    "          +----+----+----+",
    "            \xC3\xC4\xC4X\xC4\xC4\xB4",
    "          +----+----+----+",
    "      D = |  7 | 42 | 15 |",
    "          +----+----+----+",
    "",
    "    == Akhir Perulangan ke k = 2",
    "",
    " == Akhir Perulangan ke i = 1",
    "",
    " == Perulangan ke i = 2",
    "",
    " :: Perulangan : \"for k:=n downto i+1\" ==> Untuk setiap k = 3 sampai k = 3",
    "",
    "    == Perulangan ke k = 3",
    "    :: Periksa : D[k] < D[k-1] ? ==> D[3] < D[2] ? ==> 15 < 42 ?",
    "       ==> TRUE  : { Tukar } D[3] <==> D[2]",
    "",
    "          +----+----+----+",
    "      D = |  7 | 42 | 15 |",
    "          +----+----+----+",
    "                 \xC3\xC4\xC4X\xC4\xC4\xB4",
    "          +----+----+----+",
    "      D = |  7 | 15 | 42 |",
    "          +----+----+----+",
    "",
    "    == Akhir Perulangan ke k = 3",
    "",
    " == Akhir Perulangan ke i = 2",
    "",
};

// Runs the traced sort on a fresh screen of the given size and returns the
// screen; the trace starts in row 1.
memory_screen& trace(std::vector<std::int32_t> values, std::int32_t count, std::int32_t direction, int cols = 80,
                     int rows = 70)
{
    // The console is attached before the sort runs, so all of the sort's output lands on this
    // screen, starting in the top row.
    memory_screen& screen = attach_memory_console(cols, rows);
    load(std::move(values), count, direction);
    traced_bubble_sort();
    return screen;
}

std::string highlighted_columns(const memory_screen& screen, int row)
{
    std::string marks;
    // Attribute 7 marks a highlighted cell. Each column gives '#' or '.', and trailing dots are
    // dropped, so an expectation only reaches the last highlighted column and a row with no
    // highlight gives "".
    for (int c = 0; c < screen.cols; ++c) marks.push_back(screen.at(c, row).attr == 7 ? '#' : '.');
    while (!marks.empty() && marks.back() == '.') marks.pop_back();
    return marks;
}

TEST(TracedSort, WorkedExampleLineForLine)
{
    memory_screen& screen = trace({42, 7, 15}, 3, 1);
    // The first 60 rows must match the worked example exactly.
    for (int r = 0; r < 60; ++r) EXPECT_EQ(screen.row_text(r), worked_example[r]) << "row " << r + 1;
    // Line 3 keeps its trailing blank on the screen.
    EXPECT_EQ(screen.at(10, 2).ch, ' ');
    // 112 is the attribute of the trace's ordinary text, and the text attribute must be back to it
    // after the highlighted cells.
    EXPECT_EQ(screen.at(10, 2).attr, 112);
    // After 60 lines the cursor rests at the start of the next, empty row.
    EXPECT_EQ(console_cursor().row, 60);
    EXPECT_EQ(console_cursor().col, 0);
    EXPECT_EQ(text_attribute(), 112);
    EXPECT_EQ(data(3), (std::vector<std::int32_t>{7, 15, 42}));
}

// A program's hooks see every step as the trace decides it, and what they
// write stands between the comparison line and the verdict line, and right
// after the verdict line; the rest of the trace is as without them.
std::vector<trace_step> hooked_steps;

TEST(TracedSort, HooksRunAroundEachVerdict)
{
    // hooked_steps outlives each test, so it is emptied before the sort calls the hooks.
    hooked_steps.clear();
    memory_screen& screen = attach_memory_console(80, 70);
    load({42, 7, 15}, 3, 1);
    // The first hook records the step and writes a line before the verdict; the second writes a
    // line after it, naming the swap decision and the comparison character.
    traced_bubble_sort(step_hooks{
        [](const trace_step& step) {
            hooked_steps.push_back(step);
            line_statement("before ", step.k);
        },
        [](const trace_step& step) { line_statement("after ", step.k, step.swap_flag ? " swap " : " keep ", step.op_char); }});
    std::vector<std::string> expected(std::begin(worked_example), std::end(worked_example));
    // Behind the worked example's lines, from the last up.
    const std::pair<long, std::string> inserted[] = {
        {46, "after 3 swap <"}, {45, "before 3"}, {26, "after 2 swap <"},
        {25, "before 2"},       {12, "after 3 keep <"}, {11, "before 3"},
    };
    // Each pair gives the zero-based index of the worked-example line that the hook line follows;
    // inserting from the last pair up keeps the earlier indices valid. For the first step, "before
    // 3" goes after index 11 (the comparison "15 < 7 ?") and "after 3 keep <" after index 12 (its
    // FALSE verdict).
    for (const auto& [behind, line] : inserted) expected.insert(expected.begin() + behind + 1, line);
    std::vector<std::string> lines = screen.transcript();
    // transcript returns every screen row, and the 70-row screen has more rows than the 66
    // expected lines.
    lines.resize(expected.size());  // the screen's rows below stay empty
    EXPECT_EQ(lines, expected);
    // The six hook lines move the cursor from row 60 down to row 66.
    EXPECT_EQ(console_cursor().row, static_cast<int>(expected.size()));
    ASSERT_EQ(hooked_steps.size(), 3u);
    // Three steps arrive in trace order: k = 3 kept, k = 2 swapped, then k = 3 swapped in the
    // second pass. Each compares with '<' because the direction is ascending.
    const std::tuple<std::int32_t, bool, char> seen[] = {{3, false, '<'}, {2, true, '<'}, {3, true, '<'}};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::tuple(hooked_steps[i].k, hooked_steps[i].swap_flag, hooked_steps[i].op_char), seen[i]);
    EXPECT_EQ(data(3), (std::vector<std::int32_t>{7, 15, 42}));
}

TEST(TracedSort, HighlightsExactlyFourCharactersPerComparedCell)
{
    memory_screen& screen = trace({42, 7, 15}, 3, 1);
    const std::string cells_2_3 = "................####.####";  // columns 17-20 and 22-25
    const std::string cells_1_2 = "...........####.####";       // columns 12-15 and 17-20
    // Zero-based rows 15 and 19 are the values rows of the first step's two tables, 29 and 33
    // those of the second step, and 49 and 53 those of the third. Cell x spans columns 5x+7 to
    // 5x+10, so cells 2 and 3 give columns 17-20 and 22-25.
    const std::pair<int, std::string> rows[] = {
        {15, cells_2_3}, {19, cells_2_3}, {29, cells_1_2}, {33, cells_1_2}, {49, cells_2_3}, {53, cells_2_3},
    };
    for (const auto& [row, marks] : rows) EXPECT_EQ(highlighted_columns(screen, row), marks) << "row " << row + 1;
    // The borders around the first step's tables and the marker row between them carry no
    // highlight.
    for (int r : {14, 16, 17, 18, 20}) EXPECT_EQ(highlighted_columns(screen, r), "") << "row " << r + 1;
}

TEST(TracedSort, DescendingStatesTheGreaterThanItChecks)
{
    // With choice 2 and the values 7, 15, the single comparison is written with '>'; since 15 > 7,
    // it ends in a swap that puts 15 first.
    memory_screen& screen = trace({7, 15}, 2, 2);
    EXPECT_EQ(screen.row_text(8), " :: Perulangan : \"for k:=n downto i+1\" ==> Untuk setiap k = 2 sampai k = 2");
    EXPECT_EQ(screen.row_text(11), "    :: Periksa : D[k] > D[k-1] ? ==> D[2] > D[1] ? ==> 15 > 7 ?");
    EXPECT_EQ(screen.row_text(12), "       ==> TRUE  : { Tukar } D[2] <==> D[1]");
    EXPECT_EQ(screen.row_text(19), "      D = | 15 |  7 |");
}

TEST(TracedSort, EqualNeighboursAreKeptInBothDirections)
{
    for (std::int32_t direction : {1, 2}) {
        // Two equal values fail both '<' and '>', so either direction keeps them and draws the
        // keep marker, here under cells 1 and 2.
        memory_screen& screen = trace({75, 75}, 2, direction);
        EXPECT_EQ(screen.row_text(12), "       ==> FALSE : { Tetap }");
        EXPECT_EQ(screen.row_text(17), "            \xB3\xB3   \xB3\xB3");
    }
}

// The values row right before each "end of pass" line is the data after
// that pass.
TEST(TracedSort, DataAfterEachPass)
{
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {1,
         {"      D = |  6 | 70 | 50 | 37 | 77 |", "      D = |  6 | 37 | 70 | 50 | 77 |",
          "      D = |  6 | 37 | 50 | 70 | 77 |", "      D = |  6 | 37 | 50 | 70 | 77 |"}},
        {2,
         {"      D = | 77 | 70 | 50 |  6 | 37 |", "      D = | 77 | 70 | 50 | 37 |  6 |",
          "      D = | 77 | 70 | 50 | 37 |  6 |", "      D = | 77 | 70 | 50 | 37 |  6 |"}},
    };
    for (const auto& [direction, after_pass] : cases) {
        // A 30-row screen makes the five-value trace scroll; transcript still yields the
        // scrolled-off lines, so every pass can be read.
        memory_screen& screen = trace({70, 50, 6, 77, 37}, 5, direction, 80, 30);
        std::vector<std::string> lines = screen.transcript();
        std::vector<std::string> seen;
        int swaps = 0;
        std::string last_values;
        for (const auto& line : lines) {
            // The last values row before an end-of-pass line is the lower table of that pass's
            // last step, which is the data after the pass.
            if (line.rfind("      D = |", 0) == 0) last_values = line;
            if (line.rfind(" == Akhir Perulangan ke i = ", 0) == 0) seen.push_back(last_values);
            if (line.find("TRUE") != std::string::npos) ++swaps;
        }
        EXPECT_EQ(seen, after_pass) << "choice " << direction;
        // Each TRUE verdict is one swap, and bubble sort swaps once per out-of-order pair.
        // Ascending, 70, 50, 6, 77, 37 has 6 such pairs (70 with 50, 6 and 37; 50 with 6 and 37;
        // 77 with 37). Descending, it has 4 (77 above 70, 50 and 6; 37 above 6).
        EXPECT_EQ(swaps, direction == 1 ? 6 : 4);
    }
}

TEST(TracedSort, BelowTwoOnlyThePreamble)
{
    // Each count is paired with the n-1 that the preamble prints; INT32_MIN prints -2147483649, so
    // the bound is computed without wrapping in 32 bits.
    const std::pair<std::int32_t, const char*> cases[] = {
        {1, "0"}, {0, "-1"}, {-5, "-6"}, {INT32_MIN, "-2147483649"},
    };
    for (auto [count, last] : cases) {
        memory_screen& screen = trace({42, 7, 15}, count, 1);
        EXPECT_EQ(screen.row_text(4),
                  std::string(" Perulangan : \"for i:=1 to n-1\" ==> Untuk setiap i = 1 sampai i = ") + last);
        // Only the preamble's six lines are written, so the cursor stops on row 6 and nothing
        // follows it.
        EXPECT_EQ(console_cursor().row, 6);
        EXPECT_EQ(screen.row_text(6), "");
        EXPECT_EQ(D[1], 42);
    }
}

TEST(TracedSort, TwelveItemsMarkerColumnsAndLineCount)
{
    // Twelve values on a 25-row screen scroll many times, so the line counts go through
    // screen.scrolls.
    memory_screen& screen = trace({70, 50, 6, 77, 37, 12, 94, 75, 81, 58, 75, 47}, 12, 1, 80, 25);
    std::vector<std::string> lines = screen.transcript();
    // 996 trace lines, the cursor on the next (empty) row.
    ASSERT_EQ(static_cast<int>(lines.size()), screen.scrolls + 25);
    EXPECT_EQ(screen.scrolls + console_cursor().row, 996);
    // The first step compares cells 11 and 12: its keep or swap marker
    // starts at column 63 right under the first table.
    EXPECT_EQ(lines[10], "    == Perulangan ke k = 12");
    // The marker starts at column 5(k-1)+8. For k = 12 that is column 63, zero-based index 62; the
    // same rule gives column 13 for k = 2 in the worked example.
    EXPECT_EQ(lines[17].find_first_not_of(' '), 62u);
    // The marker is seven characters wide, so it ends at column 69. The values row is the 11
    // characters of "      D = |" plus 5 per cell, which gives 11 + 12 × 5 = 71.
    EXPECT_EQ(lines[17].size(), 69u);
    EXPECT_EQ(lines[14].size(), 71u);
    EXPECT_EQ(data(12), (std::vector<std::int32_t>{6, 12, 37, 47, 50, 58, 70, 75, 75, 77, 81, 94}));
}

TEST(TracedSort, MarkerOnTheRowBelowAtTheBottomOfTheScreen)
{
    // Seven rows: the first step table ends on the bottom row, so the marker's
    // row comes from a scroll.
    memory_screen& screen = trace({42, 7, 15}, 3, 1, 80, 7);
    // With seven rows the screen scrolls throughout the trace, yet the transcript must still equal
    // the worked example line for line.
    std::vector<std::string> lines = screen.transcript();
    ASSERT_GE(lines.size(), 60u);
    for (int r = 0; r < 60; ++r) EXPECT_EQ(lines[static_cast<std::size_t>(r)], worked_example[r]) << "line " << r + 1;
}

TEST(TracedSort, NarrowScreenPutsTheMarkerInColumnOne)
{
    memory_screen& screen = trace({42, 7}, 2, 1, 12, 200);
    std::vector<std::string> lines = screen.transcript();
    // Column 13 is outside a 12-column screen: the marker starts in column 1.
    bool found = false;
    for (const auto& line : lines)
        if (line.rfind("\xC3\xC4\xC4X\xC4\xC4\xB4", 0) == 0) found = true;
    EXPECT_TRUE(found);
}

} // namespace
