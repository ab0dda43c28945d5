// What each platform gives the console: a screen of cells (the
// screen_device), its keys (a key_source), the one safe point where the
// interrupts it noted are acted on, and the console taken at the start and
// given back on every way out. One implementation a platform
// (console/linux, console/windows, console/browser), chosen when the
// programs link.
#pragma once

#include "console/key_source.h"
#include "console/screen_device.h"

enum class console_status { ok, no_handle, no_info };

// Takes the console the dialogue is drawn on (standard output's, else the
// process's own console, so that the dialogue stays there when standard
// output is redirected), learns its size, puts it into the program's modes
// and arranges for them to be restored on every way out.
console_status platform_open(screen_size& size);

// The opened console as a cell device; valid after platform_open() == ok.
screen_device& platform_screen();

// The console's keys; nullptr when standard input is no console (a file or
// a pipe): the answers are then read as plain lines of it. The wait for a
// key returns early when an interrupt was noted.
key_source* platform_keys();

// Everything drawn so far goes out to be seen, the cursor in its place:
// before the program waits.
void platform_flush();

// The one place where the program may end, stop or follow the console's new
// size for what happened outside it: the interrupts the platform noted
// (Ctrl+C, a terminating signal, a stop and a continue, a resize, a console
// that went away) are acted on here. The console calls it after each
// statement and after each wait for input, where nothing is half-drawn.
void platform_safe_point();

// Blocks until standard input, no console, has something for a read (bytes,
// its end, an error); false, at once or later, when an interrupt was noted
// instead: the caller passes the safe point and waits again.
bool platform_wait_for_input();

// Gives the console back its own modes and colours; the screen keeps what
// was drawn. Does nothing the second time.
void platform_release();
