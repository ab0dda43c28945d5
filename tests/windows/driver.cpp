// The Windows programs as a user sees them, under Wine with no terminal and
// no display: the driver gives itself a console of its own, starts each
// program in it, types exact key records and reads the console back, cell by
// cell, characters and colours.
//
//   driver.exe PROGRAM_DIR GROUP
//
// GROUP names a table of cases below; each case prints one line, "ok NAME"
// or "FAILED NAME: why", and the driver ends with 1 when any failed. Every
// wait is for a state of the screen or of the program, with a deadline a
// loaded machine does not reach.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/dialogue_reference.h"
#include "tests/e2e/quiz_reference.h"
#include "tests/support/faults.h"

namespace {

namespace ref = e2e::reference;

constexpr SHORT cols = 80;
constexpr SHORT rows = 2000;
constexpr WORD normal = 112;     // black on light grey
constexpr WORD highlight = 7;    // light grey on black
constexpr WORD console_own = 7;  // the colours the driver leaves the console in
constexpr DWORD deadline_ms = 60000;
constexpr DWORD ctrl_c_exit = 0xC000013A;

HANDLE con_in = nullptr;
HANDLE con_out = nullptr;
DWORD default_input_mode = 0;
DWORD default_output_mode = 0;
std::wstring program_dir;
// The program a case started and has not seen end: ended after a failed
// case, so that it takes no key of the next.
HANDLE live_process = nullptr;

/*** Failing with a reason ***/

struct failure {
    std::string why;
};

[[noreturn]] void fail(const std::string& why) { throw failure{why}; }

void expect(bool ok, const std::string& why)
{
    if (!ok) fail(why);
}

/*** The console's screen ***/

struct screen {
    std::vector<CHAR_INFO> cells;  // rows_read rows of width cells
    int rows_read = 0;
    int width = cols;
    COORD cursor{};

    const CHAR_INFO& at(int col, int row) const { return cells[static_cast<std::size_t>(row * width + col)]; }

