// The ways a run ends and the ways people run the programs: a wrong answer
// with output redirected and not, answers from a pipe and from files as
// editors save them, type-ahead left for the shell, Ctrl+C, no console or
// one nobody sees, and faults.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cases.h"
#include "dialogue.h"
#include "tests/support/faults.h"
#include "tests/support/saved_answers.h"

namespace win_e2e {
namespace {

void wrong_answer_report_to_redirected_output()
{
    start_options o;
    o.stdout_to_pipe = true;
    run r = start(bubblesort, o);
    reach_count_prompt(r);
    type_text("12abc");
    finish(r);
    expect(r.exit_code == 106, "exit code " + std::to_string(r.exit_code));
    std::string bad = check_report(r.out, 106);
    expect(bad.empty(), bad);
    // The dialogue stayed on the console; the answer's Enter left the cursor
    // below it, where nothing else was written.
    expect_shows(read_screen(6), shows(0, {"", "", "", count_prompt + "12abc", ""}, 0, 4));
    expect(input_mode() == default_input_mode(), "the console's input mode was not given back");
    // For the address check outside: where the report's place is.
    std::printf("report-place %s\n", r.out.substr(std::strlen("Runtime error 106 at 0x"), 8).c_str());
}

void wrong_answer_report_on_the_console()
{
    run r = start(bubblesort);
    reach_count_prompt(r);
    type_text("x");
    finish(r);
    expect(r.exit_code == 106, "exit code " + std::to_string(r.exit_code));
    screen s = read_screen(10);
    // At the cursor the program left, in the console's own colours.
    expect(s.text(4).rfind("Runtime error 106 at 0x", 0) == 0, "row 5 is " + quoted(s.text(4)));
    expect(s.text(5).rfind("  0x", 0) == 0 && s.text(6).rfind("  0x", 0) == 0 && s.text(7).empty(),
           "report rows " + quoted(s.text(5)) + " " + quoted(s.text(6)));
    expect(s.at(0, 4).Attributes == console_own, "the report is not in the console's own colours");
    expect(s.cursor.X == 0 && s.cursor.Y == 8, "cursor not below the report");
}

// Read as lines, not typed: nothing is echoed behind the prompts, and no
// Enter moves on to the next row before the empty line that follows each
// answer.
ref::lines piped_dialogue(int n)
{
    ref::lines want = ref::dialogue(false, "", n, "", false);
    for (const char* p : {" Jumlah data :", " Pilih :"}) {
        auto at = std::find(want.begin(), want.end(), p);
        expect(at != want.end(), "no prompt in the reference");
        want.erase(at + 1);
    }
    return want;
}

// The run ended normally, writing nothing to its output, and the console
// shows `want` with the cursor below it.
void expect_piped_run(run& r, const ref::lines& want)
{
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(r.out.empty(), "standard output got " + quoted(r.out));
    expect_shows(read_screen(static_cast<int>(want.size()) + 1), shows(0, want, 0, static_cast<int>(want.size())));
}

void answers_from_a_pipe()
{
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = "5\r\n2\r\n\r\n";
    run r = start(bubblesort, o);
    expect_piped_run(r, piped_dialogue(5));
}

// A program waits for answers from a pipe that stays open, as when they
// come from a program still running.
run start_waiting_on_a_pipe()
{
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = "";
    o.stdin_kept_open = true;
    run r = start(bubblesort, o);
    reach_count_prompt(r);
    return r;
}

// The buffer narrowed while the program waits for an answer from a pipe,
// which brings no resize record: what follows wraps at the new width.
void piped_answers_follow_a_narrower_buffer()
{
    constexpr SHORT narrow = 30;
    run r = start_waiting_on_a_pipe();
    size_console(narrow, rows);
    const char answers[] = "3\r\n2\r\n\r\n";
    DWORD n = 0;
    WriteFile(r.in_pipe, answers, sizeof answers - 1, &n, nullptr);
    CloseHandle(r.in_pipe);
    expect_piped_run(r, ref::wrapped(piped_dialogue(3), narrow));
}

// Everything typed at once: the answers, the last Enter and a command for
// the shell. The program takes its keys one record at a time and leaves the
// command in the console.
void type_ahead_stays_for_the_shell()
{
    run r = start(bubblesort);
    reach_count_prompt(r);
    type(text_keys("5") + std::vector<key>{enter} + text_keys("2") + std::vector<key>{enter, enter} + text_keys("dir"));
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    INPUT_RECORD left_over[64];
    DWORD n = 0;
    PeekConsoleInputW(console_input(), left_over, 64, &n);
    std::string typed;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD& k = left_over[i].Event.KeyEvent;
        if (left_over[i].EventType == KEY_EVENT && k.bKeyDown) typed += static_cast<char>(k.uChar.UnicodeChar);
    }
    expect(typed == "dir", "left in the console: " + quoted(typed));
}

void ctrl_c_ends_the_program(bool as_key)
{
    run r = start(bubbletrace);
    reach_count_prompt(r);
    type_text("4", false);
    wait_for(shows(3, {count_prompt + "4"}, 16, 3), 4, &r);
    if (as_key) {
        type({ctrl_c});
    } else {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    finish(r);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode(), "the console's input mode was not given back");
    expect(r.out.empty() && r.err.empty(), "it wrote " + quoted(r.out + r.err));
    // The screen keeps what was drawn.
    expect(read_screen(4).text(3) == count_prompt + "4", "the screen lost the answer");
}

// Ctrl+C while the program waits for an answer from a pipe, which nothing
// wakes: it ends as by Ctrl+C all the same, the console's modes given back.
void ctrl_c_while_reading_a_pipe()
{
    run r = start_waiting_on_a_pipe();
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    finish(r);
    CloseHandle(r.in_pipe);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode() && output_mode() == default_output_mode(),
           "the console's modes were not given back");
}

