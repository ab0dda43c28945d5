// The Windows console as the session's console: its screen buffer, drawn
// on with the escape-sequence encoder where the console honours escape
// sequences and with its own cells where it does not (chosen once, at
// open); its input records as keys; its modes taken at the start and given
// back on every way out; Ctrl+C and the closing of the window.
#include <windows.h>

#include <algorithm>

#include "console/platform.h"
#include "console/windows/cell_screen.h"
#include "console/windows/console_rules.h"
#include "console/windows/ctrl_c.h"
#include "console/windows/escape_console.h"
#include "console/windows/key_records.h"
#include "console/windows/plain_input.h"
#include "console/windows/seen_console.h"
#include "console/windows/window_hold.h"

static_assert(control_key::right_alt == RIGHT_ALT_PRESSED && control_key::left_alt == LEFT_ALT_PRESSED &&
              control_key::right_ctrl == RIGHT_CTRL_PRESSED && control_key::left_ctrl == LEFT_CTRL_PRESSED &&
              control_key::shift == SHIFT_PRESSED && control_key::enhanced == ENHANCED_KEY);
static_assert(virtual_key::back == VK_BACK && virtual_key::enter == VK_RETURN && virtual_key::alt == VK_MENU &&
              virtual_key::escape == VK_ESCAPE && virtual_key::home == VK_HOME && virtual_key::end == VK_END &&
              virtual_key::left == VK_LEFT && virtual_key::right == VK_RIGHT && virtual_key::up == VK_UP &&
              virtual_key::down == VK_DOWN && virtual_key::page_up == VK_PRIOR &&
              virtual_key::page_down == VK_NEXT && virtual_key::insert == VK_INSERT &&
              virtual_key::del == VK_DELETE && virtual_key::f1 == VK_F1 && virtual_key::f12 == VK_F12);

namespace {

// The end the notes tell of: Ctrl+C, Ctrl+Break or the window closing
// (ctrl_c.h).
constexpr int end_by_ctrl_c_note = 1;

HANDLE console_out = INVALID_HANDLE_VALUE;
HANDLE console_in = nullptr;  // standard input, when it is a console

// The console's own modes, kept for every way out: the output's where the
// escape path changed it, the input's where the program takes it.
struct console_modes {
    DWORD saved_out = 0;
    bool out_taken = false;
    DWORD saved_in = 0;
    bool in_taken = false;
};
console_modes modes;

// How the console's size is read, fixed at open with the way of drawing:
// the window on the escape path, the screen buffer (which the cells then
// fill) on the classic path.
screen_size window_size()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return {0, 0};
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}
screen_size (*read_size)() = window_size;

// The size the session last looked at, and whether the window is the
// screen (the escape path): then it is watched for a change of its own while
// the program waits.
screen_size looked_at{0, 0};
bool window_is_screen = false;

bool window_changed() { return window_is_screen && !(window_size() == looked_at); }

enum class woken_by : std::uint8_t { input, ctrl_c, time_up, window };

// Waits up to `timeout_ms` (-1: without end) for input or Ctrl+C, in the
// system; where the window is watched, it wakes every so often to look at
// it.
woken_by wait_for_input(int timeout_ms)
{
    HANDLE handles[] = {console_in, ctrl_c_event()};
    for (;;) {
        const int slice = input_wait_slice_ms(timeout_ms, window_is_screen);
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, slice < 0 ? INFINITE : static_cast<DWORD>(slice));
        if (woken == WAIT_OBJECT_0) return woken_by::input;
        if (woken != WAIT_TIMEOUT) return woken_by::ctrl_c;
        if (window_changed()) return woken_by::window;
        if (timeout_ms >= 0 && (timeout_ms -= slice) <= 0) return woken_by::time_up;
    }
}

// A resize record came: the session looks at the size at its safe point.
bool resize_noted = false;

// A key record typed more than once (a key held down): the rest of its
// repeats.
struct repeated_key {
    key_press key{};
    int left = 0;
};
repeated_key repeated;

BOOL WINAPI on_control(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        note_ctrl_c(false);
        if (plain_read_left_to_handler()) end_by_ctrl_c();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        note_ctrl_c(true);
        if (plain_read_left_to_handler()) end_by_ctrl_c();
        // Returning would end the process at once, before the program's own
        // flow has given the console its modes back: this thread waits for
        // that flow to end the process (the system ends it after a few
        // seconds regardless).
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

// The buffer made `rows` tall, and `info` read again, where it is not.
void grow_buffer(HANDLE out, CONSOLE_SCREEN_BUFFER_INFO& info, int rows)
{
    if (rows != info.dwSize.Y && SetConsoleScreenBufferSize(out, COORD{info.dwSize.X, static_cast<SHORT>(rows)}))
        GetConsoleScreenBufferInfo(out, &info);
}

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The key a record stands for; false for a record that types none.
bool key_of(const KEY_EVENT_RECORD& k, key_press& key)
{
    console_key_record r;
    r.key_down = k.bKeyDown != FALSE;
    r.repeat_count = k.wRepeatCount;
    r.virtual_key = k.wVirtualKeyCode;
    r.scan_code = k.wVirtualScanCode;
    r.unicode_char = static_cast<char16_t>(k.uChar.UnicodeChar);
    r.control_state = k.dwControlKeyState;
    if (!translate_key_record(r, key)) return false;
    if (r.key_down && r.repeat_count > 1) repeated = {key, r.repeat_count - 1};
    return true;
}

} // namespace

