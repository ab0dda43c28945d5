// What each platform gives the console: a screen of cells (the
// screen_device), its keys (a key_source), and the console taken at the
// start and given back on every way out. One implementation a platform
// (console/linux, console/windows, web), chosen when the programs link.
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
// a pipe): the answers are then read as plain lines of it.
key_source* platform_keys();

// Everything drawn so far is shown, the cursor in its place: before the
// program blocks on plain input.
void platform_flush();

// Gives the console back its own modes and colours; the screen keeps what
// was drawn. Does nothing the second time.
void platform_release();
