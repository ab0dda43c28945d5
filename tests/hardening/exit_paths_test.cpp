// Every way a run can end: normally, on a wrong answer, by Ctrl+C, SIGTERM
// or SIGHUP while it waits, with its terminal closed under it, on a fault,
// and with no terminal at all. Each leaves the terminal as it found it,
// without spinning on the way.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dialogue_reference.h"
#include "session_test.h"
#include "tests/support/case_names.h"
#include "tests/support/code_place.h"
#include "tests/support/faults.h"
#include "tests/support/report.h"

namespace e2e {
namespace {

#ifdef FAULT_PROGRAM_PATH
const std::string fault_program = FAULT_PROGRAM_PATH;
#endif
const std::string job_parent = JOB_PARENT_PATH;

// How long a run waits at a prompt before it is ended, and the processor
// time the whole run may use: a blocked read costs next to nothing, a
// loop that polls or spins costs the whole wait.
constexpr auto idle_wait = std::chrono::milliseconds(600);
constexpr auto cpu_bound = std::chrono::milliseconds(250);

void idle(pty_session& t)
{
    t.wait_until([] { return false; }, idle_wait);
}

/*** Endings while the program waits ***/

enum class way { keys, signal, hang_up };

struct ending_case {
    const char* name;
    way how;
    const char* keys;  // typed at the count prompt
    int signal;        // sent while it waits there
    bool signaled;
    int code_or_signal;
    int ignored = 0;  // a signal the program is started with ignored
};

class endings : public session_test, public ::testing::WithParamInterface<ending_case> {};

TEST_P(endings, give_the_terminal_back_without_spinning)
{
    const ending_case& c = GetParam();
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    if (c.ignored) sigaction(c.ignored, &ignore, &before);
    pty_session& t = start(bubbletrace_path);
    if (c.ignored) sigaction(c.ignored, &before, nullptr);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    ASSERT_FALSE(same_modes(t.modes_now(), t.modes_before()));
    idle(t);
    switch (c.how) {
    case way::keys:
        t.type(c.keys);
        if (!c.signaled && c.code_or_signal == 0) {
            ASSERT_TRUE(answer(t, " Pilih : ", "1"));
            ASSERT_TRUE(reach_end(t, reference::dialogue(true, "3", 3, "1", true)));
            idle(t);
            t.type("\r");
        }
        break;
    case way::signal: kill(t.pid(), c.signal); break;
    case way::hang_up: t.close_terminal(); break;
    }
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->signaled, c.signaled) << describe(*e);
    EXPECT_EQ(e->signaled ? e->signal : e->code, c.code_or_signal) << describe(*e);
    EXPECT_LT(e->stats.cpu, cpu_bound);
    if (c.how != way::hang_up) {
        EXPECT_TRUE(terminal_given_back(t));
    }
    if (c.code_or_signal != 106) {
        EXPECT_EQ(t.raw().find("Runtime error"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    hardening, endings,
    ::testing::Values(ending_case{"normal_end", way::keys, "3\r", 0, false, 0},
                      ending_case{"wrong_answer", way::keys, "3x\r", 0, false, 106},
                      ending_case{"ctrl_c_at_a_prompt", way::keys, "3\x03", 0, true, SIGINT},
                      ending_case{"sigterm_while_waiting", way::signal, "", SIGTERM, true, SIGTERM},
                      ending_case{"sighup_while_waiting", way::signal, "", SIGHUP, true, SIGHUP},
                      ending_case{"terminal_closed_while_waiting", way::hang_up, "", 0, true, SIGHUP},
                      // What the program was started with ignored stays ignored;
                      // without its terminal it still ends.
                      ending_case{"ctrl_c_ignored_from_the_start", way::keys, "\x03" "3\r", 0, false, 0, SIGINT},
                      ending_case{"terminal_closed_with_hang_ups_ignored", way::hang_up, "", 0, false, 129, SIGHUP}),
    by_case_name{});

// The quiz waits at many more questions on the same layer: Ctrl+C at a
// step's question ends it as at any prompt.
using quiz_endings = session_test;

TEST_F(quiz_endings, ctrl_c_at_a_guess_gives_the_terminal_back)
{
    pty_session& t = start(bubblequiz_path);
    ASSERT_TRUE(answer(t, " Jumlah data : ", "3"));
    ASSERT_TRUE(answer(t, " Pilih : ", "1"));
    ASSERT_TRUE(answer(t, " Pilih : ", "1"));
    ASSERT_TRUE(answer(t, "       Tebakanmu (1 = Tukar, 0 = Tetap) : ", "1"));
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, "       Tebakanmu (1 = Tukar, 0 = Tetap) : "); }));
    t.type("0\x03");
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled && e->signal == SIGINT) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
    EXPECT_EQ(t.raw().find("Runtime error"), std::string::npos);
}

