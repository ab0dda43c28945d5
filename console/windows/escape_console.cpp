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
// them are kept, to be put back.
struct probe_traces {
    static constexpr int length = sizeof escape_probe / sizeof escape_probe[0] - 1;
    CHAR_INFO cells[length]{};
    SMALL_RECT area{};
    bool read = false;
};

escape_trial try_escape_mode(HANDLE out, DWORD saved_mode, probe_traces& traces)
{
    escape_trial trial;
    trial.mode_taken = SetConsoleMode(out, escape_output_mode(saved_mode)) != FALSE;
    if (!trial.mode_taken || !cursor_of(out, trial.before)) return trial;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    const SHORT right = static_cast<SHORT>(std::min<int>(trial.before.col + probe_traces::length, info.dwSize.X) - 1);
    traces.area = SMALL_RECT{static_cast<SHORT>(trial.before.col), static_cast<SHORT>(trial.before.row), right,
                             static_cast<SHORT>(trial.before.row)};
    SMALL_RECT read_area = traces.area;
    traces.read = ReadConsoleOutputW(out, traces.cells, COORD{probe_traces::length, 1}, COORD{0, 0}, &read_area);
    DWORD done = 0;
    trial.probe_written = WriteConsoleW(out, reinterpret_cast<const wchar_t*>(escape_probe), probe_traces::length,
                                        &done, nullptr) != FALSE;
    if (trial.probe_written && !cursor_of(out, trial.after)) trial.probe_written = false;
    return trial;
}

// A console that printed the probe gets its cells and cursor back.
void undo_probe(HANDLE out, DWORD saved_mode, const escape_trial& trial, const probe_traces& traces)
{
    if (trial.probe_written && traces.read && !(trial.before == trial.after)) {
        SMALL_RECT area = traces.area;
        WriteConsoleOutputW(out, traces.cells, COORD{probe_traces::length, 1}, COORD{0, 0}, &area);
    }
    if (trial.mode_taken) {
        SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(trial.before.col), static_cast<SHORT>(trial.before.row)});
        SetConsoleMode(out, saved_mode);
    }
}

} // namespace

bool take_escape_mode(HANDLE out, DWORD saved_mode)
{
    probe_traces traces;
    const escape_trial trial = try_escape_mode(out, saved_mode, traces);
    if (choose_path(trial) == screen_path::escape) return true;
    undo_probe(out, saved_mode, trial, traces);
    return false;
}

bool write_escape_text(HANDLE out, std::span<const char> bytes)
{
    text.out = out;
    return writer.write(text, bytes);
}
