// bubblequiz as a learner meets it in a terminal: every question asked
// again until its answer fits, the guesses judged step by step against
// verdicts worked out apart from the program, the score, "Acak baru", and
// answers piped in to their end and beyond.
#include <algorithm>
#include <sstream>

#include "quiz_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"
#include "tests/support/code_place.h"
#include "tests/support/report.h"

namespace e2e {
namespace {

namespace quiz = reference::quiz;

using quiz_test = session_test;

// Types each answer behind the prompt the run waits at for it.
::testing::AssertionResult answer_all(pty_session& t, const quiz::run& expected)
{
    for (const auto& [prompt, text] : expected.exchanges) {
        if (auto r = answer(t, prompt, text); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

// The values of the first data table on the screen.
std::vector<int> first_table_values(const pty_session& t)
{
    for (int row = 1; row <= t.rows(); ++row) {
        std::string text = t.row_text(row);
        if (!text.starts_with("      D = |")) continue;
        std::replace(text.begin(), text.end(), '|', ' ');
        std::istringstream in(text.substr(11));
        std::vector<int> values;
        for (int v; in >> v;) values.push_back(v);
        return values;
    }
    return {};
}

/*** Guess scripts ***/

struct script_case {
    const char* name;
    std::vector<std::string> answers;
    // Lines the run must show in this order, written out here in full.
    std::vector<std::string> lines_in_order;
};

class scripts : public quiz_test, public ::testing::WithParamInterface<script_case> {};

TEST_P(scripts, run_to_the_end_as_the_rules_say)
{
    const script_case& c = GetParam();
    pty_session& t = start(bubblequiz_path);
    const quiz::run expected = quiz::typed(c.answers);
    ASSERT_TRUE(expected.reaches_final_wait);
    ASSERT_TRUE(answer_all(t, expected));
    ASSERT_TRUE(reach_end(t, expected.rows));
    const std::vector<std::string> lines = t.transcript();
    EXPECT_EQ(lines, expected.rows);
    auto at = lines.begin();
    for (const std::string& line : c.lines_in_order) {
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << "\"" << line << "\" not in its place";
    }
    EXPECT_TRUE(finish(t));
}

INSTANTIATE_TEST_SUITE_P(
    quiz, scripts,
    ::testing::Values(
        // The generator's 70, 50, 6: every step exchanges.
        script_case{"data_as_bubbletrace_guesses_1_0_1",
                    {"3", "1", "1", "1", "0", "1"},
                    {"       Benar. 6 < 50 benar, jadi D[3] dan D[2] ditukar.",
                     "       Salah. 6 < 70 benar, jadi D[2] dan D[1] ditukar.",
                     "       Benar. 50 < 70 benar, jadi D[3] dan D[2] ditukar.", " Tebakan benar : 2 dari 3"}},
        script_case{"typed_data_out_of_range_and_no_numbers_asked_again",
                    {"3", "3", "99", "abc", "42", "-1", "7", "1.5", "15", "x", "1", "2", "1", "1", "", "0"},
                    {" D[1] = 99", " Nilai D[1] harus bilangan bulat dari 0 sampai 98.", " D[1] = abc",
                     " Nilai D[1] harus bilangan bulat dari 0 sampai 98.", " D[1] = 42", " D[2] = -1",
                     " Nilai D[2] harus bilangan bulat dari 0 sampai 98.", " D[2] = 7", " D[3] = 1.5",
                     " Nilai D[3] harus bilangan bulat dari 0 sampai 98.", " D[3] = 15", " Pilih : x", " Pilih : 1",
                     "       Tebakanmu (1 = Tukar, 0 = Tetap) : 2", "       Tebakanmu (1 = Tukar, 0 = Tetap) : 1",
                     "       Salah. 15 < 7 tidak benar, jadi D[3] dan D[2] tetap.",
                     "       Benar. 7 < 42 benar, jadi D[2] dan D[1] ditukar.",
                     "       Salah. 15 < 42 benar, jadi D[3] dan D[2] ditukar.", " Tebakan benar : 1 dari 3"}},
        script_case{"descending_with_equal_neighbours",
                    {"3", "3", "50", "75", "75", "2", "1", "1", "0"},
                    {"    :: Periksa : D[k] > D[k-1] ? ==> D[3] > D[2] ? ==> 75 > 75 ?",
                     "       Salah. 75 > 75 tidak benar, jadi D[3] dan D[2] tetap.",
                     "       Benar. 75 > 50 benar, jadi D[2] dan D[1] ditukar.",
                     "       Salah. 75 > 50 benar, jadi D[3] dan D[2] ditukar.", " Tebakan benar : 1 dari 3",
                     "      D = | 75 | 75 | 50 |"}},
        // Whatever is typed, the number syntax decides and the question is
        // asked again: too few, no number, beyond 32 bits, a prefix alone,
        // a long answer that wraps; "$1" is 1.
        script_case{"answers_that_do_not_fit_are_asked_again",
                    {"1", "0", "-5", "abc", "2147483648", "%2", std::string(100, '9'), "2", "0", "4", "x", "1",
                     "1.5", "7", "2", "-1", "Tukar", "$1"},
                    {" Jumlah data : 1", " Jumlah data : 0", " Jumlah data : 2", " Pilih : 0", " Pilih : 4",
                     " Pilih : x", " Pilih : 1", " Pilih : 1.5", " Pilih : 7",
                     "    :: Periksa : D[k] > D[k-1] ? ==> D[2] > D[1] ? ==> 50 > 70 ?",
                     "       Tebakanmu (1 = Tukar, 0 = Tetap) : $1", "       ==> FALSE : { Tetap }",
                     "       Salah. 50 > 70 tidak benar, jadi D[2] dan D[1] tetap.", " Tebakan benar : 0 dari 1"}},
        script_case{"count_above_12_counts_as_12",
                    [] {
                        std::vector<std::string> a = {"13", "1", "1"};
                        for (int step = 0; step < 66; ++step) a.push_back(step % 3 == 0 ? "0" : "1");
                        return a;
                    }(),
                    {" Jumlah data : 13", "      D = | 70 | 50 |  6 | 77 | 37 | 12 | 94 | 75 | 81 | 58 | 75 | 47 |",
                     "    == Perulangan ke k = 12"}}),
    by_case_name{});

// The compared cells of a step are highlighted as in bubbletrace, the
// question and the judgement between them and the heading moving nothing.
TEST_F(quiz_test, step_tables_highlight_the_compared_cells)
{
    pty_session& t = start(bubblequiz_path);
    const quiz::run expected = quiz::typed({"3", "1", "1", "1", "0", "1"});
    ASSERT_TRUE(answer_all(t, expected));
    ASSERT_TRUE(reach_end(t, expected.rows));
    const std::vector<std::string> lines = t.transcript();
    const std::vector<row_cells> cells = t.transcript_cells();
    const auto heading = std::find(lines.begin(), lines.end(), "    == Perulangan ke k = 2");
    ASSERT_NE(heading, lines.end());
    // Heading, comparison, question, verdict, judgement, blank, border:
    // then the values rows of the two tables.
    const std::size_t first = static_cast<std::size_t>(heading - lines.begin()) + 7;
    for (std::size_t values : {first, first + 4}) {
        ASSERT_TRUE(lines[values].starts_with("      D = |")) << lines[values];
        const row_cells& row = cells[values];
        for (int col = 1; col <= static_cast<int>(row.size()); ++col) {
            const bool lit = col >= 12 && col <= 20 && col != 16;  // cells 1 and 2, not the bar
            const cell& x = row[static_cast<std::size_t>(col - 1)];
            EXPECT_TRUE(lit ? is_highlight(x) : is_normal(x)) << lines[values] << ", column " << col;
        }
    }
    EXPECT_TRUE(finish(t));
}

/*** "Acak baru" ***/

TEST_F(quiz_test, new_random_data_differ_from_run_to_run)
{
    std::vector<std::vector<int>> seen;
    for (int run = 0; run < 2; ++run) {
        pty_session& t = start(bubblequiz_path);
        ASSERT_TRUE(answer(t, quiz::count_prompt, "12"));
        ASSERT_TRUE(answer(t, quiz::choice_prompt, "2"));
        ASSERT_TRUE(t.wait_until([&] { return waits_after(t, quiz::choice_prompt) && t.screen_contains("Ascending"); }));
        const std::vector<int> data = first_table_values(t);
        ASSERT_EQ(data.size(), 12u);
        for (int v : data) EXPECT_TRUE(v >= 0 && v <= 98) << v;
        seen.push_back(data);
        if (run == 1) break;
        // The first run to its end: the trace is that of the data drawn.
        std::vector<std::string> answers = {"12", "2", "2"};
        for (int step = 0; step < 66; ++step) answers.push_back(step % 2 == 0 ? "1" : "0");
        const quiz::run expected = quiz::typed(answers, data);
        std::vector<std::pair<std::string, std::string>> rest(expected.exchanges.begin() + 2, expected.exchanges.end());
        for (const auto& [prompt, text] : rest) ASSERT_TRUE(answer(t, prompt, text));
        ASSERT_TRUE(reach_end(t, expected.rows));
        EXPECT_EQ(t.transcript(), expected.rows);
        EXPECT_TRUE(finish(t));
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], reference::first_values(12));
}

/*** Answers piped in ***/

std::string piped_text(const std::vector<std::string>& answers)
{
    std::string text;
    for (const std::string& a : answers) text += a + "\n";
    return text;
}

TEST_F(quiz_test, whole_quiz_from_piped_answers)
{
    const std::vector<std::string> answers = {"abc", "3", "3", "99", "42", "7", "15", "1", "2", "1", "1", "0"};
    const quiz::run expected = quiz::piped(answers);
    ASSERT_TRUE(expected.reaches_final_wait);
    spawn_options o;
    o.stdin_text = piped_text(answers) + "\n";  // and Enter at the final wait
    pty_session& t = start(bubblequiz_path, o);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, 0) << describe(*e);
    EXPECT_EQ(t.transcript(), expected.rows);
    EXPECT_TRUE(t.pen_is_default());
}

// The end of the answers in the middle of a question is no answer: the
// quiz ends there as the other programs end at the end of their input, with
// the report of run-time error 106, never asking on.
TEST_F(quiz_test, end_of_piped_answers_in_a_question)
{
    const std::vector<std::string> answers = {"3", "1", "1", "1"};
    const quiz::run expected = quiz::piped(answers);
    ASSERT_FALSE(expected.reaches_final_wait);
    spawn_options o;
    o.stdin_text = piped_text(answers);
    pty_session& t = start(bubblequiz_path, o);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, 106) << describe(*e);

    // Up to the question the input ended in; the report behind it.
    std::vector<std::string> lines = t.transcript();
    const std::string& question = expected.rows.back();
    ASSERT_GE(lines.size(), expected.rows.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.rows.size()) - 1),
              std::vector<std::string>(expected.rows.begin(), expected.rows.end() - 1));
    EXPECT_TRUE(lines[expected.rows.size() - 1].starts_with(question + " Runtime error 106"))
        << lines[expected.rows.size() - 1];
    const std::optional<error_report> report = report_at_end(t.raw());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->number, 106);
    EXPECT_TRUE(lies_in(source_of(bubblequiz_path, report->place), "sorting/quiz.cpp"))
        << source_of(bubblequiz_path, report->place);
    EXPECT_TRUE(lies_in(source_of(bubblequiz_path, report->caller), "programs/bubblequiz.cpp"))
        << source_of(bubblequiz_path, report->caller);
}

} // namespace
} // namespace e2e