// Stopped from outside while it waits (Ctrl+Z itself is a plain key), the
// program gives the terminal back for as long as it sleeps, and takes it
// again when it goes on: the answer typed so far and the rest of the run
// are intact.
using stopped = session_test;

// The state letter of a process: R running, S sleeping, T stopped...
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Modes change without output, which the session's waits look for; look
// again every few milliseconds instead, until the usual deadline.
bool eventually(pty_session& t, const std::function<bool()>& done)
{
    const auto give_up = clock::now() + default_deadline;
    for (;;) {
        // Once seen, the state was reached: asked again it may have moved on.
        if (done()) return true;
        if (clock::now() >= give_up) return false;
        t.wait_until([] { return false; }, std::chrono::milliseconds(20));
    }
}

// After a stop: the count answer, begun with "1" before it, ends with "2"
// and Enter; the rest of the run is the whole count-12 trace, and the
// terminal comes back as it was.
::testing::AssertionResult goes_on_to_the_end(pty_session& t)
{
    if (auto r = answer(t, " Pilih : ", "1"); !r) return r;
    const reference::lines expected = reference::dialogue(true, "12", 12, "1", true);
    if (auto r = reach_end(t, expected); !r) return r;
    if (t.transcript() != expected) return ::testing::AssertionFailure() << "the transcript differs";
    if (auto r = finish(t); !r) return r;
    return terminal_given_back(t);
}

struct stop_case {
    const char* name;
    int signal;
    bool program_gives_back;  // a stop it can catch: it restores the modes itself
    bool bg_first;            // continued behind the shell before `fg`
};

class stops : public stopped, public ::testing::WithParamInterface<stop_case> {};

// Stopped from outside, however, and continued as `fg` continues a job: the
// shell has put its own modes back and printed over the window meanwhile.
// The program takes its modes again, draws the window again from its copy
// with the cursor where it was, and the answer goes on from there.
// Continued behind the shell (`bg`) first, taking its modes from there
// stops the program again, for the terminal is the shell's; at `fg` it
// takes them after all.
TEST_P(stops, and_continued_the_program_takes_the_terminal_and_redraws)
{
    const stop_case& c = GetParam();
    spawn_options o;
    o.args = {bubbletrace_path};
    pty_session& t = start(job_parent, o);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    t.type("1");
    ASSERT_TRUE(t.wait_for_text(" Jumlah data : 1"));
    const termios program_modes = t.modes_now();
    // The job that owns the terminal is the program's process group.
    pid_t job = t.foreground_group();
    ASSERT_GT(job, 0);
    ASSERT_NE(job, t.pid());
    kill(-job, c.signal);
    ASSERT_TRUE(eventually(t, [&] { return process_state(job) == 'T'; })) << "state " << process_state(job);
    if (c.program_gives_back) {
        ASSERT_TRUE(eventually(t, [&] { return bool(terminal_given_back(t)); })) << terminal_given_back(t).message();
    }
    // What a shell does while the job is stopped, at `bg` and at `fg`.
    t.set_modes(t.modes_before());
    t.shell_writes("\r\n[1]+  Stopped                 bubbletrace\r\n");
    ASSERT_TRUE(t.wait_for_text("[1]+  Stopped"));
    if (c.bg_first) {
        t.shell_writes("$ bg\r\n");
        ASSERT_TRUE(t.wait_for_text("$ bg"));
        kill(t.pid(), SIGUSR1);
        ASSERT_TRUE(t.wait_for_text("Stopped (tty output)"));
        EXPECT_TRUE(same_modes(t.modes_now(), t.modes_before())) << "the modes were taken from behind the shell";
    }
    t.shell_writes("$ fg\r\nbubbletrace\r\n");
    ASSERT_TRUE(t.wait_for_text("$ fg"));
    if (c.bg_first) {
        kill(t.pid(), SIGUSR2);
    } else {
        kill(-job, SIGCONT);
    }
    ASSERT_TRUE(eventually(t, [&] { return same_modes(t.modes_now(), program_modes); }))
        << "process state " << process_state(job);
    ASSERT_TRUE(t.wait_until([&] {
        return !t.screen_contains("Stopped") && t.row_text(4) == " Jumlah data : 1" && t.cursor() == position{17, 4};
    })) << "not drawn again; process state " << process_state(job);
    // Typed once, echoed once, and Enter ends the answer.
    t.type("2\r");
    EXPECT_TRUE(goes_on_to_the_end(t));
}

