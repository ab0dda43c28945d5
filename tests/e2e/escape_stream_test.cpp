// The escape stream leans on no mode a console may leave out: the bytes of
// a whole count-12 trace, as the program sends them to a terminal, show the
// same screen and scrollback on a terminal that ignores the request to turn
// auto-wrap off, and on one where a line feed also returns the carriage (LNM
// set, as a console that does not honour DISABLE_NEWLINE_AUTO_RETURN
// behaves).
#include <string>
#include <string_view>
#include <vector>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"

namespace e2e {
namespace {

using escape_stream = session_test;

constexpr auto long_run = std::chrono::milliseconds(20000);
constexpr std::string_view line_feed_returns = "\x1b[20h";
constexpr std::string_view auto_wrap_off = "\x1b[?7l";

std::string without(std::string bytes, std::string_view sequence)
{
    for (std::size_t at; (at = bytes.find(sequence)) != std::string::npos;) bytes.erase(at, sequence.size());
    return bytes;
}

std::string cell_text(const cell& c)
{
    return "\"" + c.chars + "\" colours " + std::to_string(c.fg) + " on " + std::to_string(c.bg) +
           (c.reverse ? " reversed" : "");
}

// Where two rows of cells part, or "".
std::string row_difference(const row_cells& a, const row_cells& b)
{
    if (a.size() != b.size()) return std::to_string(a.size()) + " cells against " + std::to_string(b.size());
    for (std::size_t col = 0; col < a.size(); ++col) {
        if (a[col] != b[col])
            return "column " + std::to_string(col + 1) + ": " + cell_text(a[col]) + " against " + cell_text(b[col]) +
                   " (\"" + text_of(a) + "\" against \"" + text_of(b) + "\")";
    }
    return "";
}

// Every row of scrollback and screen, top to bottom, whole.
std::vector<row_cells> all_rows(const emulator& t)
{
    std::vector<row_cells> rows = t.scrollback();
    for (int row = 1; row <= t.rows(); ++row) rows.push_back(t.screen_row(row));
    return rows;
}

struct difference {
    std::size_t row;  // 0-based, counted from the first row of the scrollback
    std::string what;
};

// Where the two terminals show something different, row by row, cell by
// cell; the cursor's place counts as a difference of a row past the last.
std::vector<difference> differences(const emulator& a, const emulator& b)
{
    const std::vector<row_cells> rows_a = all_rows(a);
    const std::vector<row_cells> rows_b = all_rows(b);
    std::vector<difference> out;
    if (rows_a.size() != rows_b.size())
        return {{0, std::to_string(a.scrollback().size()) + " rows scrolled off against " +
                        std::to_string(b.scrollback().size())}};
    for (std::size_t row = 0; row < rows_a.size(); ++row) {
        std::string why = row_difference(rows_a[row], rows_b[row]);
        if (!why.empty()) out.push_back({row, why});
    }
    if (a.cursor() != b.cursor())
        out.push_back({rows_a.size(), "cursor at column " + std::to_string(a.cursor().col) + ", row " +
                                          std::to_string(a.cursor().row) + " against column " +
                                          std::to_string(b.cursor().col) + ", row " + std::to_string(b.cursor().row)});
    return out;
}

::testing::AssertionResult same_screen_and_scrollback(const emulator& a, const emulator& b)
{
    const std::vector<difference> found = differences(a, b);
    if (found.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found.size() << " rows differ, the first row " << found.front().row + 1
                                         << ": " << found.front().what;
}

struct size_case {
    const char* name;
    int cols;
    int rows;
};

class stream : public escape_stream, public ::testing::WithParamInterface<size_case> {};

TEST_P(stream, shows_the_same_with_auto_wrap_on_and_with_line_feeds_returning)
{
    const size_case& c = GetParam();
    spawn_options o;
    o.cols = c.cols;
    o.rows = c.rows;
    pty_session& t = start(bubbletrace_path, o);
    ASSERT_TRUE(answer_both(t, "12", "1"));
    const reference::lines expected = reference::dialogue(true, "12", 12, "1", true, c.cols);
    ASSERT_TRUE(reach_end(t, expected, long_run));
    ASSERT_TRUE(finish(t));
    const std::string& sent = t.raw();
    ASSERT_NE(sent.find(auto_wrap_off), std::string::npos) << "the stream no longer turns auto-wrap off";

    emulator as_sent(c.cols, c.rows, true);
    as_sent.feed(sent);
    ASSERT_EQ(as_sent.transcript(), expected);

    emulator wrapping(c.cols, c.rows, true);
    wrapping.feed(without(sent, auto_wrap_off));
    EXPECT_TRUE(same_screen_and_scrollback(as_sent, wrapping)) << "with auto-wrap left on";

    emulator returning(c.cols, c.rows, true);
    returning.feed(line_feed_returns);
    returning.feed(sent);
    EXPECT_TRUE(same_screen_and_scrollback(as_sent, returning)) << "with LNM set";
}

INSTANTIATE_TEST_SUITE_P(escape_stream, stream,
                         ::testing::Values(size_case{"count_12_on_80_by_25", 80, 25},
                                           // The trace's rows wrap, its markers fall to column 1.
                                           size_case{"count_12_on_40_by_25", 40, 25}),
                         by_case_name{});

} // namespace
} // namespace e2e
