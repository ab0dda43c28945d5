// A window of the program's own is held after an end that was not the
// normal one, so that the learner can read what it says. Only console/windows
// uses it.
#pragma once

#include <cstdint>

// When the program is its console's only process and the end is not the
// normal one: asks for Enter below what the console shows and waits for it,
// whatever standard input is. Returns when the program may end; a second
// Ctrl+C or closing the window ends the process at once with `status`.
void hold_window_if_alone(std::uint32_t status, bool window_closing);

// The console shows nobody what the program draws: nothing is held,
// whatever the end.
void hold_no_window();
