// Ctrl+C, Ctrl+Break and the window's closing, as the control handler
// notes them, and the end they make: the console given back, the window
// held when the program is alone in it, the status Windows gives an end by
// Ctrl+C. Only console/windows uses it.
#pragma once

#include <windows.h>

#include "console/platform.h"

// The event the key wait wakes on; `give_back` is the session's.
void prepare_ctrl_c(console_give_back give_back);

// From the control handler: Ctrl+C or Ctrl+Break came, or the window is
// closing.
void note_ctrl_c(bool window_closing);

bool ctrl_c_noted();
HANDLE ctrl_c_event();

// The console given back (if it is not yet), the window held if it is the
// program's own and stays, and the end.
[[noreturn]] void end_by_ctrl_c();