    // A row as UTF-8, trailing blanks dropped.
    std::string text(int row) const
    {
        std::string s;
        for (int c = 0; c < width; ++c) {
            unsigned cp = at(c, row).Char.UnicodeChar;
            if (cp < 0x80) {
                s += static_cast<char>(cp);
            } else if (cp < 0x800) {
                s += static_cast<char>(0xC0 | (cp >> 6));
                s += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                s += static_cast<char>(0xE0 | (cp >> 12));
                s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                s += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return ref::rtrim(s);
    }
};

// The top `count` rows and the cursor; in chunks, as the console hands
// out at most about 64 KiB at a time.
screen read_screen(int count)
{
    screen s;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(con_out, &info);
    s.cursor = info.dwCursorPosition;
    s.width = info.dwSize.X;
    const SHORT w = info.dwSize.X;
    s.rows_read = count;
    s.cells.resize(static_cast<std::size_t>(count * w));
    for (int top = 0; top < count; top += 100) {
        SHORT n = static_cast<SHORT>(std::min(100, count - top));
        SMALL_RECT r{0, static_cast<SHORT>(top), static_cast<SHORT>(w - 1), static_cast<SHORT>(top + n - 1)};
        ReadConsoleOutputW(con_out, &s.cells[static_cast<std::size_t>(top * w)], COORD{w, n}, COORD{0, 0}, &r);
    }
    return s;
}

// The console's buffer becomes cols × rows, its window the top 25 rows of it
// (the window must fit in the buffer at every step).
void size_console(SHORT width, SHORT height)
{
    SMALL_RECT small{0, 0, static_cast<SHORT>(std::min<SHORT>(width, cols) - 1), 24};
    SetConsoleWindowInfo(con_out, TRUE, &small);
    SetConsoleScreenBufferSize(con_out, COORD{width, height});
    SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), 24};
    SetConsoleWindowInfo(con_out, TRUE, &window);
}

void clear_console()
{
    size_console(cols, rows);
    DWORD done = 0;
    FillConsoleOutputCharacterW(con_out, L' ', static_cast<DWORD>(cols) * rows, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(con_out, console_own, static_cast<DWORD>(cols) * rows, COORD{0, 0}, &done);
    SetConsoleTextAttribute(con_out, console_own);
    SetConsoleCursorPosition(con_out, COORD{0, 0});
    FlushConsoleInputBuffer(con_in);
    SetConsoleMode(con_in, default_input_mode);
    SetConsoleMode(con_out, default_output_mode);
}

/*** Keys ***/

struct key {
    WORD vk;
    WORD scan;
    WCHAR ch;
    DWORD state = 0;
    WORD repeat = 1;
};

const key enter{VK_RETURN, 0x1C, 13};
const key backspace{VK_BACK, 0x0E, 8};
const key esc{VK_ESCAPE, 0x01, 27};
const key home{VK_HOME, 0x47, 0, ENHANCED_KEY};
const key end{VK_END, 0x4F, 0, ENHANCED_KEY};
const key left{VK_LEFT, 0x4B, 0, ENHANCED_KEY};
const key right{VK_RIGHT, 0x4D, 0, ENHANCED_KEY};
const key up{VK_UP, 0x48, 0, ENHANCED_KEY};
const key del{VK_DELETE, 0x53, 0, ENHANCED_KEY};
const key f1{VK_F1, 0x3B, 0};
const key ctrl_left{VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED};
const key ctrl_c{'C', 0x2E, 3, LEFT_CTRL_PRESSED};
const key shift_alone{VK_SHIFT, 0x2A, 0, SHIFT_PRESSED};

key char_key(char c)
{
    key k{0, 0, static_cast<WCHAR>(static_cast<unsigned char>(c))};
    if (c >= 'a' && c <= 'z') k.vk = static_cast<WORD>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') k.vk = static_cast<WORD>(c);
    if (c >= 'A' && c <= 'Z') k.state = SHIFT_PRESSED;
    return k;
}

INPUT_RECORD record(const key& k, bool down)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = k.repeat;
    r.Event.KeyEvent.wVirtualKeyCode = k.vk;
    r.Event.KeyEvent.wVirtualScanCode = k.scan;
    r.Event.KeyEvent.uChar.UnicodeChar = k.ch;
    r.Event.KeyEvent.dwControlKeyState = k.state;
    return r;
}

// Each key pressed and released, as a keyboard sends it.
void type(const std::vector<key>& keys)
{
    std::vector<INPUT_RECORD> records;
    for (const key& k : keys) {
        records.push_back(record(k, true));
        records.push_back(record(k, false));
    }
    DWORD written = 0;
    WriteConsoleInputW(con_in, records.data(), static_cast<DWORD>(records.size()), &written);
    expect(written == records.size(), "the console took only some key records");
}

void type_text(const std::string& text, bool then_enter = true)
{
    std::vector<key> keys;
    for (char c : text) keys.push_back(char_key(c));
    if (then_enter) keys.push_back(enter);
    type(keys);
}

// Every key typed has been taken: no key press is left in the console's
// input (releases may stay; the programs skip them on their next read).
bool keys_taken()
{
    INPUT_RECORD waiting[256];
    DWORD n = 0;
    if (!PeekConsoleInputW(con_in, waiting, 256, &n)) return false;
    for (DWORD i = 0; i < n; ++i)
        if (waiting[i].EventType == KEY_EVENT && waiting[i].Event.KeyEvent.bKeyDown) return false;
    return true;
}

/*** Programs ***/

struct run {
    PROCESS_INFORMATION process{};
    HANDLE out_pipe = nullptr;  // standard output, when redirected
    HANDLE err_pipe = nullptr;
    HANDLE in_pipe = nullptr;  // standard input's writing end, when kept open
    std::string out;
    std::string err;
    DWORD exit_code = STILL_ACTIVE;
};

struct start_options {
    bool stdout_to_pipe = false;
    const char* stdin_text = nullptr;  // standard input from a pipe with this text
    bool no_console = false;
    std::wstring arguments;  // after the program's name on its command line
    std::wstring path;       // a program other than one of program_dir's
    bool suspended = false;  // started, but not run until resumed
    bool stdin_kept_open = false;  // the pipe's writing end stays with the driver
};

HANDLE inheritable(HANDLE h)
{
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

void make_pipe(HANDLE& read_end, HANDLE& write_end)
{
    CreatePipe(&read_end, &write_end, nullptr, 1 << 16);
    inheritable(write_end);
}

run start(const std::wstring& program, const start_options& o = {})
{
    run r;
    HANDLE out_write = nullptr;
    HANDLE err_write = nullptr;
    HANDLE in_read = nullptr;
    make_pipe(r.err_pipe, err_write);
    if (o.stdout_to_pipe) make_pipe(r.out_pipe, out_write);
    if (o.stdin_text) {
        HANDLE in_write = nullptr;
        CreatePipe(&in_read, &in_write, nullptr, 1 << 16);
        inheritable(in_read);
        DWORD n = 0;
        WriteFile(in_write, o.stdin_text, static_cast<DWORD>(std::strlen(o.stdin_text)), &n, nullptr);
        if (o.stdin_kept_open) {
            r.in_pipe = in_write;
        } else {
            CloseHandle(in_write);
        }
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = o.stdin_text ? in_read : (o.no_console ? nullptr : con_in);
    si.hStdOutput = o.stdout_to_pipe ? out_write : (o.no_console ? nullptr : con_out);
    si.hStdError = err_write;
    std::wstring path = o.path.empty() ? program_dir + L"\\" + program : o.path;
    std::wstring command = L"\"" + path + L"\"";
    if (!o.arguments.empty()) command += L" " + o.arguments;
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    DWORD flags = (o.no_console ? DETACHED_PROCESS : 0) | (o.suspended ? CREATE_SUSPENDED : 0);
    BOOL ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si,
                             &r.process);
    CloseHandle(err_write);
    if (out_write) CloseHandle(out_write);
    if (in_read) CloseHandle(in_read);
    expect(ok, "cannot start the program");
    live_process = r.process.hProcess;
    return r;
}

std::string drain(HANDLE pipe)
{
    std::string s;
    if (!pipe) return s;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
    CloseHandle(pipe);
    return s;
}

// Waits for the program's end and collects what it wrote to the pipes.
void finish(run& r)
{
    DWORD waited = WaitForSingleObject(r.process.hProcess, deadline_ms);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(r.process.hProcess, 1);
        WaitForSingleObject(r.process.hProcess, deadline_ms);
    }
    GetExitCodeProcess(r.process.hProcess, &r.exit_code);
    live_process = nullptr;
    CloseHandle(r.process.hProcess);
    CloseHandle(r.process.hThread);
    r.out = drain(r.out_pipe);
    r.err = drain(r.err_pipe);
    r.out_pipe = r.err_pipe = nullptr;
    expect(waited == WAIT_OBJECT_0, "the program did not end");
}

bool running(const run& r) { return WaitForSingleObject(r.process.hProcess, 0) == WAIT_TIMEOUT; }

/*** Waiting for a state ***/

using screen_state = std::function<std::string(const screen&)>;  // "" when the state is reached

// Until every key typed has been taken and the screen shows the state; then
// the screen as it is. The check's last complaint is the failure.
screen wait_for(const screen_state& state, int rows_needed, const run* r = nullptr)
{
    DWORD start = GetTickCount();
    std::string why = "nothing read";
    for (;;) {
        screen s = read_screen(rows_needed);
        if (keys_taken()) {
            why = state(s);
            if (why.empty()) return s;
        } else {
            why = "keys not taken";
        }
        if (r && !running(*r)) {
            // One last look: the program may have drawn its last before it ended.
            screen last = read_screen(rows_needed);
            why = state(last);
            if (why.empty()) return last;
            fail("the program ended: " + why);
        }
        if (GetTickCount() - start > deadline_ms) fail("never reached: " + why);
        Sleep(10);
    }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Rows from `first` hold `lines` in the programs' colours, and the cursor
// stands at (col, row), 0-based.
screen_state shows(int first, const ref::lines& lines, int col, int row)
{
    return [=](const screen& s) -> std::string {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            int y = first + static_cast<int>(i);
            if (s.text(y) != lines[i])
                return "row " + std::to_string(y + 1) + " is " + quoted(s.text(y)) + ", not " + quoted(lines[i]);
        }
        if (s.cursor.X != col || s.cursor.Y != row)
            return "cursor at column " + std::to_string(s.cursor.X + 1) + ", row " + std::to_string(s.cursor.Y + 1) +
                   ", not " + std::to_string(col + 1) + ", " + std::to_string(row + 1);
        return "";
    };
}

// The colours of every cell of the top rows: the programs' normal colours,
// the compared cells of the trace's step tables highlighted.
std::string colours_of_run(const screen& s, const ref::lines& lines)
{
    std::vector<std::vector<bool>> lit(lines.size(), std::vector<bool>(cols, false));
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string head = "    == Perulangan ke k = ";
        if (lines[j].rfind(head, 0) != 0) continue;
        int k = std::stoi(lines[j].substr(head.size()));
        // Heading, comparison, verdict, blank, border: then the values rows
        // of the two step tables, with the marker between them.
        for (std::size_t values : {j + 5, j + 9})
            for (int x : {k - 1, k})
                for (int col = 5 * x + 7; col <= 5 * x + 10; ++col) lit[values][static_cast<std::size_t>(col - 1)] = true;
    }
    for (int y = 0; y < s.rows_read; ++y) {
        for (int x = 0; x < cols; ++x) {
            bool want_lit = static_cast<std::size_t>(y) < lines.size() && lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            WORD want = want_lit ? highlight : normal;
            WORD got = s.at(x, y).Attributes & 0xFF;
            if (got != want)
                return "colours " + std::to_string(got) + " at column " + std::to_string(x + 1) + ", row " +
                       std::to_string(y + 1) + ", not " + std::to_string(want);
        }
    }
    for (int y = static_cast<int>(lines.size()); y < s.rows_read; ++y)
        if (!s.text(y).empty()) return "row " + std::to_string(y + 1) + " is not blank";
    return "";
}