INSTANTIATE_TEST_SUITE_P(hardening, stops,
                         ::testing::Values(stop_case{"sigtstp", SIGTSTP, true, false},
                                           // Can't be caught: only the continue tells.
                                           stop_case{"sigstop", SIGSTOP, false, false},
                                           stop_case{"sigtstp_then_bg", SIGTSTP, true, true}),
                         by_case_name{});

// The program is its session's own command (ssh -t, a terminal's -e): its
// process group is orphaned, and the kernel drops a stop sent to it. The
// program gives the terminal back for the stop that never comes, then takes
// it again at once and goes on.
TEST_F(stopped, where_no_shell_could_continue_it_goes_on)
{
    pty_session& t = start(bubbletrace_path);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    t.type("1");
    ASSERT_TRUE(t.wait_for_text(" Jumlah data : 1"));
    const termios program_modes = t.modes_now();
    kill(t.pid(), SIGTSTP);
    ASSERT_TRUE(eventually(t, [&] { return t.raw().rfind("\x1b[?7h") != std::string::npos; }));
    EXPECT_NE(process_state(t.pid()), 'T');
    ASSERT_TRUE(eventually(t, [&] { return same_modes(t.modes_now(), program_modes); }));
    t.type("2\r");
    EXPECT_TRUE(goes_on_to_the_end(t));
}

// Stopped while the terminal is slow to read, in the middle of the trace:
// the write under way goes out whole before the terminal is given back, so
// that after the continue no half-sent sequence shows as text, and the
// trace goes on to its end exactly as an uninterrupted one.
TEST_F(stopped, in_the_middle_of_a_blocked_write_the_trace_stays_whole)
{
    spawn_options o;
    o.args = {bubbletrace_path};
    pty_session& t = start(job_parent, o);
    ASSERT_TRUE(answer_both(t, "12", "1"));
    pid_t job = t.foreground_group();
    ASSERT_GT(job, 0);
    ASSERT_TRUE(blocked_in_write(job));
    kill(-job, SIGTSTP);
    // Read meanwhile, so that the write can finish and the stop can come.
    EXPECT_TRUE(eventually(t, [&] { return process_state(job) == 'T'; })) << "state " << process_state(job);
    kill(-job, SIGCONT);
    const reference::lines expected = reference::dialogue(true, "12", 12, "1", true);
    ASSERT_TRUE(reach_end(t, expected));
    EXPECT_EQ(t.transcript(), expected);
    EXPECT_TRUE(finish(t));
    EXPECT_TRUE(terminal_given_back(t));
}

/*** A signal while the terminal is slow to read ***/

// A count-12 trace ended part way: the terminal shows more than `rows`
// rows of it and less than all, line for line its start (the row the trace
// stopped in may be cut short).
::testing::AssertionResult shows_the_start_of_the_trace(const pty_session& t, std::size_t rows)
{
    std::vector<std::string> got = t.transcript();
    const reference::lines whole = reference::dialogue(true, "12", 12, "1", true);
    if (got.size() <= rows || got.size() >= whole.size())
        return ::testing::AssertionFailure() << got.size() << " rows of " << whole.size();
    got.pop_back();
    for (std::size_t row = 0; row < got.size(); ++row) {
        if (got[row] != whole[row])
            return ::testing::AssertionFailure() << "row " << row + 1 << " is \"" << got[row] << "\", not \""
                                                 << whole[row] << "\"";
    }
    return ::testing::AssertionSuccess();
}

struct signal_case {
    const char* name;
    int signal;
};

class blocked_write : public session_test, public ::testing::WithParamInterface<signal_case> {};

// Part of the trace is out when the signal comes: the rest follows once,
// then the terminal is given back. Nothing is sent twice, so what the
// terminal shows is the start of the run, line for line.
TEST_P(blocked_write, signal_sends_only_the_rest)
{
    const signal_case& c = GetParam();
    pty_session& t = start(bubbletrace_path);
    ASSERT_TRUE(answer_both(t, "12", "1"));
    ASSERT_TRUE(blocked_in_write(t.pid()));
    // Sent rather than typed: a typed Ctrl+C also makes the terminal drop
    // the output it holds, which would hide what the program sent.
    kill(t.pid(), c.signal);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, c.signal) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
    EXPECT_TRUE(shows_the_start_of_the_trace(t, 30));
}

