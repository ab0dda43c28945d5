// Keyboard line input: the device behind std_input. On a console it is a
// small line editor with echo; otherwise plain lines of standard input.
#pragma once

#include <cstdint>

#include "console/key_source.h"

struct text_stream;

// Binds std_input to the line editor over the console's keys, or to plain
// reads when standard input is no console.
void keyboard_init();

// Whether the answers are typed at the line editor, which echoes them and
// their Enter; plain lines of a file or a pipe are read unseen.
bool answers_echoed();

// Edits one line at the keyboard, echoing it on the console screen, and
// leaves it in the stream's buffer followed by 13 and 10.
void console_read_line(text_stream& stream);

// The line editor takes its keys from the source from now on (none:
// nullptr); a key taken from the previous source and not read yet is dropped
// with it.
void use_key_source(key_source* source);

// The keys as a PC program reads them, one at a time from the module's
// one-key store: a character's code, or 0 and then the extended code of a
// key without one.
bool key_available();
std::uint8_t read_key();