DWORD input_mode()
{
    DWORD mode = 0;
    GetConsoleMode(con_in, &mode);
    return mode;
}

/*** The dialogue ***/

struct dialogue_case {
    const char* name;
    const wchar_t* program;
    const char* count;
    int n;  // as the program takes it
    const char* direction;
    bool ascending;
};

const wchar_t* const bubblesort = L"bubblesort.exe";
const wchar_t* const bubbletrace = L"bubbletrace.exe";

// The count prompt, behind three empty rows of the cleared screen.
void reach_count_prompt(const run& r)
{
    wait_for(shows(0, {"", "", "", " Jumlah data :"}, 15, 3), 4, &r);
}

// The whole dialogue, cell for cell; the program waits for the last Enter.
screen answer_both(const run& r, const dialogue_case& c)
{
    reach_count_prompt(r);
    type_text(c.count);
    std::vector<int> d = ref::first_values(c.n);
    ref::lines upto = ref::count_part(c.count);
    ref::append(upto, ref::direction_part(d, ""));
    upto = ref::wrapped(upto, cols);
    wait_for(shows(0, upto, 9, static_cast<int>(upto.size()) - 1), static_cast<int>(upto.size()), &r);
    type_text(c.direction);
    const ref::lines all = ref::dialogue(c.program == bubbletrace, c.count, c.n, c.direction, c.ascending);
    screen s = wait_for(shows(0, all, 0, static_cast<int>(all.size())), static_cast<int>(all.size()), &r);
    s = read_screen(rows);
    std::string colours = colours_of_run(s, all);
    expect(colours.empty(), colours);
    return s;
}

DWORD output_mode()
{
    DWORD mode = 0;
    GetConsoleMode(con_out, &mode);
    return mode;
}

void dialogue(const dialogue_case& c)
{
    run r = start(c.program);
    answer_both(r, c);
    expect(input_mode() != default_input_mode, "the console's input mode is not the program's");
    // Wine takes the escape mode but prints the sequences: the program
    // proved it and draws with the classic functions.
    expect((output_mode() & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0, "the program draws with escape sequences");
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode, "the console's input mode was not given back");
    expect(output_mode() == default_output_mode, "the console's output mode was not given back");
}