INSTANTIATE_TEST_SUITE_P(hardening, blocked_write,
                         ::testing::Values(signal_case{"sigterm", SIGTERM}, signal_case{"sigint", SIGINT}),
                         by_case_name{});

// The signal comes while the program gives the terminal back at its end,
// with much to send (the window drawn again on a huge terminal, as after a
// continue): the terminal still gets its modes back, and the signal still
// ends the program.
TEST_F(blocked_write, signal_while_giving_the_terminal_back)
{
    spawn_options o;
    o.cols = 1000;
    o.rows = 400;
    pty_session& t = start(bubblesort_path, o);
    ASSERT_TRUE(answer_both(t, "5", "2"));
    ASSERT_TRUE(t.wait_for_text("(Descending):"));
    ASSERT_TRUE(t.wait_until([&] { return t.cursor() == position{1, 23}; }));
    // Stopped while it waits for the last Enter, so that the Enter is there
    // when the continue comes: it reads the Enter before it draws anything,
    // and the window drawn again goes out as the terminal is given back.
    kill(t.pid(), SIGSTOP);
    ASSERT_TRUE(eventually(t, [&] { return process_state(t.pid()) == 'T'; }));
    t.type("\r");
    kill(t.pid(), SIGCONT);
    ASSERT_TRUE(blocked_in_write(t.pid()));
    kill(t.pid(), SIGINT);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, SIGINT) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
}

// Learners press Ctrl+C twice. While the terminal does not read, the first
// waits for the write under way, as designed; the second gives up on the
// output: only what ends the sequence the terminal is in the middle of and
// the restore sequence still go, as soon as the terminal takes them, and
// the signal ends the program. A third ends it even if the terminal never
// reads again.

// Whether a signal sent to the process waits to be delivered: two of a kind
// sent before the first is delivered count as one.
bool signal_pending(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        pending |= (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1u;
    }
    return pending;
}