console_opening platform_open(console_give_back give_back)
{
    console_opening opened;
    // Standard output's screen buffer when it is one, else the console's
    // own: the dialogue stays on the console when standard output goes to
    // a file.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool own_handle = !is_console(out);
    if (own_handle)
        out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) {
        opened.status = console_status::no_handle;
        return opened;
    }
    const auto fail = [&](console_status status) {
        if (own_handle) CloseHandle(out);
        opened.status = status;
        return opened;
    };
    // A console kept out of sight (an editor's output pane, a terminal
    // emulator's pipes): the dialogue would be drawn where nobody sees it,
    // and the window held for an Enter nobody can type.
    if (!anybody_sees_the_console()) {
        hold_no_window();
        return fail(console_status::unseen);
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return fail(console_status::no_info);
    console_out = out;
    modes.out_taken = GetConsoleMode(out, &modes.saved_out) && take_escape_mode(out, modes.saved_out);
    window_is_screen = modes.out_taken;
    // The whole lesson is to stay in the buffer, to be scrolled back to.
    if (modes.out_taken) {
        // What scrolls out of the window stays in the buffer above it.
        grow_buffer(out, info, escape_buffer_rows(info.dwSize.Y, info.srWindow.Bottom - info.srWindow.Top + 1));
        const screen_size window = window_size();
        if (window.cols > 0 && window.rows > 0) opened.size = window;
        looked_at = opened.size;
    } else {
        grow_buffer(out, info, classic_buffer_rows(info.dwSize.Y));
        opened.size = {info.dwSize.X, info.dwSize.Y};
        opened.cells = &open_cell_screen(out, opened.size);
        read_size = learn_cell_screen_size;
    }

    // Ctrl+C is the program's whatever standard input is: the console's
    // modes go back before it ends.
    prepare_ctrl_c(give_back);
    SetConsoleCtrlHandler(on_control, TRUE);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(in) && GetConsoleMode(in, &modes.saved_in)) console_in = in;
    opened.keys = console_in != nullptr;
    return opened;
}

// Keys one at a time, without the console's echo; Ctrl+C stays the
// console's, and a change of the buffer's size comes as a record.
void platform_take_modes()
{
    if (console_in) modes.in_taken = SetConsoleMode(console_in, program_input_mode()) != FALSE;
}

void platform_restore_modes()
{
    if (modes.out_taken) SetConsoleMode(console_out, modes.saved_out);
    if (modes.in_taken) SetConsoleMode(console_in, modes.saved_in);
}

// The console takes all of it or is gone: nothing here cuts the output.
write_result platform_write(std::span<const char> bytes, write_need)
{
    if (!write_escape_text(console_out, bytes)) return {0, write_next::drop};
    return {bytes.size(), write_next::go_on};
}

// One record at a time, and only while no key is waiting: what is typed
// after the last answer stays in the console for the shell. The wait sleeps
// in the system until the console has input (its handle is signalled while
// it holds any) or Ctrl+C came, or, on the escape path, the window took
// another size, which is noted as a resize record would be.
console_input platform_read_input(int timeout_ms)
{
    for (;;) {
        if (repeated.left > 0) {
            --repeated.left;
            return key_input(repeated.key);
        }
        if (timeout_ms != 0) {
            switch (wait_for_input(timeout_ms)) {
            case woken_by::input:
                break;
            case woken_by::time_up:
                return {};
            case woken_by::window:
                resize_noted = true;
                return noted_input();
            case woken_by::ctrl_c:
                return noted_input();
            }
        }
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console_in, &waiting) || waiting == 0) {
            if (timeout_ms == 0) return {};
            continue;
        }
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(console_in, &record, 1, &got) || got == 0) return {};
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            // Keys typed after the resize are echoed at the new size: the
            // session follows it before they are taken.
            resize_noted = true;
            return noted_input();
        }
        key_press key;
        if (record.EventType == KEY_EVENT && key_of(record.Event.KeyEvent, key)) return key_input(key);
    }
}

// A pipe's read can't be waited for beside the Ctrl+C event: nothing is
// waited for here. A Ctrl+C noted before is acted on at the safe point, one
// during the read ends the program from the control handler (plain_input).
bool platform_wait_for_plain_input() { return !ctrl_c_noted(); }

screen_size platform_size()
{
    looked_at = read_size();
    return looked_at;
}

// On the escape path, where the window is the screen; a cursor the window's
// top moved past counts as on its first row. The classic path's screen is
// the buffer, whose rows stay where they are.
int platform_cursor_row()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!window_is_screen || !GetConsoleScreenBufferInfo(console_out, &info)) return -1;
    return std::max(info.dwCursorPosition.Y - info.srWindow.Top, 0);
}

terminal_traits platform_learn_terminal() { return {}; }

platform_notes platform_take_notes()
{
    platform_notes taken;
    if (ctrl_c_noted()) taken.end = end_by_ctrl_c_note;
    taken.resized = resize_noted;
    resize_noted = false;
    return taken;
}

// Nothing stops a console program from outside.
void platform_stop(int) {}

void platform_end(int) { end_by_ctrl_c(); }

void platform_close() {}
