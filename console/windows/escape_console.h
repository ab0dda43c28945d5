// The escape path of the Windows console: on a console that honours escape
// sequences (Windows Terminal, the console of Windows 10 and 11), the
// session's encoder draws as on a terminal, its bytes written as UTF-16
// text, and the terminal keeps what scrolls away. Only console/windows uses
// it.
#pragma once

#include <windows.h>

#include <span>

// Tries the escape mode on the output, whose mode was `saved_mode`, and
// proves it with a probe that moves nothing where it is honoured. True: the
// console keeps the mode. False: the console is as it was (the probe's
// traces undone) and the classic path draws.
bool take_escape_mode(HANDLE out, DWORD saved_mode);

// The encoder's bytes as text, one write for all of them; false when the
// console is gone.
bool write_escape_text(HANDLE out, std::span<const char> bytes);
