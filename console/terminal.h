// The terminal platform layer: the one place that knows the terminal device,
// its modes, the signals around it and how its bytes are encoded. Above it
// there are cells, attributes and bytes of key input. Each platform has its
// own implementation of these functions (the Linux terminal; the browser).
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_device.h"

enum class terminal_status { ok, no_handle, no_info };

// Picks the terminal to draw on (standard output, else the controlling
// terminal), learns its size and character set, puts it into the program's
// modes and arranges for them to be restored on every way out.
terminal_status terminal_open(screen_size& size);

// The opened terminal as a cell device; valid after terminal_open() == ok.
screen_device& terminal_screen();

// Sends everything collected so far, the visible cursor's place included.
// Called before the program waits for input.
void terminal_flush();

// Flushes, gives the terminal back its own colours and modes. Safe to call
// more than once and from a signal handler.
void terminal_release();

// Keyboard side. The input terminal is standard input when it is a terminal.
bool terminal_input_is_tty();

// The code page 437 bytes of typed bytes 0x80-0xFF (0 where there is none);
// nullptr when the terminal sends UTF-8.
const std::array<std::uint8_t, 128>* terminal_typed_high();

enum class read_status {
    byte,
    timeout,
    // Something the program should look at came instead of a key (the
    // terminal's size changed).
    interrupted,
    closed,
};

// Waits for one byte of key input; timeout_ms < 0 waits without end.
// Flushes pending output before it waits, so the user sees everything
// before typing. Takes no byte the program does not ask for: what follows
// the last answer stays for the shell.
read_status terminal_read_byte(std::uint8_t& byte, int timeout_ms);

// The terminal went away under the program: release and end at once, as a
// hang-up ends a terminal program.
[[noreturn]] void terminal_hang_up();
