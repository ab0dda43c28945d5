// Start-up of a program: the run-time services, then the console session,
// the console screen and the keyboard on top of them.
#pragma once

// Binds the standard streams to the process, takes the console, installs
// the line editor and makes the console's safe point the end of every
// statement; from then on program_end gives the console back before it
// reports. main_body_return is where the program's main body returns to,
// the one line of the error report's back-trace.
void program_start(const void* main_body_return);