// What the process has written so far, in bytes.
long bytes_written(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// Waits for a state that no output announces, without reading the terminal.
bool without_reading(const std::function<bool()>& done)
{
    const auto give_up = clock::now() + default_deadline;
    for (;;) {
        // Once seen, the state was reached: asked again it may have moved on
        // (the last Ctrl+C's handler raises the signal again to end).
        if (done()) return true;
        if (clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct repeated_case {
    const char* name;
    int signals;
    bool terminal_reads_again;
};

class repeated_signals : public session_test, public ::testing::WithParamInterface<repeated_case> {};

TEST_P(repeated_signals, while_the_terminal_does_not_read_end_the_program)
{
    const repeated_case& c = GetParam();
    pty_session& t = start(bubbletrace_path);
    ASSERT_TRUE(answer_both(t, "12", "1"));
    t.hold_output(true);
    ASSERT_TRUE(blocked_in_write(t.pid()));
    long written = -1;
    for (int i = 0; i < c.signals; ++i) {
        kill(t.pid(), SIGINT);
        ASSERT_TRUE(without_reading([&] { return !signal_pending(t.pid(), SIGINT); }));
        if (i == c.signals - 1) break;
        // Still waiting for the terminal: after the first, for the rest of
        // the write under way; after the second, for what ends the piece it
        // cut and the restore sequence.
        ASSERT_TRUE(without_reading([&] { return current_syscall(t.pid()) == SYS_write; }))
            << "system call " << current_syscall(t.pid()) << ", state " << process_state(t.pid());
        if (i == 0) written = bytes_written(t.pid());
    }
    if (!c.terminal_reads_again) {
        ASSERT_TRUE(without_reading([&] { return process_state(t.pid()) == 'Z'; }))
            << "state " << process_state(t.pid());
        EXPECT_TRUE(same_modes(t.modes_now(), t.modes_before()));
    }
    t.hold_output(false);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, SIGINT) << describe(*e);
    EXPECT_LT(e->stats.cpu, cpu_bound);
    if (!c.terminal_reads_again) return;
    EXPECT_TRUE(terminal_given_back(t));
    // The rest of the output was dropped: after the second signal no more
    // than the end of one sequence and the restore sequence went out.
    ASSERT_GT(written, 0);
    EXPECT_LE(static_cast<long>(t.raw().size()) - written, 64) << "written " << written << ", sent " << t.raw().size();
    // Nothing half-sent shows as text.
    EXPECT_TRUE(shows_the_start_of_the_trace(t, 10));
}

INSTANTIATE_TEST_SUITE_P(hardening, repeated_signals,
                         ::testing::Values(repeated_case{"twice_then_the_terminal_reads", 2, true},
                                           repeated_case{"three_times_and_it_never_reads", 3, false}),
                         by_case_name{});

/*** A signal while answers are awaited from a pipe ***/

// The answers come from a program that is still running: the pipe stays
// open, and a signal is acted on while the program waits on it, not when
// the next answer comes.
using piped_answers = session_test;

TEST_F(piped_answers, signal_while_waiting_ends_at_once)
{
    spawn_options o;
    o.stdin_text = "3\n";
    o.stdin_kept_open = true;
    pty_session& t = start(bubblesort_path, o);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Pilih : "); }));
    ASSERT_TRUE(without_reading([&] { return current_syscall(t.pid()) == SYS_ppoll; }));
    kill(t.pid(), SIGTERM);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, SIGTERM) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
}

// The signal comes just before the wait, while the window drawn again after
// a continue goes out to a terminal that is slow to read it: the wait looks
// at the notes first and does not begin.
TEST_F(piped_answers, signal_just_before_the_wait_ends_at_once)
{
    spawn_options o;
    o.stdin_text = "5\n2\n";
    o.stdin_kept_open = true;
    o.cols = 1000;
    o.rows = 400;
    pty_session& t = start(bubblesort_path, o);
    ASSERT_TRUE(t.wait_for_text("(Descending):"));
    ASSERT_TRUE(without_reading([&] { return current_syscall(t.pid()) == SYS_ppoll; }));
    kill(t.pid(), SIGSTOP);
    ASSERT_TRUE(without_reading([&] { return process_state(t.pid()) == 'T'; }));
    kill(t.pid(), SIGCONT);
    ASSERT_TRUE(blocked_in_write(t.pid()));
    kill(t.pid(), SIGTERM);
    ASSERT_TRUE(without_reading([&] { return !signal_pending(t.pid(), SIGTERM); }));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, SIGTERM) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
}

/*** Aborts ***/

// An abort (the hardened C library's checks, an assertion), a trap or a
// forbidden system call: nothing returns to the main flow, yet the terminal
// is given back, and the signal ends the program.
class aborts : public session_test, public ::testing::WithParamInterface<signal_case> {
protected:
    // No core file of the test's own making.
    pty_session& start_without_core_file(const std::string& program)
    {
        rlimit no_core{0, 0}, before{};
        getrlimit(RLIMIT_CORE, &before);
        setrlimit(RLIMIT_CORE, &no_core);
        pty_session& t = start(program);
        setrlimit(RLIMIT_CORE, &before);
        return t;
    }
};

TEST_P(aborts, give_the_terminal_back_and_end_by_the_signal)
{
    const signal_case& c = GetParam();
    pty_session& t = start_without_core_file(bubbletrace_path);
    ASSERT_TRUE(t.wait_until([&] { return waits_after(t, " Jumlah data : "); }));
    kill(t.pid(), c.signal);
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, c.signal) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
}

// The abort comes while the terminal is being given back at the normal end,
// the encoder's output under way: the give-back is entered again from the
// handler and finishes with the prepared restore sequence alone.
TEST_F(aborts, in_the_middle_of_giving_the_terminal_back_still_give_it_back)
{
    pty_session& t = start_without_core_file(bubblesort_path);
    ASSERT_TRUE(answer_both(t, "5", "2"));
    ASSERT_TRUE(t.wait_for_text("(Descending):"));
    ASSERT_TRUE(t.wait_until([&] { return t.cursor() == position{1, 23}; }));
    // The Enter's echo and the restore sequence are the first output after
    // the last wait: held, they keep the program inside the give-back.
    t.hold_output(true);
    t.type("\r");
    ASSERT_TRUE(blocked_in_write(t.pid()));
    const long written = bytes_written(t.pid());
    kill(t.pid(), SIGABRT);
    ASSERT_TRUE(without_reading([&] { return !signal_pending(t.pid(), SIGABRT); }));
    t.hold_output(false);
    // Not through the encoder, which may be what aborted: the restore
    // sequence alone, which the terminal has room for.
    ASSERT_TRUE(without_reading([&] { return process_state(t.pid()) == 'Z'; }));
    const std::string restore = "\x1b[0m\x1b[?7h";
    EXPECT_EQ(bytes_written(t.pid()) - written, static_cast<long>(restore.size()));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled) << describe(*e);
    EXPECT_EQ(e->signal, SIGABRT) << describe(*e);
    EXPECT_TRUE(terminal_given_back(t));
    EXPECT_TRUE(t.raw().ends_with(restore));
}

