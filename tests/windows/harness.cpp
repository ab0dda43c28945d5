/*
 * The harness's side of the console: it opens the console's input and output as inheritable
 * handles, starts each program with them or with pipes as its standard streams, types key records
 * into the input and reads the output buffer back in chunks. File-scope state (the two handles,
 * the modes noted at opening, the program folder, the live process) is set by open_console, so
 * open_console must run before the calls that touch the console. clear_console resets the console
 * between cases; start pairs with finish, and end_live_program ends a program no finish collected.
 * wait_for polls the screen every 10 ms until a check returns "" or the deadline passes.
 */
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace win_e2e {
namespace {

// Opened by open_console and given to each program as its standard input and output unless a pipe
// takes that place.
HANDLE con_in = nullptr;
HANDLE con_out = nullptr;
// The modes found at opening: clear_console restores them, and cases compare a program's leftovers
// against them.
DWORD own_input_mode = 0;
DWORD own_output_mode = 0;
std::wstring programs;
// Set by start and cleared by finish or end_live_program, so end_live_program only touches a
// program whose end nobody has collected.
HANDLE live_process = nullptr;

// Appended last by run_in_own_console; in_own_console looks only at the last argument.
const wchar_t in_console_flag[] = L"--in-console";

// Returns the handle it was given so calls can wrap it; with bInheritHandles TRUE in
// CreateProcessW, a marked handle reaches the child.
HANDLE inheritable(HANDLE h)
{
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

HANDLE open_inheritable(const wchar_t* name)
{
    // CONIN$ and CONOUT$ name the console itself even when the standard handles are redirected;
    // the share modes let other opens of the console proceed.
    return inheritable(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
}

// The harness stays out of the way of the programs' Ctrl+C: with a handler
// of its own (not the "ignore" setting, which its children would inherit).
BOOL WINAPI keep_running(DWORD) { return TRUE; }

void make_pipe(HANDLE& read_end, HANDLE& write_end)
{
    // Only the write end is made inheritable; once start closes the harness's copy, the child
    // holds the last write end, so drain sees the pipe end when the child exits.
    CreatePipe(&read_end, &write_end, nullptr, 1 << 16);
    inheritable(write_end);
}

void make_named_pipe(const std::wstring& name, HANDLE& read_end, HANDLE& write_end)
{
    const std::wstring path = L"\\\\.\\pipe\\" + name;
    // A single inbound instance; its client end is opened at once, before any program starts, so
    // the write end is connected before it is handed on.
    read_end = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0,
                                nullptr);
    write_end = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    inheritable(write_end);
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

void write_records(const std::vector<INPUT_RECORD>& records)
{
    DWORD written = 0;
    // All records go in one call, and a short count fails the case.
    WriteConsoleInputW(con_in, records.data(), static_cast<DWORD>(records.size()), &written);
    expect(written == records.size(), "the console took only some key records");
}

} // namespace

/*** Failing with a reason ***/

void fail(const std::string& why) { throw failure{why}; }

void expect(bool ok, const std::string& why)
{
    if (!ok) fail(why);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

/*** A console of its own ***/

int run_in_own_console(const std::vector<std::wstring>& arguments)
{
    wchar_t self[MAX_PATH] = L"";
    // The driver's own path, each argument quoted, and the flag last so in_own_console can find
    // it.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    for (const std::wstring& a : arguments) command += L" \"" + a + L"\"";
    command += L" " + std::wstring(in_console_flag);
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    si.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION pi{};
    // CREATE_NO_WINDOW gives the child a console with no window; the standard output and error
    // marked inheritable above let its report reach this process's streams.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        std::printf("FAILED: cannot start in a console of its own\n");
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    // Starts at 1 so a failed GetExitCodeProcess still counts as failure.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

// argc > 1 keeps a lone program name from ever matching.
bool in_own_console(int argc, wchar_t** argv) { return argc > 1 && std::wcscmp(argv[argc - 1], in_console_flag) == 0; }

bool open_console(const std::wstring& program_dir)
{
    programs = program_dir;
    con_in = open_inheritable(L"CONIN$");
    con_out = open_inheritable(L"CONOUT$");
    if (con_in == INVALID_HANDLE_VALUE || con_out == INVALID_HANDLE_VALUE) return false;
    // The handler returns TRUE, so Ctrl+C events sent to the console are handled here and do not
    // end the harness.
    SetConsoleCtrlHandler(keep_running, TRUE);
    GetConsoleMode(con_in, &own_input_mode);
    GetConsoleMode(con_out, &own_output_mode);
    return true;
}

HANDLE console_input() { return con_in; }
HANDLE console_output() { return con_out; }

DWORD input_mode()
{
    DWORD mode = 0;
    GetConsoleMode(con_in, &mode);
    return mode;
}

DWORD output_mode()
{
    DWORD mode = 0;
    GetConsoleMode(con_out, &mode);
    return mode;
}

DWORD default_input_mode() { return own_input_mode; }
DWORD default_output_mode() { return own_output_mode; }

// The window must fit in the buffer at every step.
void size_console(SHORT width, SHORT height)
{
    // Three steps keep the window inside the buffer: shrink the window to 25 rows and no wider
    // than the new width, resize the buffer, then widen the window. From 80 to 100 wide: window
    // 0..79, buffer 100, window 0..99; from 100 to 30: window 0..29 first, so the buffer can
    // shrink.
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
    // 80 × 2000 = 160,000 cells, the whole buffer size_console just set.
    FillConsoleOutputCharacterW(con_out, L' ', static_cast<DWORD>(cols) * rows, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(con_out, console_own, static_cast<DWORD>(cols) * rows, COORD{0, 0}, &done);
    SetConsoleTextAttribute(con_out, console_own);
    SetConsoleCursorPosition(con_out, COORD{0, 0});
    // Keys and modes a previous program left behind are dropped so the next case starts from the
    // noted state.
    FlushConsoleInputBuffer(con_in);
    SetConsoleMode(con_in, own_input_mode);
    SetConsoleMode(con_out, own_output_mode);
}

/*** The console's screen ***/

const CHAR_INFO& screen::at(int col, int row) const { return cells[static_cast<std::size_t>(row * width + col)]; }

std::string screen::text(int row) const
{
    std::string s;
    for (int c = 0; c < width; ++c) {
        // Each UTF-16 unit becomes one, two or three UTF-8 bytes by range; é (0xE9) gives 0xC0|3 =
        // 0xC3, then 0x80|0x29 = 0xA9.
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
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
    // "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// In chunks, as the console hands out at most about 64 KiB at a time.
screen read_screen(int count)
{
    screen s;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(con_out, &info);
    s.cursor = info.dwCursorPosition;
    s.width = info.dwSize.X;
    const SHORT w = info.dwSize.X;
    s.rows_read = count;
    // The width comes from the buffer, not cols, so a widened buffer is read in full.
    s.cells.resize(static_cast<std::size_t>(count * w));
    // 100 rows of 80 cells at 4 bytes a CHAR_INFO is 32,000 bytes a read; at 100 columns, 40,000,
    // still under the limit.
    for (int top = 0; top < count; top += 100) {
        SHORT n = static_cast<SHORT>(std::min(100, count - top));
        SMALL_RECT r{0, static_cast<SHORT>(top), static_cast<SHORT>(w - 1), static_cast<SHORT>(top + n - 1)};
        // Each chunk lands at row `top` of the cells; r names the buffer rows read.
        ReadConsoleOutputW(con_out, &s.cells[static_cast<std::size_t>(top * w)], COORD{w, n}, COORD{0, 0}, &r);
    }
    return s;
}

/*** Keys ***/

key char_key(char c)
{
    key k{0, 0, static_cast<WCHAR>(static_cast<unsigned char>(c))};
    // 'a' gets virtual key 'A' with no shift; 'A' gets 'A' and SHIFT_PRESSED; digits and space use
    // their own code; other punctuation keeps virtual key 0 and only its character.
    if (c >= 'a' && c <= 'z') k.vk = static_cast<WORD>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') k.vk = static_cast<WORD>(c);
    if (c >= 'A' && c <= 'Z') k.state = SHIFT_PRESSED;
    return k;
}

std::vector<key> text_keys(const std::string& text)
{
    std::vector<key> keys;
    for (char c : text) keys.push_back(char_key(c));
    return keys;
}

std::vector<key> operator+(std::vector<key> a, const std::vector<key>& b)
{
    // `a` is taken by value, so the caller's vector is untouched.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

key unicode_key(wchar_t c, DWORD state) { return key{0, 0, c, state}; }

key repeated(key k, WORD count)
{
    k.repeat = count;
    return k;
}

void type(const std::vector<key>& keys)
{
    std::vector<INPUT_RECORD> records;
    for (const key& k : keys) {
        // Each key gives a press then a release, all written together in key order.
        records.push_back(record(k, true));
        records.push_back(record(k, false));
    }
    write_records(records);
}

void type_text(const std::string& text, bool then_enter)
{
    std::vector<key> keys = text_keys(text);
    if (then_enter) keys.push_back(enter);
    type(keys);
}

// Only the press record: a held key, with no release following.
void press(const key& k) { write_records({record(k, true)}); }

bool keys_taken()
{
    INPUT_RECORD waiting[256];
    DWORD n = 0;
    // Peeks up to 256 records without removing them; a failed peek counts as keys still waiting,
    // and only key-down records count.
    if (!PeekConsoleInputW(con_in, waiting, 256, &n)) return false;
    for (DWORD i = 0; i < n; ++i)
        if (waiting[i].EventType == KEY_EVENT && waiting[i].Event.KeyEvent.bKeyDown) return false;
    return true;
}

/*** Programs ***/

run start(const std::wstring& program, const start_options& o)
{
    run r;
    HANDLE out_write = nullptr;
    HANDLE err_write = nullptr;
    HANDLE in_read = nullptr;
    // Standard error goes to a pipe unless output alone is redirected: with default options it is
    // piped and output stays on the console; with stdout_to_pipe alone it stays on the console.
    const bool error_to_pipe = !o.stdout_to_pipe || o.output_captured || o.no_console;
    if (error_to_pipe) make_pipe(r.err_pipe, err_write);
    // A pipe name wins over stdout_to_pipe.
    if (!o.stdout_pipe_name.empty()) {
        make_named_pipe(o.stdout_pipe_name, r.out_pipe, out_write);
    } else if (o.stdout_to_pipe) {
        make_pipe(r.out_pipe, out_write);
    }
    // The bytes are written before the program starts; unless kept open, the write end is closed,
    // so the program reads them then end of input.
    if (o.stdin_text) {
        HANDLE in_write = nullptr;
        CreatePipe(&in_read, &in_write, nullptr, 1 << 16);
        inheritable(in_read);
        DWORD n = 0;
        WriteFile(in_write, o.stdin_text->data(), static_cast<DWORD>(o.stdin_text->size()), &n, nullptr);
        if (o.stdin_kept_open) {
            r.in_pipe = in_write;
        } else {
            CloseHandle(in_write);
        }
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // With no_console and no redirection the handles are null; standard error falls back to the
    // console output.
    si.hStdInput = o.stdin_text ? in_read : (o.no_console ? nullptr : con_in);
    si.hStdOutput = out_write ? out_write : (o.no_console ? nullptr : con_out);
    si.hStdError = err_write ? err_write : con_out;
    std::wstring path = programs + L"\\" + program;
    std::wstring command = L"\"" + path + L"\"";
    if (!o.arguments.empty()) command += L" " + o.arguments;
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    DWORD flags = (o.no_console ? DETACHED_PROCESS : 0) | (o.suspended ? CREATE_SUSPENDED : 0);
    BOOL ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si,
                             &r.process);
    // The harness's copies of the child's ends are closed even when the start failed, so drain can
    // see each pipe end.
    if (err_write) CloseHandle(err_write);
    if (out_write) CloseHandle(out_write);
    if (in_read) CloseHandle(in_read);
    expect(ok, "cannot start the program");
    live_process = r.process.hProcess;
    return r;
}

void finish(run& r)
{
    // On timeout the program is terminated with code 1 and waited for again, so its exit code and
    // pipes are still collected before the failure is raised.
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

// A zero-length wait: WAIT_TIMEOUT means the process has not ended.
bool running(const run& r) { return WaitForSingleObject(r.process.hProcess, 0) == WAIT_TIMEOUT; }

void end_live_program()
{
    if (!live_process) return;
    TerminateProcess(live_process, 1);
    WaitForSingleObject(live_process, deadline_ms);
    live_process = nullptr;
}

/*** Waiting for a state ***/

screen wait_for(const screen_state& state, int rows_needed, const run* r)
{
    // GetTickCount differences are unsigned, so the deadline test holds across the counter's wrap.
    DWORD start = GetTickCount();
    std::string why = "nothing read";
    for (;;) {
        screen s = read_screen(rows_needed);
        // The state is checked only once no key press waits, so a screen from halfway through
        // typing is never accepted.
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

void expect_shows(const screen& s, const screen_state& state)
{
    const std::string why = state(s);
    expect(why.empty(), why);
}

screen_state shows(int first, const std::vector<std::string>& lines, int col, int row)
{
    // Captures by copy, so the check outlives the caller's vector; rows are compared as text with
    // trailing blanks dropped, and a mismatch on 0-based row 3 is reported as "row 4".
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

} // namespace win_e2e
