// Keyboard line input: the device behind std_input. On a terminal it is a
// small line editor with echo; otherwise plain lines of standard input.
#pragma once

#include <cstdint>

#include "console/key_decoder.h"

struct text_stream;

// Binds std_input to the line editor (a terminal) or to plain reads.
void keyboard_init();

// Edits one line at the keyboard, echoing it on the console screen, and
// leaves it in the stream's buffer followed by 13 and 10.
void console_read_line(text_stream& stream);

// Where keys come from: the terminal's decoded input in the programs, a
// script in the tests.
class key_source {
public:
    // Takes the next key when one is waiting.
    virtual bool take_key(key_press& key) = 0;
    // Blocks until a key is waiting, or the screen's size changed.
    virtual void wait_for_key() = 0;

protected:
    ~key_source() = default;
};

// The source the keyboard starts with: the terminal's keys.
key_source& terminal_keys();

// The line editor takes its keys from the source from now on; a key
// taken from the previous source and not read yet is dropped with it.
void use_key_source(key_source& source);

// The key source as the line editor sees it: a character's code, or 0 and
// then the extended code of a key without one.
bool key_available();
std::uint8_t read_key();
