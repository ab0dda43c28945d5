// The escape path of the Windows back end: on a console that honours escape
// sequences (Windows Terminal, the console of Windows 10 and 11), cells go
// out through the shared encoder as UTF-16 text, as on a terminal, and the
// terminal keeps what scrolls away. Only console/windows uses it.
#pragma once

#include <windows.h>

#include "console/screen_device.h"

// Tries the escape mode on the output and proves it with a probe that moves
// nothing where it is honoured. True: the console is taken this way, its
// window's size in `size`. False: the console is as it was (the probe's
// traces undone) and the classic path draws.
bool escape_console_open(HANDLE out, screen_size& size);

screen_device& escape_console_screen();

// Everything drawn goes out in one write, the cursor in its place; the
// window's size is looked at.
void escape_console_flush();

// The window's size changed since the last call (seen at a flush or from
// the console's resize record).
bool escape_console_take_resized();

// A resize record came: the window's size is learnt now.
void escape_console_learn_size();

// The console gets back its output mode and the terminal its own colours,
// auto-wrap and cursor; the picture stays. Safe after a fault in the
// encoder itself: a second call sends only the prepared restore sequence.
void escape_console_release();
