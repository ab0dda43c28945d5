// Answers read as plain lines of standard input (a pipe or a file), which
// no Ctrl+C can wake: during such a read the control handler ends the
// program itself. Only console/windows uses it.
#pragma once

#include <windows.h>

// ReadFile on standard input, during which a Ctrl+C or the window's closing
// ends the program from the control handler. False when the read failed.
bool read_plain_input(HANDLE from, void* data, DWORD len, DWORD& got);

// For the control handler, once it noted a Ctrl+C: true when a plain read is
// under way, which nothing wakes, and the handler is to end the program
// itself; the read, should it return after all, draws nothing more.
bool plain_read_left_to_handler();
