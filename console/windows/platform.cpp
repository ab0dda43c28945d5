// The Windows console back end: the console's screen buffer as the cell
// device, its input records as keys, its modes taken at the start and given
// back on every way out, Ctrl+C and the closing of the window.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "console/code_page.h"
#include "console/platform.h"
#include "console/windows/key_records.h"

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

// How Windows reports a program ended by Ctrl+C (STATUS_CONTROL_C_EXIT).
constexpr UINT ctrl_c_exit = 0xC000013A;

HANDLE console_out = INVALID_HANDLE_VALUE;
HANDLE console_in = nullptr;  // standard input, when it is a console
DWORD saved_input_mode = 0;
bool input_mode_taken = false;

// The buffer's size as the program knows it: learnt at the start and from
// the console's resize records, so that no statement asks the console.
COORD buffer_size{80, 25};

// Set by the control handler (Ctrl+C, Ctrl+Break, the window closed),
// acted on by the program's own flow at the safe point.
HANDLE ctrl_c_event = nullptr;
std::atomic<bool> ctrl_c_noted{false};

[[noreturn]] void end_by_ctrl_c()
{
    platform_release();
    ExitProcess(ctrl_c_exit);
}

BOOL WINAPI on_control(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        ctrl_c_noted.store(true, std::memory_order_release);
        SetEvent(ctrl_c_event);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ctrl_c_noted.store(true, std::memory_order_release);
        SetEvent(ctrl_c_event);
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

/*** The screen ***/

class console_screen_buffer final : public screen_device {
public:
    void put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) override
    {
        if (run_length_ > 0 && (row != run_row_ || col != run_col_ + run_length_ || run_length_ == max_run))
            flush_run();
        if (run_length_ == 0) {
            run_col_ = col;
            run_row_ = row;
        }
        CHAR_INFO& cell = run_[run_length_++];
        cell.Char.UnicodeChar = static_cast<WCHAR>(cp437_code_point(ch));
        cell.Attributes = attr;
    }

    void scroll_up(std::uint8_t fill_attr) override
    {
        flush_run();
        SMALL_RECT whole{0, 0, static_cast<SHORT>(buffer_size.X - 1), static_cast<SHORT>(buffer_size.Y - 1)};
        scroll(whole, 1, fill_attr);
    }

    void clear(std::uint8_t attr) override
    {
        flush_run();
        DWORD cells = static_cast<DWORD>(buffer_size.X) * static_cast<DWORD>(buffer_size.Y);
        DWORD done = 0;
        FillConsoleOutputCharacterW(console_out, L' ', cells, COORD{0, 0}, &done);
        FillConsoleOutputAttribute(console_out, attr, cells, COORD{0, 0}, &done);
    }

    // Ends every write: the cursor is only noted, and goes to the console
    // with the pending run when the program waits (flush).
    void place_cursor(int col, int row) override { cursor_ = COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)}; }

    // Everything drawn goes out, and the cursor to its place: the console's
    // window scrolls to show it. Before every wait, and when the console is
    // given back.
    void flush()
    {
        flush_run();
        if (cursor_.X == shown_cursor_.X && cursor_.Y == shown_cursor_.Y) return;
        SetConsoleCursorPosition(console_out, cursor_);
        shown_cursor_ = cursor_;
    }

    screen_size size() override { return {buffer_size.X, buffer_size.Y}; }

    // The console has already given its buffer the new size, keeping what it
    // could; here the top rows leave and the cells new to the window get the
    // program's colours.
    void resize(screen_size now, int dropped, std::uint8_t fill_attr) override
    {
        flush_run();
        const SHORT right = static_cast<SHORT>(now.cols - 1);
        const SHORT bottom = static_cast<SHORT>(now.rows - 1);
        if (dropped > 0) scroll(SMALL_RECT{0, 0, right, bottom}, dropped, fill_attr);
        if (now.cols > shown_.cols)
            blank(SMALL_RECT{static_cast<SHORT>(shown_.cols), 0, right, bottom}, fill_attr);
        if (now.rows > shown_.rows)
            blank(SMALL_RECT{0, static_cast<SHORT>(shown_.rows - dropped), right, bottom}, fill_attr);
        shown_ = now;
    }

    void set_shown(screen_size s) { shown_ = s; }

