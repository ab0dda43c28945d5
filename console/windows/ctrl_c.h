// Ctrl+C while the program reads standard input from a pipe or a file:
// nothing can wake that read, so the control handler ends the program
// itself, the console given back first. Only console/windows uses it.
#pragma once

#include <windows.h>

// ReadFile on standard input, during which a Ctrl+C or the window's closing
// ends the program from the control handler. False when the read failed.
bool read_plain_input(HANDLE from, void* data, DWORD len, DWORD& got);
