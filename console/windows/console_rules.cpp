/*
 * Answers the Windows back end's questions about its console from facts the back end has already
 * read: handle kinds, the window's state, the probe's result and buffer sizes. Each function is
 * pure, so the back end gathers the facts, asks, and acts on the answer.
 */
#include "console/windows/console_rules.h"

#include <algorithm>

bool is_emulated_terminal_pipe(std::u16string_view name)
{
    if (name.starts_with(u'\\')) name.remove_prefix(1);
    const bool emulator = name.starts_with(u"msys-") || name.starts_with(u"cygwin-");
    const bool terminal = name.find(u"-pty") != std::u16string_view::npos;
    // Newer emulators give native programs pipes of their own, "-nat" at the end.
    if (name.ends_with(u"-nat")) name.remove_suffix(4);
    // "-nat" is stripped first, so "-to-master" and "-to-master-nat" both match.
    const bool master_side = name.ends_with(u"-from-master") || name.ends_with(u"-to-master");
    return emulator && terminal && master_side;
}

namespace {

bool leads_to_emulated_terminal(const standard_handles& h)
{
    const auto terminal = std_handle_kind::emulated_terminal_pipe;
    return h.input == terminal || h.output == terminal || h.error == terminal;
}

bool writes_on_the_console(const standard_handles& h)
{
    return h.output == std_handle_kind::console || h.error == std_handle_kind::console;
}

} // namespace

bool window_tells_who_sees(const standard_handles& h)
{
    return !leads_to_emulated_terminal(h) && !writes_on_the_console(h);
}

bool console_seen(const standard_handles& h, console_window window)
{
    // An emulated terminal on any handle outweighs console output: the console is then unseen.
    if (leads_to_emulated_terminal(h)) return false;
    if (writes_on_the_console(h)) return true;
    return window == console_window::visible || window == console_window::pseudo_console;
}

screen_path choose_path(const escape_trial& trial)
{
    if (!trial.mode_taken || !trial.probe_written) return screen_path::classic;
    // A cursor the probe left in place means the sequences were honoured.
    return trial.before == trial.after ? screen_path::escape : screen_path::classic;
}

int input_wait_slice_ms(int timeout_ms, bool window_watched)
{
    if (!window_watched) return timeout_ms;
    // With watching on: -1 gives 200, 500 gives 200, 50 gives 50.
    return timeout_ms < 0 ? window_watch_ms : std::min(timeout_ms, window_watch_ms);
}

int escape_probe_column(int cursor_col, int buffer_cols)
{
    // The last column is left for the cursor after the probe.
    const int last_start = buffer_cols - escape_probe_length - 1;
    // With 80 columns and a 4-character probe, last_start is 75, so a cursor at 79 gives 75; a
    // buffer too narrow gives 0.
    return std::max(0, std::min(cursor_col, last_start));
}

int classic_buffer_rows(int rows)
{
    return std::max(rows, tall_buffer_rows);
}

int escape_buffer_rows(int buffer_rows, int window_rows)
{
    // For example, 300 rows over a 30-row window become 2000, while 30 over 30 stay 30.
    return buffer_rows > window_rows ? classic_buffer_rows(buffer_rows) : buffer_rows;
}

bool hold_window(std::uint32_t console_processes, std::uint32_t exit_status, bool window_closing)
{
    // One process means the program is alone in its console.
    return console_processes == 1 && exit_status != 0 && !window_closing;
}
