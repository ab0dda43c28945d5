// As started by a double-click or a shortcut: the program is its console's
// only process. The driver keeps its handles to the console, which go on
// working, but leaves it before the program runs, so that it is not counted.
// Each such case runs in a console of its own, since a console once left
// can't be joined this way again.
#include "cases.h"
#include "dialogue.h"

namespace win_e2e {
namespace {

const std::string hold_request = "Tekan Enter untuk menutup jendela ini.";

run start_alone(const wchar_t* program, const start_options& o = {})
{
    start_options suspended = o;
    suspended.suspended = true;
    run r = start(program, suspended);
    expect(FreeConsole() != FALSE, "the driver cannot leave the console");
    ResumeThread(r.process.hThread);
    return r;
}

int row_holding(const screen& s, const std::string& text)
{
    for (int y = 0; y < s.rows_read; ++y)
        if (s.text(y) == text) return y;
    return -1;
}

// The request for Enter stands below what the program left (its report when
// there is one), the cursor behind it, and every key typed has been taken.
screen_state holds_with_request(bool after_report)
{
    return [=](const screen& now) -> std::string {
        int at = row_holding(now, hold_request);
        if (at < 0) return "no request for Enter";
        bool report = false;
        for (int y = 0; y < at; ++y) report = report || now.text(y).find("Runtime error 106 at 0x") != std::string::npos;
        if (report != after_report) return report ? "a report above" : "no report above";
        if (now.cursor.Y != at || now.cursor.X != static_cast<SHORT>(hold_request.size()))
            return "the cursor is not behind the request";
        return "";
    };
}

// The window is still there a while later: the program waits for Enter.
void expect_held(const run& r)
{
    if (WaitForSingleObject(r.process.hProcess, 3000) == WAIT_TIMEOUT) return;
    DWORD code = 0;
    GetExitCodeProcess(r.process.hProcess, &code);
    fail("the window closed without Enter, exit code " + std::to_string(code));
}

// The answers typed before the program starts (as when a learner types on
// while the window opens); a wrong one ends the run with a report, and the
// window stays with it until Enter, whether the answers come from the
// console or from a pipe.
void alone_wrong_answer_holds_the_window(bool answers_piped)
{
    start_options o;
    if (answers_piped) {
        o.stdin_text = "x\r\n";
    } else {
        type_text("x");
    }
    run r = start_alone(bubblesort, o);
    wait_for(holds_with_request(true), 40, &r);
    expect_held(r);
    type({enter});
    finish(r);
    expect(r.exit_code == 106, "exit code " + std::to_string(r.exit_code));
}

// A normal end closes the window at once: the learner pressed Enter to end.
void alone_normal_end_closes_at_once()
{
    type(text_keys("5") + std::vector<key>{enter} + text_keys("2") + std::vector<key>{enter, enter});
    run r = start_alone(bubblesort);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(row_holding(read_screen(40), hold_request) < 0, "a request for Enter after a normal end");
}

// Ctrl+C ends the dialogue and the window stays; a second Ctrl+C closes it.
// Pressed without its release: Wine raises the console's Ctrl+C for the
// release record too, where Windows raises it once a press.
void alone_ctrl_c_holds_and_a_second_closes()
{
    run r = start_alone(bubbletrace);
    reach_count_prompt(r);
    type_text("4", false);
    wait_for(shows(3, {count_prompt + "4"}, 16, 3), 4, &r);
    press(ctrl_c);
    wait_for(holds_with_request(false), 40, &r);
    expect(read_screen(4).text(3) == count_prompt + "4", "the screen lost the answer");
    expect_held(r);
    press(ctrl_c);
    finish(r);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
}

// Alone in a console nobody sees, as an editor runs a program for its
// output pane: it says how to run it and ends at once, holding nothing.
void alone_unseen_holds_nothing()
{
    start_options o;
    o.stdin_text = "x\r\n";
    o.stdout_to_pipe = true;
    o.output_captured = true;
    run r = start_alone(bubblesort, o);
    finish(r);
    expect(r.exit_code == 1, "exit code " + std::to_string(r.exit_code));
    expect(r.err == unseen_console_says + "\r\n", "standard error got " + quoted(r.err));
    expect(row_holding(read_screen(40), hold_request) < 0, "a request for Enter");
}

} // namespace

std::vector<named_case> alone_cases()
{
    return {{"alone_wrong_answer_typed_ahead_holds_the_window", [] { alone_wrong_answer_holds_the_window(false); }},
            {"alone_wrong_answer_piped_holds_the_window", [] { alone_wrong_answer_holds_the_window(true); }},
            {"alone_normal_end_closes_at_once", alone_normal_end_closes_at_once},
            {"alone_ctrl_c_holds_and_a_second_closes", alone_ctrl_c_holds_and_a_second_closes},
            {"alone_unseen_holds_nothing", alone_unseen_holds_nothing}};
}

} // namespace win_e2e