// Answers from a file as an editor saves it: a byte-order mark at the very
// start says what they are; anything else that makes no number is still an
// error.
void saved_answers_piped(const saved_answers::saved_case& c)
{
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = c.bytes;
    run r = start(bubblesort, o);
    if (c.code == 0) {
        expect_piped_run(r, piped_dialogue(5));
        return;
    }
    finish(r);
    expect(r.exit_code == static_cast<DWORD>(c.code), "exit code " + std::to_string(r.exit_code));
    const std::string bad = check_report(r.out, c.code);
    expect(bad.empty(), bad);
}

const std::string answers = "5\r\n2\r\n\r\n";

// Where nobody sees the console, the program says how to run it and ends,
// drawing nothing: an editor's output pane, which takes both outputs, and an
// emulated terminal's pipes.
void unseen_console(const start_options& o)
{
    run r = start(bubblesort, o);
    finish(r);
    expect(r.exit_code == 1, "exit code " + std::to_string(r.exit_code));
    expect(r.err == unseen_console_says + "\r\n", "standard error got " + quoted(r.err));
    expect(r.out.empty(), "standard output got " + quoted(r.out));
    expect_shows(read_screen(2), shows(0, {"", ""}, 0, 0));
}

start_options outputs_taken()
{
    start_options o;
    o.stdin_text = answers;
    o.stdout_to_pipe = true;
    o.output_captured = true;
    return o;
}

start_options output_to_an_emulated_terminal()
{
    start_options o;
    o.stdout_pipe_name = L"msys-1888ae32e00d56aa-pty0-to-master-nat";
    return o;
}

void no_console()
{
    start_options o;
    o.stdout_to_pipe = true;
    o.no_console = true;
    run r = start(bubblesort, o);
    finish(r);
    expect(r.exit_code == 1, "exit code " + std::to_string(r.exit_code));
    expect(r.err == "No way to get the console handle\r\n", "standard error got " + quoted(r.err));
}

