// The classic path of the Windows console: its screen buffer's cells as the
// session's cell device, written with the classic console functions where
// the console honours no escape sequence. Only console/windows uses it.
#pragma once

#include <windows.h>

#include "console/platform.h"

// The buffer of `out`, `size` as the program found it, as a cell device.
cell_console& open_cell_screen(HANDLE out, screen_size size);

// Reads the buffer's size now, which the cells fill from then on.
screen_size learn_cell_screen_size();