const dialogue_case dialogue_cases[] = {
    {"worked_example", bubblesort, "5", 5, "2", false},
    {"count_0", bubblesort, "0", 0, "1", true},
    {"count_13_any_direction_but_1", bubblesort, "13", 12, "7", false},
    {"trace_count_3_ascending", bubbletrace, "3", 3, "1", true},
    {"trace_count_3_descending", bubbletrace, "3", 3, "2", false},
    {"trace_count_5_ascending", bubbletrace, "5", 5, "1", true},
    {"trace_count_12_ascending", bubbletrace, "12", 12, "1", true},
    {"trace_count_12_descending", bubbletrace, "12", 12, "2", false},
};

// A buffer as large as Windows 10 and 11 give (about 9,000 rows), its
// window at the bottom where a long session left it: the program clears all
// of it, and the window goes up with the cursor to the first prompt.
void clears_a_large_buffer_and_the_window_follows()
{
    constexpr SHORT large = 9001;
    size_console(cols, large);
    SMALL_RECT bottom{0, large - 25, cols - 1, large - 1};
    SetConsoleWindowInfo(con_out, TRUE, &bottom);
    SetConsoleCursorPosition(con_out, COORD{0, large - 1});
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(con_out, &before);
    expect(before.dwSize.Y == large && before.srWindow.Top == large - 25, "the console did not take the large buffer");
    run r = start(bubblesort);
    reach_count_prompt(r);
    screen s = read_screen(large);
    for (int y = 0; y < large; ++y) {
        for (int x = 0; x < cols; ++x) {
            expect(s.at(x, y).Attributes == normal, "colours " + std::to_string(s.at(x, y).Attributes) + " at row " +
                                                        std::to_string(y + 1));
        }
        if (y != 3) expect(s.text(y).empty(), "row " + std::to_string(y + 1) + " is not blank");
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(con_out, &info);
    expect(info.srWindow.Top <= 3 && info.srWindow.Bottom >= 3,
           "the window shows rows " + std::to_string(info.srWindow.Top + 1) + " to " +
               std::to_string(info.srWindow.Bottom + 1));
}

// A buffer too short for the trace (Wine's default of 150 rows, or one no
// taller than its window): the program makes it tall enough, and the whole
// count-12 trace can be scrolled back to from its first row, in its colours.
void a_short_buffer_holds_the_whole_trace(SHORT height)
{
    size_console(cols, height);
    run r = start(bubbletrace);
    const dialogue_case c{"", bubbletrace, "12", 12, "1", true};
    answer_both(r, c);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(con_out, &info);
    expect(info.dwSize.X == cols, "the buffer is " + std::to_string(info.dwSize.X) + " columns wide");
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
}

/*** Typing an answer ***/

struct editing_case {
    const char* name;
    std::vector<key> keys;
    ref::lines rows;  // from the prompt's row on, while the answer is open
    int col, row;     // the cursor, relative to the prompt's row
};

std::vector<key> text_keys(const std::string& text)
{
    std::vector<key> keys;
    for (char c : text) keys.push_back(char_key(c));
    return keys;
}

std::vector<key> operator+(std::vector<key> a, const std::vector<key>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

key unicode_key(wchar_t c, DWORD state = 0) { return key{0, 0, c, state}; }

key repeated(key k, WORD count)
{
    k.repeat = count;
    return k;
}

const std::string prompt = " Jumlah data : ";

std::vector<editing_case> editing_cases()
{
    const std::string long_answer(100, '7');
    return {
        {"left_left_overwrites", text_keys("123") + std::vector<key>{left, left} + text_keys("9"), {prompt + "193"}, 17, 0},
        {"backspace_only_at_the_end", text_keys("123") + std::vector<key>{left, backspace, end, backspace},
         {prompt + "12"}, 17, 0},
        {"home_then_right", text_keys("456") + std::vector<key>{home, right} + text_keys("0"), {prompt + "406"}, 17, 0},
        {"esc_erases_the_answer", text_keys("4567") + std::vector<key>{esc} + text_keys("8"), {prompt + "8"}, 16, 0},
        // Keys the line editor has no use for, a modifier alone and a key
        // release among them, change nothing.
        {"keys_without_effect", text_keys("5") + std::vector<key>{up, del, f1, ctrl_left, shift_alone} + text_keys("6"),
         {prompt + "56"}, 17, 0},
        {"held_key_repeats", std::vector<key>{repeated(char_key('3'), 3)}, {prompt + "333"}, 18, 0},
        // é is code page 437's 130; AltGr (Right Alt with Left Ctrl) types
        // characters too; Alt with a letter types none.
        {"characters_from_the_console", std::vector<key>{unicode_key(0xE9), unicode_key(L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
                                                         unicode_key(L'x', LEFT_ALT_PRESSED)},
         {prompt + "\u00E9@"}, 17, 0},
        {"long_answer_wraps", text_keys(long_answer), {prompt + long_answer.substr(0, 65), long_answer.substr(65)}, 35, 1},
        {"esc_on_a_wrapped_answer", text_keys(long_answer) + std::vector<key>{esc} + text_keys("2"), {prompt + "2", ""},
         16, 0},
    };
}

void editing(const editing_case& c)
{
    run r = start(bubblesort);
    reach_count_prompt(r);
    type(c.keys);
    wait_for(shows(3, c.rows, c.col, 3 + c.row), 3 + static_cast<int>(c.rows.size()) + 1, &r);
    TerminateProcess(r.process.hProcess, 0);
    finish(r);
}

// The buffer narrowed while the count is typed: the program learns it from
// the console's resize record and wraps what follows at the new width.
void follows_a_narrower_buffer()
{
    constexpr SHORT narrow = 30;
    run r = start(bubblesort);
    reach_count_prompt(r);
    type_text("3", false);
    wait_for(shows(3, {prompt + "3"}, 16, 3), 4, &r);
    size_console(narrow, rows);
    type({enter});
    std::vector<int> d = ref::first_values(3);
    ref::lines want = ref::count_part("3");
    ref::append(want, ref::wrapped(ref::direction_part(d, ""), narrow));
    want.back() = ref::rtrim(want.back());
    // The menu's second line is wider than the buffer: it wraps.
    expect(ref::width_of(want[want.size() - 3]) == narrow, "the reference does not wrap");
    wait_for(shows(0, want, 9, static_cast<int>(want.size()) - 1), static_cast<int>(want.size()), &r);
}

// The buffer widened while the count is typed: the cells new to it take
// the programs' colours.
void paints_a_wider_buffer()
{
    constexpr SHORT wide = 100;
    run r = start(bubblesort);
    reach_count_prompt(r);
    size_console(wide, rows);
    wait_for(
        [](const screen& s) -> std::string {
            if (s.width != wide) return "the buffer is " + std::to_string(s.width) + " columns wide";
            for (int y = 0; y < s.rows_read; ++y)
                for (int x = 0; x < s.width; ++x)
                    if ((s.at(x, y).Attributes & 0xFF) != normal)
                        return "colours " + std::to_string(s.at(x, y).Attributes & 0xFF) + " at column " +
                               std::to_string(x + 1) + ", row " + std::to_string(y + 1);
            return "";
        },
        rows, &r);
}

/*** Ways a run ends ***/

// The four lines of a wrong answer's report, with CR LF: the place's eight
// digits twice, then the back-trace line and an empty line.
std::string check_report(const std::string& out, int number)
{
    const std::string head = "Runtime error " + std::to_string(number) + " at 0x";
    if (out.rfind(head, 0) != 0) return "report " + quoted(out);
    std::string digits = out.substr(head.size(), 8);
    std::string rest = out.substr(head.size() + 8);
    if (digits.size() != 8 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return "report " + quoted(out);
    if (rest.size() != 2 + 4 + 8 + 2 + 4 + 8 + 2 + 2 || rest.substr(0, 6) != "\r\n  0x" || rest.substr(6, 8) != digits ||
        rest.substr(14, 6) != "\r\n  0x" || rest.substr(28) != "\r\n\r\n")
        return "report " + quoted(out);
    return "";
}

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
    screen s = read_screen(6);
    expect(shows(0, {"", "", "", prompt + "12abc", ""}, 0, 4)(s).empty(), shows(0, {"", "", "", prompt + "12abc", ""}, 0, 4)(s));
    expect(input_mode() == default_input_mode, "the console's input mode was not given back");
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

void answers_from_a_pipe()
{
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = "5\r\n2\r\n\r\n";
    run r = start(bubblesort, o);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(r.out.empty(), "standard output got " + quoted(r.out));
    const ref::lines want = piped_dialogue(5);
    screen s = read_screen(static_cast<int>(want.size()) + 1);
    std::string bad = shows(0, want, 0, static_cast<int>(want.size()))(s);
    expect(bad.empty(), bad);
}

// The buffer narrowed while the program waits for an answer from a pipe,
// which brings no resize record: what follows wraps at the new width.
void piped_answers_follow_a_narrower_buffer()
{
    constexpr SHORT narrow = 30;
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = "";
    o.stdin_kept_open = true;
    run r = start(bubblesort, o);
    wait_for(shows(0, {"", "", "", " Jumlah data :"}, 15, 3), 4, &r);
    size_console(narrow, rows);
    const char answers[] = "3\r\n2\r\n\r\n";
    DWORD n = 0;
    WriteFile(r.in_pipe, answers, sizeof answers - 1, &n, nullptr);
    CloseHandle(r.in_pipe);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    const ref::lines want = ref::wrapped(piped_dialogue(3), narrow);
    screen s = read_screen(static_cast<int>(want.size()) + 1);
    std::string bad = shows(0, want, 0, static_cast<int>(want.size()))(s);
    expect(bad.empty(), bad);
}

// Everything typed at once: the answers, the last Enter and a command for
// the shell. The program takes its keys one record at a time and leaves the
// command in the console.
void type_ahead_stays_for_the_shell()
{
    run r = start(bubblesort);
    reach_count_prompt(r);
    std::vector<key> keys = text_keys("5") + std::vector<key>{enter} + text_keys("2") +
                            std::vector<key>{enter, enter} + text_keys("dir");
    type(keys);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    INPUT_RECORD left_over[64];
    DWORD n = 0;
    PeekConsoleInputW(con_in, left_over, 64, &n);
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
    wait_for(shows(3, {prompt + "4"}, 16, 3), 4, &r);
    if (as_key) {
        type({ctrl_c});
    } else {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    finish(r);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode, "the console's input mode was not given back");
    expect(r.out.empty() && r.err.empty(), "it wrote " + quoted(r.out + r.err));
    // The screen keeps what was drawn.
    expect(read_screen(4).text(3) == prompt + "4", "the screen lost the answer");
}

// Ctrl+C while the program waits for an answer from a pipe, which nothing
// wakes: it ends as by Ctrl+C all the same, the console's modes given back.
void ctrl_c_while_reading_a_pipe()
{
    start_options o;
    o.stdout_to_pipe = true;
    o.stdin_text = "";
    o.stdin_kept_open = true;
    run r = start(bubblesort, o);
    wait_for(shows(0, {"", "", "", " Jumlah data :"}, 15, 3), 4, &r);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    finish(r);
    CloseHandle(r.in_pipe);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode && output_mode() == default_output_mode,
           "the console's modes were not given back");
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

void fault(const fault_case& c)
{
    std::wstring arg(c.name, c.name + std::strlen(c.name));
    start_options o;
    o.stdout_to_pipe = true;
    o.arguments = arg;
    run r = start(L"fault_program.exe", o);
    // The fault comes in the sort step, after both answers.
    reach_count_prompt(r);
    type_text("3");
    wait_for(shows(13, {" Pilih :"}, 9, 13), 14, &r);
    type_text("1");
    finish(r);
    expect(r.exit_code == static_cast<DWORD>(c.error), "exit code " + std::to_string(r.exit_code));
    std::string bad = check_report(r.out, c.error);
    expect(bad.empty(), bad);
    expect(input_mode() == default_input_mode, "the console's input mode was not given back");
}

/*** A window of its own ***/

// As started by a double-click or a shortcut: the program is its console's
// only process. The driver keeps its handles to the console, which go on
// working, but leaves it before the program runs, so that it is not counted.
// Each such case runs in a console of its own (a driver of its own started
// for it), since a console once left can't be joined this way again.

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

// Ctrl+C pressed without its release: Wine raises the console's Ctrl+C for
// the release record too, where Windows raises it once a press.
void press_ctrl_c()
{
    INPUT_RECORD down = record(ctrl_c, true);
    DWORD written = 0;
    WriteConsoleInputW(con_in, &down, 1, &written);
    expect(written == 1, "the console did not take Ctrl+C");
}

// Ctrl+C ends the dialogue and the window stays; a second Ctrl+C closes it.
void alone_ctrl_c_holds_and_a_second_closes()
{
    run r = start_alone(bubbletrace);
    reach_count_prompt(r);
    type_text("4", false);
    wait_for(shows(3, {prompt + "4"}, 16, 3), 4, &r);
    press_ctrl_c();
    wait_for(holds_with_request(false), 40, &r);
    expect(read_screen(4).text(3) == prompt + "4", "the screen lost the answer");
    expect_held(r);
    press_ctrl_c();
    finish(r);
    expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
}

/*** Figures for bench/windows.sh ***/

// Seven typed count-12 traces: the time from the direction answer's Enter
// to the program's final wait (its cursor below the final table; it gets
// there only at the end), as the median. The first run's thread is named for
// counting its console calls in Wine's relay log.
void bench_trace()
{
    const dialogue_case c{"bench", bubbletrace, "12", 12, "1", true};
    const ref::lines all = ref::dialogue(true, c.count, c.n, c.direction, c.ascending);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        clear_console();
        run r = start(c.program);
        if (i == 0) std::printf("bench-thread %04lx\n", static_cast<unsigned long>(r.process.dwThreadId));
        reach_count_prompt(r);
        type_text(c.count);
        wait_for(shows(13, {" Pilih :"}, 9, 13), 14, &r);
        LARGE_INTEGER t0{}, t1{};
        QueryPerformanceCounter(&t0);
        type_text(c.direction);
        for (;;) {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            GetConsoleScreenBufferInfo(con_out, &info);
            if (info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == static_cast<SHORT>(all.size())) break;
            expect(running(r), "the program ended");
        }
        QueryPerformanceCounter(&t1);
        // The figure counts only for a run that drew the whole trace.
        wait_for(shows(0, all, 0, static_cast<int>(all.size())), static_cast<int>(all.size()), &r);
        ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart));
        type({enter});
        finish(r);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("bench-direction-to-final-wait-ms %.2f\n", ms[ms.size() / 2]);
}

/*** bubblequiz ***/

const wchar_t* const bubblequiz = L"bubblequiz.exe";

// The colours of a quiz's rows: normal, but in the values rows of each
// step's two tables, where the compared cells k-1 and k are highlighted.
std::string quiz_colours(const screen& s, const ref::lines& lines)
{
    const std::string head = "    == Perulangan ke k = ";
    int k = 0;
    int values_rows_left = 0;
    for (std::size_t y = 0; y < lines.size(); ++y) {
        if (lines[y].rfind(head, 0) == 0) {
            k = std::stoi(lines[y].substr(head.size()));
            values_rows_left = 2;
        }
        const bool step_values = values_rows_left > 0 && lines[y].rfind("      D = |", 0) == 0;
        if (step_values) --values_rows_left;
        for (int x = 0; x < cols; ++x) {
            const int col = x + 1;
            const bool lit = step_values && ((col >= 5 * k + 2 && col <= 5 * k + 5) || (col >= 5 * k + 7 && col <= 5 * k + 10));
            const WORD got = s.at(x, static_cast<int>(y)).Attributes & 0xFF;
            if (got != (lit ? highlight : normal))
                return "colours " + std::to_string(got) + " at column " + std::to_string(col) + ", row " +
                       std::to_string(y + 1) + " (" + quoted(lines[y]) + ")";
        }
    }
    return "";
}

// Each answer typed once the program waits behind its prompt, the screen
// at every wait as the quiz's reference has it up to there; at the end the
// whole run cell for cell, and the console's modes given back.
void quiz_typed_step_by_step(const std::vector<std::string>& answers)
{
    run r = start(bubblequiz);
    for (std::size_t given = 0; given < answers.size(); ++given) {
        const ref::quiz::run upto = ref::quiz::typed({answers.begin(), answers.begin() + static_cast<long>(given)});
        const int last = static_cast<int>(upto.rows.size()) - 1;
        wait_for(shows(0, upto.rows, static_cast<int>(upto.waits_at.size()), last), last + 1, &r);
        type_text(answers[given]);
    }
    const ref::quiz::run all = ref::quiz::typed(answers);
    expect(all.reaches_final_wait, "the answers end no quiz");
    const int count = static_cast<int>(all.rows.size());
    wait_for(shows(0, all.rows, 0, count), count, &r);
    std::string colours = quiz_colours(read_screen(count), all.rows);
    expect(colours.empty(), colours);
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode && output_mode() == default_output_mode,
           "the console's modes were not given back");
}

// "Acak baru" twice: data from 0 to 98, other in the second run than in
// the first and than the lesson's.
void quiz_new_random_data()
{
    std::vector<std::vector<int>> seen;
    for (int run_number = 0; run_number < 2; ++run_number) {
        clear_console();
        run r = start(bubblequiz);
        reach_count_prompt(r);
        type_text("12");
        wait_for(shows(9, {" Pilih :"}, 9, 9), 10, &r);
        type_text("2");
        // The direction's prompt under its menu, the table above it.
        screen s = wait_for(shows(17, {"   1. Ascending (Tersusun Menaik)", "   2. Descending (Tersusun Menurun)", " Pilih :"},
                                  9, 19),
                            20, &r);
        std::string row = s.text(12);
        expect(row.rfind("      D = |", 0) == 0, "row 13 is " + quoted(row));
        std::replace(row.begin(), row.end(), '|', ' ');
        std::vector<int> values;
        for (std::size_t at = 11; at < row.size();) {
            std::size_t used = 0;
            values.push_back(std::stoi(row.substr(at), &used));
            at += used;
            while (at < row.size() && row[at] == ' ') ++at;
        }
        expect(values.size() == 12, "not twelve values: " + quoted(s.text(12)));
        for (int v : values) expect(v >= 0 && v <= 98, "a value out of range: " + quoted(s.text(12)));
        seen.push_back(values);
        type({ctrl_c});
        finish(r);
        expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    }
    expect(seen[0] != seen[1], "the same data twice");
    expect(seen[0] != ref::first_values(12), "the lesson's data");
}

std::string piped_text(const std::vector<std::string>& answers)
{
    std::string text;
    for (const std::string& a : answers) text += a + "\r\n";
    return text;
}

// The whole quiz from a pipe, read unseen, each answer ending its row.
void quiz_answers_from_a_pipe()
{
    const std::vector<std::string> answers = {"abc", "3", "3", "99", "42", "7", "15", "1", "2", "1", "1", "0"};
    const ref::quiz::run want = ref::quiz::piped(answers);
    start_options o;
    o.stdout_to_pipe = true;
    const std::string text = piped_text(answers) + "\r\n";
    o.stdin_text = text.c_str();
    run r = start(bubblequiz, o);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(r.out.empty(), "standard output got " + quoted(r.out));
    const int count = static_cast<int>(want.rows.size());
    std::string bad = shows(0, want.rows, 0, count)(read_screen(count + 1));
    expect(bad.empty(), bad);
}

// The pipe ends inside a question: no answer, the quiz ends as the other
// programs end at the end of their input, with the report of error 106.
void quiz_end_of_piped_answers()
{
    const std::vector<std::string> answers = {"3", "1", "1", "1"};
    const ref::quiz::run want = ref::quiz::piped(answers);
    start_options o;
    o.stdout_to_pipe = true;
    const std::string text = piped_text(answers);
    o.stdin_text = text.c_str();
    run r = start(bubblequiz, o);
    finish(r);
    expect(r.exit_code == 106, "exit code " + std::to_string(r.exit_code));
    std::string bad = check_report(r.out, 106);
    expect(bad.empty(), bad);
    const int count = static_cast<int>(want.rows.size());
    bad = shows(0, want.rows, static_cast<int>(want.waits_at.size()), count - 1)(read_screen(count));
    expect(bad.empty(), bad);
}

/*** The groups ***/

struct named_case {
    std::string name;
    std::function<void()> body;
};

std::vector<named_case> group(const std::string& name)
{
    std::vector<named_case> cases;
    if (name == "dialogue") {
        for (const dialogue_case& c : dialogue_cases) cases.push_back({c.name, [c] { dialogue(c); }});
        cases.push_back({"clears_a_large_buffer_and_the_window_follows", clears_a_large_buffer_and_the_window_follows});
        cases.push_back({"a_150_row_buffer_holds_the_whole_trace", [] { a_short_buffer_holds_the_whole_trace(150); }});
        cases.push_back({"a_buffer_as_tall_as_its_window_holds_the_whole_trace",
                         [] { a_short_buffer_holds_the_whole_trace(25); }});
    } else if (name == "keys") {
        for (const editing_case& c : editing_cases()) cases.push_back({c.name, [c] { editing(c); }});
        cases.push_back({"follows_a_narrower_buffer", follows_a_narrower_buffer});
        cases.push_back({"paints_a_wider_buffer", paints_a_wider_buffer});
    } else if (name == "report_place") {
        cases = {{"wrong_answer_report_to_redirected_output", wrong_answer_report_to_redirected_output}};
    } else if (name == "ways_out") {
        cases = {
            {"wrong_answer_report_on_the_console", wrong_answer_report_on_the_console},
            {"answers_from_a_pipe", answers_from_a_pipe},
            {"piped_answers_follow_a_narrower_buffer", piped_answers_follow_a_narrower_buffer},
            {"type_ahead_stays_for_the_shell", type_ahead_stays_for_the_shell},
            {"ctrl_c_as_a_key", [] { ctrl_c_ends_the_program(true); }},
            {"ctrl_c_as_an_event", [] { ctrl_c_ends_the_program(false); }},
            {"ctrl_c_while_reading_a_pipe", ctrl_c_while_reading_a_pipe},
            {"no_console", no_console},
        };
    } else if (name == "alone") {
        cases = {{"alone_wrong_answer_typed_ahead_holds_the_window", [] { alone_wrong_answer_holds_the_window(false); }},
                 {"alone_wrong_answer_piped_holds_the_window", [] { alone_wrong_answer_holds_the_window(true); }},
                 {"alone_normal_end_closes_at_once", alone_normal_end_closes_at_once},
                 {"alone_ctrl_c_holds_and_a_second_closes", alone_ctrl_c_holds_and_a_second_closes}};
    } else if (name == "quiz") {
        cases = {{"quiz_lessons_data_guesses_1_0_1_asked_again",
                  [] { quiz_typed_step_by_step({"x", "3", "1", "1", "1", "0", "2", "1"}); }},
                 {"quiz_typed_data_descending_equal_neighbours",
                  [] { quiz_typed_step_by_step({"3", "3", "50", "99", "75", "75", "2", "1", "1", "0"}); }},
                 {"quiz_new_random_data", quiz_new_random_data},
                 {"quiz_answers_from_a_pipe", quiz_answers_from_a_pipe},
                 {"quiz_end_of_piped_answers", quiz_end_of_piped_answers}};
    } else if (name == "bench") {
        cases = {{"bench_trace", bench_trace}};
    } else if (name == "faults") {
        // The Linux program's faults: the same x86-64 instructions raise them.
        for (const fault_case& c : fault_table)
            if (c.x86_64) cases.push_back({std::string("fault_") + c.name, [c] { fault(c); }});
    }
    return cases;
}

// The driver stays out of the way of the programs' Ctrl+C: with a handler
// of its own (not the "ignore" setting, which its children would inherit).
BOOL WINAPI keep_running(DWORD) { return TRUE; }

// The cases of a group, or only the one named.
int run_group(const std::string& name, const std::string& only)
{
    con_in = inheritable(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    con_out = inheritable(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (con_in == INVALID_HANDLE_VALUE || con_out == INVALID_HANDLE_VALUE) {
        std::printf("FAILED %s: no console\n", name.c_str());
        return 1;
    }
    SetConsoleCtrlHandler(keep_running, TRUE);
    GetConsoleMode(con_in, &default_input_mode);
    GetConsoleMode(con_out, &default_output_mode);

    std::vector<named_case> cases = group(name);
    if (!only.empty())
        std::erase_if(cases, [&](const named_case& c) { return c.name != only; });
    if (cases.empty()) {
        std::printf("FAILED %s: no such group or case\n", name.c_str());
        return 1;
    }
    int failed = 0;
    for (const named_case& c : cases) {
        clear_console();
        try {
            c.body();
            std::printf("ok %s\n", c.name.c_str());
        } catch (const failure& f) {
            ++failed;
            std::printf("FAILED %s: %s\n", c.name.c_str(), f.why.c_str());
        }
        if (live_process) {
            TerminateProcess(live_process, 1);
            WaitForSingleObject(live_process, deadline_ms);
            live_process = nullptr;
        }
        std::fflush(stdout);
    }
    if (only.empty()) std::printf("%d passed, %d failed\n", static_cast<int>(cases.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}

// Started without a console (as under Wine with no terminal), the driver
// runs itself again in a console of its own: a child created without a
// window gets a fresh headless one.
int rerun_in_own_console(const std::wstring& group_name, const std::wstring& only)
{
    wchar_t self[MAX_PATH] = L"driver.exe";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" \"" + program_dir + L"\" " + group_name;
    if (!only.empty()) command += L" " + only;
    command += L" --in-console";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    si.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        std::printf("FAILED: cannot start the driver in a console of its own\n");
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

// The cases that leave their console each get one of their own.
int run_each_in_own_console(const std::wstring& group_name)
{
    int failed = 0;
    const std::vector<named_case> cases = group(std::string(group_name.begin(), group_name.end()));
    for (const named_case& c : cases) {
        std::fflush(stdout);
        if (rerun_in_own_console(group_name, std::wstring(c.name.begin(), c.name.end())) != 0) ++failed;
    }
    std::printf("%d passed, %d failed\n", static_cast<int>(cases.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

// driver PROGRAM_DIR GROUP [CASE] [--in-console]
int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::printf("usage: driver PROGRAM_DIR GROUP [CASE]\n");
        return 2;
    }
    program_dir = argv[1];
    const std::wstring g = argv[2];
    const bool in_console = std::wcscmp(argv[argc - 1], L"--in-console") == 0;
    const std::wstring only = argc >= 4 && std::wcscmp(argv[3], L"--in-console") != 0 ? argv[3] : L"";
    if (!in_console) return g == L"alone" ? run_each_in_own_console(g) : rerun_in_own_console(g, only);
    return run_group(std::string(g.begin(), g.end()), std::string(only.begin(), only.end()));
}