// The sort step raises the fault: the real frame and dialogue around it.
void fault(const fault_case& c)
{
    start_options o;
    o.stdout_to_pipe = true;
    o.arguments = std::wstring(c.name, c.name + std::strlen(c.name));
    run r = start(L"fault_program.exe", o);
    // The fault comes in the sort step, after both answers.
    reach_count_prompt(r);
    type_text("3");
    reach_direction_prompt(r);
    type_text("1");
    finish(r);
    expect(r.exit_code == static_cast<DWORD>(c.error), "exit code " + std::to_string(r.exit_code));
    std::string bad = check_report(r.out, c.error);
    expect(bad.empty(), bad);
    expect(input_mode() == default_input_mode(), "the console's input mode was not given back");
}

// Wine takes the escape mode and prints the probe: where it would wrap into
// the next row or, on the buffer's last row, scroll the whole buffer up,
// the console is left as it was, every row in its place and the cursor
// where it stood.
void probe_leaves_no_trace(SHORT cursor_row)
{
    constexpr SHORT height = 30;
    size_console(cols, height);
    std::vector<std::string> marked;
    for (SHORT row = 0; row < height; ++row) {
        const std::string mark = "baris " + std::to_string(row + 1);
        const std::string text = mark + std::string(cols - 2 * mark.size(), ' ') + mark;
        const std::wstring wide(text.begin(), text.end());
        DWORD done = 0;
        WriteConsoleOutputCharacterW(console_output(), wide.c_str(), cols, COORD{0, row}, &done);
        marked.push_back(text);
    }
    const COORD cursor{cols - 2, cursor_row};
    SetConsoleCursorPosition(console_output(), cursor);
    run r = start(L"probe_program.exe");
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code) + ": the classic way was not chosen");
    const screen s = read_screen(height);
    for (SHORT row = 0; row < height; ++row)
        expect(s.text(row) == marked[static_cast<std::size_t>(row)],
               "row " + std::to_string(row + 1) + " shows " + quoted(s.text(row)));
    expect(s.cursor.X == cursor.X && s.cursor.Y == cursor.Y,
           "the cursor stands at column " + std::to_string(s.cursor.X + 1) + ", row " + std::to_string(s.cursor.Y + 1));
    expect(output_mode() == default_output_mode(), "the console's output mode was not given back");
}

} // namespace

std::vector<named_case> ways_out_cases()
{
    std::vector<named_case> cases = {
        {"wrong_answer_report_on_the_console", wrong_answer_report_on_the_console},
        {"answers_from_a_pipe", answers_from_a_pipe},
        {"piped_answers_follow_a_narrower_buffer", piped_answers_follow_a_narrower_buffer},
        {"type_ahead_stays_for_the_shell", type_ahead_stays_for_the_shell},
        {"ctrl_c_as_a_key", [] { ctrl_c_ends_the_program(true); }},
        {"ctrl_c_as_an_event", [] { ctrl_c_ends_the_program(false); }},
        {"ctrl_c_while_reading_a_pipe", ctrl_c_while_reading_a_pipe},
        {"no_console", no_console},
        {"unseen_console_outputs_taken", [] { unseen_console(outputs_taken()); }},
        {"unseen_console_emulated_terminal", [] { unseen_console(output_to_an_emulated_terminal()); }},
        {"probe_at_the_right_edge_leaves_no_trace", [] { probe_leaves_no_trace(10); }},
        {"probe_at_the_end_of_the_buffer_leaves_no_trace", [] { probe_leaves_no_trace(29); }},
    };
    // Five values, descending.
    for (saved_answers::saved_case& c : saved_answers::cases(answers))
        cases.push_back({std::string("saved_answers_") + c.name, [c = std::move(c)] { saved_answers_piped(c); }});
    return cases;
}

std::vector<named_case> report_place_cases()
{
    return {{"wrong_answer_report_to_redirected_output", wrong_answer_report_to_redirected_output}};
}

// The Linux program's faults: the same x86-64 instructions raise them.
std::vector<named_case> fault_cases()
{
    std::vector<named_case> cases;
    for (const fault_case& c : fault_table)
        if (c.x86_64) cases.push_back({std::string("fault_") + c.name, [c] { fault(c); }});
    return cases;
}

} // namespace win_e2e
