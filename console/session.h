// One console session a run: the console taken from the platform at
// start-up and given back on every way out. It owns what the console draws
// on (the shared escape encoder over the platform's bytes, or the
// platform's own cells), the output buffer and the flush, the one place
// where bytes leave for the terminal; the safe point, where what happened
// outside is acted on; and the one give-back.
#pragma once

#include <array>
#include <cstdint>

#include "console/platform.h"
#include "console/screen_device.h"

// Takes the console. Called once at start-up; the programs end when it
// fails.
console_status session_open();

// What the console draws on; valid once open.
screen_device& session_screen();

// Standard input is the console: answers come as its keys.
bool session_has_keys();

// Everything drawn so far goes out, the cursor in its place: before the
// program waits. The first time, what the terminal can do is learnt too.
void session_flush();

// The one place where the program may end, stop or follow the console's new
// size for what happened outside it (Ctrl+C, a terminating signal, a stop
// and a continue, a resize, a console that went away): after each statement
// and after each wait for input, where nothing is half-drawn.
void session_safe_point();

// The size is looked at again: after a read of plain input, which no
// resize interrupts.
void session_look_at_size();

// Typed bytes 0x80-0xFF in the terminal's character set; nullptr while it
// sends UTF-8. Learnt (with a flush) before the first key is read.
const std::array<std::uint8_t, 128>* session_typed_charset();

// Gives the console back its own modes and colours; the screen keeps what
// was drawn. The second time it does nothing; entered again before the
// first call is through (a fault or an abort in the middle of it), it sends
// only the prepared restore sequence and the modes.
void session_give_back();
