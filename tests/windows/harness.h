// The Windows programs as a user sees them, under Wine with no terminal and
// no display: a console of the harness's own, each program started in it,
// exact key records typed into it, and the console read back cell by cell,
// characters and colours. Every wait is for a state of the screen or of the
// program, with a deadline a loaded machine does not reach.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win_e2e {

constexpr SHORT cols = 80;
constexpr SHORT rows = 2000;
constexpr WORD normal = 112;     // black on light grey
constexpr WORD highlight = 7;    // light grey on black
constexpr WORD console_own = 7;  // the colours the harness leaves the console in
constexpr DWORD deadline_ms = 60000;
constexpr DWORD ctrl_c_exit = 0xC000013A;

/*** Failing with a reason ***/

struct failure {
    std::string why;
};

[[noreturn]] void fail(const std::string& why);
void expect(bool ok, const std::string& why);
std::string quoted(const std::string& s);

/*** A console of its own ***/

// Started without a console (as under Wine with no terminal), the process
// runs itself again with `arguments` and a last "--in-console", as a child
// created without a window, which gets a fresh headless console; returns
// that run's exit code.
int run_in_own_console(const std::vector<std::wstring>& arguments);
// Whether this run is that child.
bool in_own_console(int argc, wchar_t** argv);
// Opens the console for the harness, which stays out of the way of the
// programs' Ctrl+C, and notes its modes; false when there is none. The
// programs are started from `program_dir`.
bool open_console(const std::wstring& program_dir);

HANDLE console_input();
HANDLE console_output();
DWORD input_mode();
DWORD output_mode();
// The modes the console had when the harness opened it.
DWORD default_input_mode();
DWORD default_output_mode();

// The console's buffer becomes width × height, its window the top 25 rows
// of it.
void size_console(SHORT width, SHORT height);
// cols × rows, blank in the console's own colours, the cursor home, no
// input waiting, the modes as they were: as a case expects to find it.
void clear_console();

/*** The console's screen ***/

struct screen {
    std::vector<CHAR_INFO> cells;  // rows_read rows of width cells
    int rows_read = 0;
    int width = cols;
    COORD cursor{};

    const CHAR_INFO& at(int col, int row) const;
    // A row as UTF-8, trailing blanks dropped.
    std::string text(int row) const;
};

// The top `count` rows and the cursor.
screen read_screen(int count);

/*** Keys ***/

struct key {
    WORD vk;
    WORD scan;
    WCHAR ch;
    DWORD state = 0;
    WORD repeat = 1;
};

inline const key enter{VK_RETURN, 0x1C, 13};
inline const key backspace{VK_BACK, 0x0E, 8};
inline const key esc{VK_ESCAPE, 0x01, 27};
inline const key home{VK_HOME, 0x47, 0, ENHANCED_KEY};
inline const key end{VK_END, 0x4F, 0, ENHANCED_KEY};
inline const key left{VK_LEFT, 0x4B, 0, ENHANCED_KEY};
inline const key right{VK_RIGHT, 0x4D, 0, ENHANCED_KEY};
inline const key up{VK_UP, 0x48, 0, ENHANCED_KEY};
inline const key del{VK_DELETE, 0x53, 0, ENHANCED_KEY};
inline const key f1{VK_F1, 0x3B, 0};
inline const key ctrl_left{VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED};
inline const key ctrl_c{'C', 0x2E, 3, LEFT_CTRL_PRESSED};
inline const key shift_alone{VK_SHIFT, 0x2A, 0, SHIFT_PRESSED};

// The key that types an ASCII character.
key char_key(char c);
std::vector<key> text_keys(const std::string& text);
std::vector<key> operator+(std::vector<key> a, const std::vector<key>& b);
// A character the keyboard has no key of its own for.
key unicode_key(wchar_t c, DWORD state = 0);
key repeated(key k, WORD count);

// Each key pressed and released, as a keyboard sends it.
void type(const std::vector<key>& keys);
void type_text(const std::string& text, bool then_enter = true);
// A key pressed and not released.
void press(const key& k);
// Every key typed has been taken: no key press is left in the console's
// input (releases may stay; the programs skip them on their next read).
bool keys_taken();

/*** Programs ***/

struct run {
    PROCESS_INFORMATION process{};
    HANDLE out_pipe = nullptr;  // standard output, when redirected
    HANDLE err_pipe = nullptr;  // standard error, unless it is the console
    HANDLE in_pipe = nullptr;  // standard input's writing end, when kept open
    std::string out;
    std::string err;
    DWORD exit_code = STILL_ACTIVE;
};

struct start_options {
    // Standard output to a pipe of the harness; standard error then stays on
    // the console, as when a user redirects output alone.
    bool stdout_to_pipe = false;
    // That pipe named so (as an emulated terminal names its own), not
    // anonymous.
    std::wstring stdout_pipe_name;
    // Standard error to a pipe with output, as an editor's output pane takes
    // both.
    bool output_captured = false;
    std::optional<std::string> stdin_text;  // standard input from a pipe with these bytes
    bool no_console = false;
    std::wstring arguments;  // after the program's name on its command line
    bool suspended = false;  // started, but not run until resumed
    bool stdin_kept_open = false;  // the pipe's writing end stays with the harness
};

// One of the programs in the program folder, in the console.
run start(const std::wstring& program, const start_options& o = {});
// Waits for the program's end and collects what it wrote to the pipes.
void finish(run& r);
bool running(const run& r);
// The program a case started and has not seen end is ended, so that it
// takes no key of the next case.
void end_live_program();

/*** Waiting for a state ***/

using screen_state = std::function<std::string(const screen&)>;  // "" when the state is reached

// Until every key typed has been taken and the screen shows the state; then
// the screen as it is. The check's last complaint is the failure.
screen wait_for(const screen_state& state, int rows_needed, const run* r = nullptr);
// The screen shows the state now.
void expect_shows(const screen& s, const screen_state& state);

// Rows from `first` hold `lines`, and the cursor stands at (col, row),
// 0-based.
screen_state shows(int first, const std::vector<std::string>& lines, int col, int row);

} // namespace win_e2e
