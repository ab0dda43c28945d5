// Whatever start-up allocates (the locale, the character set's tables, the
// terminal's capabilities), a whole run of each program, under valgrind in a
// pseudo-terminal, allocates nothing from the moment it first waits for a
// key: valgrind's log of system calls and heap calls shows none after the
// first wait. Valgrind finds no error.
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"

namespace e2e {
namespace {

const std::string valgrind = VALGRIND_PATH;

// Valgrind runs the code many times slower than the machine does.
constexpr auto slow = std::chrono::milliseconds(60000);

struct heap_figures {
    long allocations = -1;              // in the whole run
    long allocations_in_dialogue = -1;  // from the first wait for a key on
    std::string first_in_dialogue;      // the first of those, for the failure message
    long errors = -1;
};

heap_figures read_log(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
    heap_figures f;
    std::smatch m;
    if (std::regex_search(log, m, std::regex(R"(total heap usage: ([0-9,]+) allocs)"))) {
        std::string digits = m[1];
        std::erase(digits, ',');
        f.allocations = std::stol(digits);
    }
    if (std::regex_search(log, m, std::regex(R"(ERROR SUMMARY: ([0-9,]+) errors)"))) f.errors = std::stol(m[1]);
    // The dialogue starts where the program first waits for key input.
    std::size_t wait = std::min(log.find("sys_poll ("), log.find("sys_read ( 0,"));
    if (wait == std::string::npos) return f;
    f.allocations_in_dialogue = 0;
    const std::regex allocation(R"(^--[0-9]+-- (malloc|calloc|realloc|memalign|posix_memalign|aligned_alloc|_Zn[wa]\w*)\()");
    std::istringstream rest(log.substr(wait));
    for (std::string line; std::getline(rest, line);) {
        if (!std::regex_search(line, allocation)) continue;
        if (f.allocations_in_dialogue++ == 0) f.first_in_dialogue = line;
    }
    return f;
}

::testing::AssertionResult answer_slowly(pty_session& t, std::string_view prompt, std::string_view text)
{
    if (!t.wait_until([&] { return waits_after(t, prompt); }, slow))
        return ::testing::AssertionFailure() << "no wait behind \"" << prompt << "\"";
    t.type(std::string(text) + "\r");
    return ::testing::AssertionSuccess();
}

class no_heap : public session_test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/bubble_heap_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override
    {
        session_test::TearDown();
        std::remove((dir_ + "/program.log").c_str());
        rmdir(dir_.c_str());
    }

    pty_session& start_under_valgrind(const std::string& program, const std::string& log, spawn_options o)
    {
        o.args = {"--tool=memcheck", "--leak-check=no", "--trace-malloc=yes", "--trace-syscalls=yes",
                  "--log-file=" + log, program};
        return start(valgrind, o);
    }

    // Enter at the last wait: a normal end, and no allocation after start-up.
    static void end_and_check_heap(pty_session& t, const std::string& program_log)
    {
        t.type("\r");
        auto e = t.wait_exit(slow);
        ASSERT_TRUE(e.has_value());
        EXPECT_FALSE(e->signaled) << describe(*e);
        EXPECT_EQ(e->code, 0) << describe(*e);

        heap_figures run = read_log(program_log);
        std::printf("heap allocations: %ld in all, %ld of them after start-up\n", run.allocations,
                    run.allocations_in_dialogue);
        EXPECT_GE(run.allocations, 0);
        EXPECT_EQ(run.allocations_in_dialogue, 0) << run.first_in_dialogue;
        EXPECT_EQ(run.errors, 0);
    }

    std::string dir_;
};

struct run_case {
    const char* name;
    const std::string* program;
    bool traced;
    const char* direction;
    bool ascending;
    bool latin1;  // a Latin-1 terminal without background-colour erase
};

class whole_runs : public no_heap, public ::testing::WithParamInterface<run_case> {};

spawn_options terminal_of(const run_case& c)
{
    spawn_options o;
    if (c.latin1) {
        o.locale = "en_US.ISO-8859-1";
        o.term = "screen";
        o.env = {std::string("LOCPATH=") + LATIN1_LOCPATH};
    }
    return o;
}

TEST_P(whole_runs, allocate_nothing_after_start_up)
{
    const run_case& c = GetParam();
    std::string program_log = dir_ + "/program.log";
    pty_session& t = start_under_valgrind(*c.program, program_log, terminal_of(c));
    ASSERT_TRUE(answer_slowly(t, " Jumlah data : ", "12"));
    ASSERT_TRUE(answer_slowly(t, " Pilih : ", c.direction));
    if (!c.latin1) {
        ASSERT_TRUE(reach_end(t, reference::dialogue(c.traced, "12", 12, c.direction, c.ascending), slow));
    } else {
        ASSERT_TRUE(t.wait_until([&] { return t.screen_contains(" Hasil Pengurutan"); }, slow));
    }
    end_and_check_heap(t, program_log);
}

const std::string trace_program = bubbletrace_path;
const std::string sort_program = bubblesort_path;

INSTANTIATE_TEST_SUITE_P(heap, whole_runs,
                         ::testing::Values(run_case{"bubbletrace_ascending", &trace_program, true, "1", true, false},
                                           run_case{"bubbletrace_descending_latin1", &trace_program, true, "2", false,
                                                    true},
                                           run_case{"bubblesort_ascending", &sort_program, false, "1", true, false},
                                           run_case{"bubblesort_descending_latin1", &sort_program, false, "2", false,
                                                    true}),
                         by_case_name{});

// The quiz's own ways: answers asked again, data drawn from a seed of the
// platform's, every step's question and judgement.
TEST_F(no_heap, quiz_allocates_nothing_after_start_up)
{
    std::string program_log = dir_ + "/program.log";
    pty_session& t = start_under_valgrind(bubblequiz_path, program_log, {});
    const std::string guess = "       Tebakanmu (1 = Tukar, 0 = Tetap) : ";
    const std::pair<const char*, const char*> answers[] = {
        {" Jumlah data : ", "abc"}, {" Jumlah data : ", "3"}, {" Pilih : ", "9"}, {" Pilih : ", "2"},
        {" Pilih : ", "1"},         {guess.c_str(), "x"},     {guess.c_str(), "1"}, {guess.c_str(), "0"},
        {guess.c_str(), "1"},
    };
    for (const auto& [prompt, text] : answers) ASSERT_TRUE(answer_slowly(t, prompt, text));
    ASSERT_TRUE(t.wait_until([&] { return t.screen_contains(" Hasil Pengurutan"); }, slow));
    end_and_check_heap(t, program_log);
}

} // namespace
} // namespace e2e
