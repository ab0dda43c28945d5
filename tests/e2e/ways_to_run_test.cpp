// The programs run the ways people run them, not only at a bare prompt:
// standard output redirected, answers piped in, keys typed before the
// program has the terminal, and type-ahead meant for the shell.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"
#include "tests/support/report.h"
#include "tests/support/saved_answers.h"

namespace e2e {
namespace {

using ways_to_run = session_test;

constexpr auto long_run = std::chrono::milliseconds(20000);

// A scratch file for standard output, removed with the test.
class output_file {
public:
    output_file()
    {
        char dir[] = "/tmp/bubble_ways_XXXXXX";
        if (mkdtemp(dir)) dir_ = dir;
        path = dir_ + "/out";
    }
    ~output_file()
    {
        std::remove(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string path;

private:
    std::string dir_;
};

::testing::AssertionResult all_cells_in_the_programs_colours(const pty_session& t)
{
    for (const row_cells& row : t.transcript_cells()) {
        for (const cell& x : row) {
            if (!in_programs_colours(x))
                return ::testing::AssertionFailure() << "\"" << text_of(row) << "\": a cell in other colours";
        }
    }
    return ::testing::AssertionSuccess();
}

/*** Standard output redirected ***/

struct run_case {
    const char* name;
    bool traced;
    const char* count;
    int n;
    const char* direction;
    bool ascending;
};

class redirected : public ways_to_run, public ::testing::WithParamInterface<run_case> {};

// The dialogue is drawn on the terminal exactly as without the redirection,
// the trace's markers under their cells, and the file gets nothing.
TEST_P(redirected, output_draws_the_whole_run_on_the_terminal)
{
    const run_case& c = GetParam();
    output_file file;
    spawn_options o;
    o.stdout_path = file.path;
    pty_session& t = start(c.traced ? bubbletrace_path : bubblesort_path, o);
    ASSERT_TRUE(answer_both(t, c.count, c.direction));
    const reference::lines expected = reference::dialogue(c.traced, c.count, c.n, c.direction, c.ascending);
    ASSERT_TRUE(reach_end(t, expected, long_run));
    EXPECT_EQ(t.transcript(), expected);
    EXPECT_TRUE(all_cells_in_the_programs_colours(t));
    EXPECT_TRUE(finish(t));
    EXPECT_EQ(slurp(file.path), "");
}

INSTANTIATE_TEST_SUITE_P(ways, redirected,
                         ::testing::Values(run_case{"bubbletrace_3_ascending", true, "3", 3, "1", true},
                                           run_case{"bubbletrace_3_descending", true, "3", 3, "2", false},
                                           run_case{"bubbletrace_12_ascending", true, "12", 12, "1", true},
                                           run_case{"bubbletrace_12_descending", true, "12", 12, "2", false},
                                           run_case{"bubblesort_3_ascending", false, "3", 3, "1", true},
                                           run_case{"bubblesort_12_descending", false, "12", 12, "2", false}),
                         by_case_name{});

// A wrong answer with standard output redirected: the report goes there
// and nowhere else, the terminal keeps the dialogue up to the answer and
// gets its modes back. Into a pipe no one reads, the report is lost and the
// program still ends with 106, not by SIGPIPE.
struct redirected_report_case {
    const char* name;
    bool into_a_file;  // else a pipe no one reads
};

class wrong_answer_with_output_redirected : public ways_to_run,
                                            public ::testing::WithParamInterface<redirected_report_case> {};

TEST_P(wrong_answer_with_output_redirected, reports_there_only)
{
    const redirected_report_case& c = GetParam();
    output_file file;
    spawn_options o;
    if (c.into_a_file) {
        o.stdout_path = file.path;
    } else {
        o.stdout_to_closed_pipe = true;
    }
    pty_session& t = start(bubblesort_path, o);
    ASSERT_TRUE(answer(t, " Jumlah data : ", "abc"));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, 106) << describe(*e);
    EXPECT_EQ(t.raw().find("Runtime error"), std::string::npos);
    EXPECT_EQ(t.transcript(), reference::count_part("abc"));
    EXPECT_TRUE(terminal_given_back(t));
    if (!c.into_a_file) return;
    const std::optional<error_report> report = report_at_end(slurp(file.path));
    ASSERT_TRUE(report.has_value()) << slurp(file.path);
    EXPECT_EQ(report->number, 106);
    EXPECT_EQ(report->at, 0u) << slurp(file.path);
}

INSTANTIATE_TEST_SUITE_P(ways, wrong_answer_with_output_redirected,
                         ::testing::Values(redirected_report_case{"into_a_file", true},
                                           redirected_report_case{"into_a_pipe_no_one_reads", false}),
                         by_case_name{});

/*** Answers piped in ***/

// Piped answers are read as lines, not typed: nothing is echoed behind the
// prompts, and no Enter moves on to the next row before the empty line that
// follows each answer.
reference::lines piped_dialogue(bool traced, int n, bool ascending)
{
    reference::lines expected = reference::dialogue(traced, "", n, "", ascending);
    for (const char* prompt : {" Jumlah data :", " Pilih :"}) {
        auto at = std::find(expected.begin(), expected.end(), prompt);
        if (at != expected.end()) expected.erase(at + 1);
    }
    return expected;
}

TEST_F(ways_to_run, piped_answers_show_the_whole_run)
{
    spawn_options o;
    o.stdin_text = "12\n2\n\n";
    pty_session& t = start(bubbletrace_path, o);
    auto e = t.wait_exit(long_run);
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, 0) << describe(*e);
    EXPECT_EQ(t.transcript(), piped_dialogue(true, 12, false));
    EXPECT_TRUE(all_cells_in_the_programs_colours(t));
    EXPECT_TRUE(t.pen_is_default());
}

/*** Answers from a file as an editor saves it ***/

class saved_answers_test : public ways_to_run, public ::testing::WithParamInterface<saved_answers::saved_case> {};

// A byte-order mark at the very start says what the answers are; anything
// else that makes no number is still an error.
TEST_P(saved_answers_test, are_read_as_their_mark_says)
{
    const saved_answers::saved_case& c = GetParam();
    spawn_options o;
    o.stdin_text = c.bytes;
    pty_session& t = start(bubblesort_path, o);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, c.code) << describe(*e);
    if (c.code == 0) {
        EXPECT_EQ(t.transcript(), piped_dialogue(false, 3, false));
        return;
    }
    const std::optional<error_report> report = report_at_end(t.raw());
    ASSERT_TRUE(report.has_value()) << t.dump();
    EXPECT_EQ(report->number, c.code);
}

// Three values, descending.
INSTANTIATE_TEST_SUITE_P(ways, saved_answers_test, ::testing::ValuesIn(saved_answers::cases("3\r\n2\r\n\r\n")),
                         by_case_name{});

/*** Keys typed before the program has the terminal ***/

// The shell runs something else first (`sleep 1; bubblesort`); the user
// types the answers meanwhile, under the shell's modes.
TEST_F(ways_to_run, answers_typed_before_the_start_are_answers)
{
    spawn_options o;
    o.args = {"-c", "sleep 0.5; exec " + bubbletrace_path};
    pty_session& t = start("/bin/sh", o);
    t.type("3\r1\r");
    const reference::lines expected = reference::dialogue(true, "3", 3, "1", true);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_EQ(t.transcript(), expected);
    EXPECT_TRUE(finish(t));
}

/*** Type-ahead after the last answer ***/

struct type_ahead_case {
    const char* name;
    const char* answers;
    int code;
};

class type_ahead : public ways_to_run, public ::testing::WithParamInterface<type_ahead_case> {};

// Pasted with the answers, a command meant for the shell reaches the shell:
// the program reads no further than its last answer.
TEST_P(type_ahead, after_the_last_answer_stays_for_the_shell)
{
    const type_ahead_case& c = GetParam();
    // A stand-in shell: runs the program, then reads what is waiting on the
    // terminal as a shell's next line would be read (carriage returns shown
    // as #).
    spawn_options o;
    o.args = {"-c", bubblesort_path +
                        "; echo status:$?; stty -icanon min 0 time 10; "
                        "x=$(dd bs=256 count=1 2>/dev/null | tr '\\r' '#'); printf 'shell:%s|\\n' \"$x\""};
    pty_session& t = start("/bin/sh", o);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    t.type(std::string(c.answers) + "echo done\r");
    ASSERT_TRUE(t.wait_for_text("shell:"));
    EXPECT_TRUE(t.screen_contains("status:" + std::to_string(c.code)));
    EXPECT_TRUE(t.screen_contains("shell:echo done#|"));
}

INSTANTIATE_TEST_SUITE_P(ways, type_ahead,
                         ::testing::Values(type_ahead_case{"normal_end", "2\r1\r\r", 0},
                                           type_ahead_case{"wrong_answer", "x\r", 106}),
                         by_case_name{});

} // namespace
} // namespace e2e
