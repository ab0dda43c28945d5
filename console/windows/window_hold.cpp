#include "console/windows/window_hold.h"

#include <windows.h>

#include "console/windows/console_rules.h"

namespace {

HANDLE closing_event = nullptr;
std::uint32_t end_status = 0;
// Nobody sees the console: a request for Enter would wait for ever.
bool console_unseen = false;

// Ctrl+C or Ctrl+Break while the window is held: the learner wants it gone.
// Closing the window ends the process here, as the system would.
BOOL WINAPI on_control_while_held(DWORD type)
{
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        SetEvent(closing_event);
        return TRUE;
    }
    ExitProcess(end_status);
}

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

std::uint32_t console_processes()
{
    DWORD list[4];
    return GetConsoleProcessList(list, 4);
}

// The request on a row of its own, the cursor behind it.
void ask_for_enter(HANDLE out)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    DWORD done = 0;
    if (GetConsoleScreenBufferInfo(out, &info) && info.dwCursorPosition.X != 0) WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    WriteConsoleW(out, reinterpret_cast<const wchar_t*>(hold_request), sizeof hold_request / sizeof hold_request[0] - 1,
                  &done, nullptr);
}

// True for Enter; a Ctrl+C that comes as a key (the console's own handling
// of it off) closes too.
bool ends_the_hold(const INPUT_RECORD& r)
{
    if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) return false;
    if (r.Event.KeyEvent.uChar.UnicodeChar == 3) ExitProcess(end_status);
    return r.Event.KeyEvent.wVirtualKeyCode == VK_RETURN;
}

} // namespace

void hold_no_window() { console_unseen = true; }

void hold_window_if_alone(std::uint32_t status, bool window_closing)
{
    if (console_unseen || !hold_window(console_processes(), status, window_closing)) return;
    HANDLE out = open_console(L"CONOUT$");
    HANDLE in = open_console(L"CONIN$");
    if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) return;
    end_status = status;
    closing_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Called before the program's own handler, which has done its part.
    SetConsoleCtrlHandler(on_control_while_held, TRUE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
    // Keys typed before the request was there were meant for the dialogue.
    FlushConsoleInputBuffer(in);
    ask_for_enter(out);
    for (;;) {
        HANDLE handles[] = {in, closing_event};
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) break;
        INPUT_RECORD r{};
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &r, 1, &got) || got == 0) break;
        if (ends_the_hold(r)) break;
    }
    SetConsoleMode(in, mode);
}
