#include "console/windows/console_rules.h"

#include <algorithm>

screen_path choose_path(const escape_trial& trial)
{
    if (!trial.mode_taken || !trial.probe_written) return screen_path::classic;
    return trial.before == trial.after ? screen_path::escape : screen_path::classic;
}

int classic_buffer_rows(int rows)
{
    return std::max(rows, tall_buffer_rows);
}

bool hold_window(std::uint32_t console_processes, std::uint32_t exit_status, bool window_closing)
{
    return console_processes == 1 && exit_status != 0 && !window_closing;
}