INSTANTIATE_TEST_SUITE_P(hardening, aborts,
                         ::testing::Values(signal_case{"sigabrt", SIGABRT}, signal_case{"sigtrap", SIGTRAP},
                                           signal_case{"sigsys", SIGSYS}),
                         by_case_name{});

/*** Faults ***/

#ifdef FAULT_PROGRAM_PATH

class faults : public session_test, public ::testing::WithParamInterface<fault_case> {};

TEST_P(faults, end_with_the_report_and_their_number)
{
    const fault_case& c = GetParam();
    spawn_options o;
    o.args = {c.name};
    pty_session& t = start(fault_program, o);
    ASSERT_TRUE(answer_both(t, "3", "1"));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, c.error) << describe(*e);
    EXPECT_LT(e->stats.cpu, cpu_bound);
    EXPECT_TRUE(terminal_given_back(t));

    // Four lines: headline, the place again, the one back-trace line, and an
    // empty line, after which the cursor stands.
    int row = 1;
    while (row <= t.rows() && t.row_text(row).rfind("Runtime error", 0) != 0) ++row;
    ASSERT_LE(row + 3, t.rows());
    std::string rows;
    for (int r = row; r <= row + 3; ++r) rows += t.row_text(r) + "\n";
    const std::optional<error_report> report = report_at_end(rows);
    ASSERT_TRUE(report.has_value()) << rows;
    EXPECT_EQ(report->number, c.error);
    EXPECT_EQ(t.cursor(), (position{1, row + 4}));
    const std::string& place = report->place;
    const std::string& caller = report->caller;

    // The fault's place is the faulting sort step, the back-trace's the
    // main body that called the frame.
    EXPECT_NE(source_of(fault_program, place).find("fault_program.cpp"), std::string::npos)
        << source_of(fault_program, place);
    EXPECT_NE(source_of(fault_program, caller).find("fault_program.cpp"), std::string::npos)
        << source_of(fault_program, caller);
}

std::vector<fault_case> raised_here()
{
    std::vector<fault_case> cases;
    for (const fault_case& f : fault_table)
        if (f.x86_64) cases.push_back(f);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(hardening, faults, ::testing::ValuesIn(raised_here()), by_case_name{});

#endif

/*** No terminal at all ***/

// Runs the program in a session of its own with no controlling terminal,
// standard input from /dev/null, standard output to a file and standard
// error to a file or, with no file named, to a pipe no one reads.
std::optional<int> run_without_terminal(const std::string& program, const std::string& out, const std::string& err)
{
    int unread[2];
    if (pipe(unread) != 0) return std::nullopt;
    close(unread[0]);
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        setsid();
        int in_fd = open("/dev/null", O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = err.empty() ? unread[1] : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(unread[1]);
    auto deadline = clock::now() + default_deadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        usleep(5000);
    }
    if (!WIFEXITED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(no_terminal, says_so_on_standard_error_and_ends_with_1)
{
    char dir[] = "/tmp/bubble_noterm_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/out";
    std::string err = std::string(dir) + "/err";
    for (const std::string& program : {bubbletrace_path, bubblesort_path}) {
        std::optional<int> code = run_without_terminal(program, out, err);
        ASSERT_TRUE(code.has_value()) << program << " did not end";
        EXPECT_EQ(*code, 1) << program;
        EXPECT_EQ(slurp(err), "No way to get the console handle\r\n") << program;
        EXPECT_EQ(slurp(out), "") << program;

        // Not even that line can be written: run-time error 101, whose
        // report goes to standard output.
        code = run_without_terminal(program, out, "");
        ASSERT_TRUE(code.has_value()) << program << " did not end";
        EXPECT_EQ(*code, 101) << program;
        const std::optional<error_report> report = report_at_end(slurp(out));
        ASSERT_TRUE(report.has_value()) << slurp(out);
        EXPECT_EQ(report->number, 101) << program;
        EXPECT_EQ(report->at, 0u) << slurp(out);
    }
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(dir);
}

} // namespace
} // namespace e2e
