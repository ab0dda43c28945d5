#include "console/windows/escape_console.h"

#include <algorithm>

#include "console/windows/console_rules.h"
#include "console/windows/wide_output.h"

static_assert(console_mode::processed_input == ENABLE_PROCESSED_INPUT &&
              console_mode::line_input == ENABLE_LINE_INPUT && console_mode::echo_input == ENABLE_ECHO_INPUT &&
              console_mode::window_input == ENABLE_WINDOW_INPUT &&
              console_mode::processed_output == ENABLE_PROCESSED_OUTPUT &&
              console_mode::wrap_at_eol_output == ENABLE_WRAP_AT_EOL_OUTPUT &&
              console_mode::virtual_terminal_processing == ENABLE_VIRTUAL_TERMINAL_PROCESSING &&
              console_mode::disable_newline_auto_return == DISABLE_NEWLINE_AUTO_RETURN);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace {

struct console_text final : console_text_output {
    std::size_t write(const char16_t* text, std::size_t units) override
    {
        DWORD done = 0;
        if (!WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text), static_cast<DWORD>(units), &done, nullptr))
            return 0;
        return done;
    }
    HANDLE out = INVALID_HANDLE_VALUE;
};

console_text text;
wide_writer writer;

bool cursor_of(HANDLE out, cell_position& at)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return false;
    at = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
    return true;
}

// The probe's four characters where a console prints them: the cells under
// them are kept, to be put back, and the cursor, to be placed back where it
// was whatever the probe showed.
struct probe_traces {
    CHAR_INFO cells[escape_probe_length]{};
    SMALL_RECT area{};
    bool read = false;
    COORD cursor{};
    bool moved = false;  // the probe went elsewhere than the cursor
};

COORD coord_of(cell_position at) { return COORD{static_cast<SHORT>(at.col), static_cast<SHORT>(at.row)}; }

// The probe goes where its characters, printed, stay on the cursor's row:
// no wrap, no scroll of the buffer. The cells there are kept first.
escape_trial try_escape_mode(HANDLE out, DWORD saved_mode, probe_traces& traces)
{
    escape_trial trial;
    trial.mode_taken = SetConsoleMode(out, escape_output_mode(saved_mode)) != FALSE;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!trial.mode_taken || !GetConsoleScreenBufferInfo(out, &info)) return trial;
    traces.cursor = info.dwCursorPosition;
    trial.before = {escape_probe_column(info.dwCursorPosition.X, info.dwSize.X), info.dwCursorPosition.Y};
    traces.moved = trial.before.col != info.dwCursorPosition.X;
    if (traces.moved) SetConsoleCursorPosition(out, coord_of(trial.before));
    const SHORT right = static_cast<SHORT>(std::min<int>(trial.before.col + escape_probe_length, info.dwSize.X) - 1);
    traces.area = SMALL_RECT{static_cast<SHORT>(trial.before.col), static_cast<SHORT>(trial.before.row), right,
                             static_cast<SHORT>(trial.before.row)};
    SMALL_RECT read_area = traces.area;
    traces.read = ReadConsoleOutputW(out, traces.cells, COORD{escape_probe_length, 1}, COORD{0, 0}, &read_area);
    DWORD done = 0;
    trial.probe_written = WriteConsoleW(out, reinterpret_cast<const wchar_t*>(escape_probe), escape_probe_length,
                                        &done, nullptr) != FALSE;
    if (trial.probe_written && !cursor_of(out, trial.after)) trial.probe_written = false;
    return trial;
}

// A console that printed the probe gets its cells back; the cursor goes
// back where it was, and the mode too where the console did not honour it.
void undo_probe(HANDLE out, DWORD saved_mode, const escape_trial& trial, const probe_traces& traces,
                screen_path path)
{
    if (trial.probe_written && traces.read && !(trial.before == trial.after)) {
        SMALL_RECT area = traces.area;
        WriteConsoleOutputW(out, traces.cells, COORD{escape_probe_length, 1}, COORD{0, 0}, &area);
    }
    if (!trial.mode_taken) return;
    if (path == screen_path::classic || traces.moved) SetConsoleCursorPosition(out, traces.cursor);
    if (path == screen_path::classic) SetConsoleMode(out, saved_mode);
}

} // namespace

bool take_escape_mode(HANDLE out, DWORD saved_mode)
{
    probe_traces traces;
    const escape_trial trial = try_escape_mode(out, saved_mode, traces);
    const screen_path path = choose_path(trial);
    undo_probe(out, saved_mode, trial, traces, path);
    return path == screen_path::escape;
}

bool write_escape_text(HANDLE out, std::span<const char> bytes)
{
    text.out = out;
    return writer.write(text, bytes);
}