private:
    // A run of cells of one row, written in one call when something else
    // comes (another place, a scroll, a wait): the cells that statements
    // write one after another along a row cost one call together, not one a
    // cell or a statement.
    static constexpr int max_run = 256;

    void flush_run()
    {
        if (run_length_ == 0) return;
        SMALL_RECT to{static_cast<SHORT>(run_col_), static_cast<SHORT>(run_row_),
                      static_cast<SHORT>(run_col_ + run_length_ - 1), static_cast<SHORT>(run_row_)};
        WriteConsoleOutputW(console_out, run_, COORD{static_cast<SHORT>(run_length_), 1}, COORD{0, 0}, &to);
        run_length_ = 0;
    }

    // The rows of `area` move up `rows`; those left behind are blanks. The
    // source starts `rows` down and lands on the area's top: a destination
    // above the buffer, the shorter way to say it, is refused by some
    // consoles.
    static void scroll(SMALL_RECT area, int rows, std::uint8_t fill_attr)
    {
        if (rows > area.Bottom - area.Top) {
            blank(area, fill_attr);
            return;
        }
        CHAR_INFO fill{};
        fill.Char.UnicodeChar = L' ';
        fill.Attributes = fill_attr;
        SMALL_RECT source = area;
        source.Top = static_cast<SHORT>(area.Top + rows);
        ScrollConsoleScreenBufferW(console_out, &source, &area, COORD{area.Left, area.Top}, &fill);
    }

    // Blanks a rectangle: whole rows are one stretch of the buffer, filled in
    // two calls; a band of columns is written from a block of blanks, as
    // many rows a call as the block holds.
    static void blank(SMALL_RECT area, std::uint8_t fill_attr)
    {
        if (area.Left > area.Right || area.Top > area.Bottom) return;
        const int width = area.Right - area.Left + 1;
        if (area.Left == 0 && width == buffer_size.X) {
            const DWORD cells = static_cast<DWORD>(width) * static_cast<DWORD>(area.Bottom - area.Top + 1);
            DWORD done = 0;
            FillConsoleOutputCharacterW(console_out, L' ', cells, COORD{0, area.Top}, &done);
            FillConsoleOutputAttribute(console_out, fill_attr, cells, COORD{0, area.Top}, &done);
            return;
        }
        static CHAR_INFO blanks[4096];
        for (CHAR_INFO& c : blanks) {
            c.Char.UnicodeChar = L' ';
            c.Attributes = fill_attr;
        }
        const int band = std::min(width, static_cast<int>(std::size(blanks)));
        const int rows_a_call = static_cast<int>(std::size(blanks)) / band;
        for (int left = area.Left; left <= area.Right; left += band) {
            const int right = std::min<int>(area.Right, left + band - 1);
            for (int top = area.Top; top <= area.Bottom; top += rows_a_call) {
                const int bottom = std::min<int>(area.Bottom, top + rows_a_call - 1);
                SMALL_RECT to{static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                              static_cast<SHORT>(bottom)};
                WriteConsoleOutputW(console_out, blanks,
                                    COORD{static_cast<SHORT>(right - left + 1), static_cast<SHORT>(bottom - top + 1)},
                                    COORD{0, 0}, &to);
            }
        }
    }

    CHAR_INFO run_[max_run]{};
    int run_length_ = 0;
    int run_col_ = 0;
    int run_row_ = 0;
    screen_size shown_{80, 25};
    COORD cursor_{0, 0};
    COORD shown_cursor_{-1, -1};
};

constinit console_screen_buffer screen;

/*** The keys ***/

class console_keys final : public key_source {
public:
    // One record at a time, and only while no key is waiting: what is typed
    // after the last answer stays in the console for the shell.
    bool take_key(key_press& key) override
    {
        if (repeats_left_ > 0) {
            --repeats_left_;
            key = repeated_;
            return true;
        }
        if (resized_) return false;
        for (;;) {
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(console_in, &waiting) || waiting == 0) return false;
            INPUT_RECORD record{};
            DWORD got = 0;
            if (!ReadConsoleInputW(console_in, &record, 1, &got) || got == 0) return false;
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                // Keys typed after the resize are echoed at the new size:
                // the caller follows it before it takes them.
                learn_size();
                resized_ = true;
                return false;
            }
            if (record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            console_key_record r;
            r.key_down = k.bKeyDown != FALSE;
            r.repeat_count = k.wRepeatCount;
            r.virtual_key = k.wVirtualKeyCode;
            r.scan_code = k.wVirtualScanCode;
            r.unicode_char = static_cast<char16_t>(k.uChar.UnicodeChar);
            r.control_state = k.dwControlKeyState;
            if (!translate_key_record(r, key)) continue;
            if (r.key_down && r.repeat_count > 1) {
                repeated_ = key;
                repeats_left_ = r.repeat_count - 1;
            }
            return true;
        }
    }

    // Sleeps in the system until the console has input or Ctrl+C came.
    void wait_for_key() override
    {
        if (resized_) {
            resized_ = false;
            return;
        }
        screen.flush();
        HANDLE handles[] = {console_in, ctrl_c_event};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }

    static void learn_size()
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(console_out, &info)) buffer_size = info.dwSize;
    }

private:
    key_press repeated_{};
    int repeats_left_ = 0;
    bool resized_ = false;
};

constinit console_keys keys;

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

} // namespace

console_status platform_open(screen_size& size)
{
    // Standard output's screen buffer when it is one, else the console's
    // own: the dialogue stays on the console when standard output goes to
    // a file.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(out))
        out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return console_status::no_handle;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return console_status::no_info;
    console_out = out;
    buffer_size = info.dwSize;
    size = {buffer_size.X, buffer_size.Y};
    screen.set_shown(size);

    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(in) && GetConsoleMode(in, &saved_input_mode)) {
        console_in = in;
        ctrl_c_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(on_control, TRUE);
        // Keys one at a time, without the console's echo; Ctrl+C stays the
        // console's, and a change of the buffer's size comes as a record.
        // Left out of the flags, quick edit and insert keep the user's
        // setting.
        input_mode_taken = SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT) != FALSE;
    }
    return console_status::ok;
}

screen_device& platform_screen() { return screen; }

key_source* platform_keys() { return console_in ? &keys : nullptr; }

void platform_flush() { screen.flush(); }

void platform_safe_point()
{
    if (ctrl_c_noted.load(std::memory_order_acquire)) end_by_ctrl_c();
}

// A pipe's read can't be waited for beside the Ctrl+C event: a Ctrl+C
// noted before it is acted on, one during it once the read returns.
bool platform_wait_for_input() { return !ctrl_c_noted.load(std::memory_order_acquire); }

// Also on the way to a run-time error's report, which the console shows
// where its cursor stands.
void platform_release()
{
    if (console_out != INVALID_HANDLE_VALUE) screen.flush();
    if (!input_mode_taken) return;
    input_mode_taken = false;
    SetConsoleMode(console_in, saved_input_mode);
}
