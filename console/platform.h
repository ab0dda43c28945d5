// What each platform gives the console session: the console taken and its
// modes, bytes written to it, its input read and waited for, its size, what
// happened outside the program noted for the session's safe point, and the
// platform's own ways to stop, to end and to give the modes back. One
// implementation a platform (console/linux, console/windows,
// console/browser), the library `platform` that the programs link beside
// the console: these functions are the seam, left open in the console's
// library and closed at the program's link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/key_source.h"
#include "console/screen_device.h"
#include "console/terminal_charset.h"

/*** Taking the console ***/

enum class console_status : std::uint8_t {
    ok,
    no_handle,
    no_info,
    // There is a console, but what is drawn on it nobody sees (where the
    // platform can tell).
    unseen,
};

// A console that draws cells of its own rather than escape-sequence bytes:
// Windows' classic console.
class cell_console : public screen_device {
public:
    // Everything drawn goes to the console, and the visible cursor to its
    // place: before the program waits, and when it gives the console back.
    virtual void show() = 0;

protected:
    ~cell_console() = default;
};

// What opening the console found.
struct console_opening {
    console_status status = console_status::ok;
    // The console's size; 80 by 25 where it says none.
    screen_size size{80, 25};
    // The console's own cells; nullptr where it draws from escape-sequence
    // bytes (platform_write).
    cell_console* cells = nullptr;
    // Standard input is the console: its keys come through
    // platform_read_input. Otherwise answers are plain lines of standard
    // input.
    bool keys = false;
};

// The session's give-back: for the handlers that must give the console back
// themselves, since nothing returns to the main flow after them.
using console_give_back = void (*)();

// Takes the console the dialogue is drawn on (standard output's, else the
// process's own, so that the dialogue stays there when standard output is
// redirected), learns its size, keeps its modes for every way out and
// starts noting what happens outside. The program's modes come with
// platform_take_modes.
console_opening platform_open(console_give_back give_back);

// Puts the console into the program's modes: once it is open, and again
// after a continue (the shell had the terminal meanwhile).
void platform_take_modes();

// The console's own modes again. Async-signal-safe.
void platform_restore_modes();

/*** Writing ***/

// How much the session needs the bytes it writes.
enum class write_need : std::uint8_t {
    // What was drawn: the platform may ask for it to be cut.
    drawing,
    // The end of a piece cut short, or a prepared restore sequence: they go
    // out unless the terminal is gone or given up on.
    closing,
};

// What the platform says of the bytes not yet written.
enum class write_next : std::uint8_t {
    go_on,
    // The user insists on ending while the terminal does not read (a second
    // terminating signal): only what ends the piece the terminal is in still
    // goes.
    finish_piece,
    // Nothing more goes: the terminal is gone, or the user gave up on it (a
    // third signal).
    drop,
};

struct write_result {
    std::size_t written = 0;
    write_next next = write_next::go_on;
};

// Writes bytes for a console that draws from escape sequences, as far as it
// takes them. Safe in the handlers that give the console back.
write_result platform_write(std::span<const char> bytes, write_need need);

/*** Input ***/

enum class input_kind : std::uint8_t {
    // Nothing within the time given.
    none,
    // A byte a terminal sent for a key: for the shared key decoder.
    byte,
    // A key the platform made itself, from Windows' key records.
    key,
    // Something happened outside (an end, a stop, a continue, a resize, the
    // console gone): the session's safe point acts on it.
    noted,
};

struct console_input {
    input_kind kind = input_kind::none;
    std::uint8_t byte = 0;
    // The byte was the last of its key: nothing that comes after it
    // finishes a sequence it started (the page hands each key over whole).
    bool key_ended = false;
    key_press key{};
};

constexpr console_input byte_input(std::uint8_t byte, bool key_ended = false)
{
    return {input_kind::byte, byte, key_ended, {}};
}
constexpr console_input key_input(key_press key) { return {input_kind::key, 0, false, key}; }
constexpr console_input noted_input() { return {input_kind::noted, 0, false, {}}; }

// Reads one byte or key of the console's input: only what is there when
// timeout_ms is 0, else waiting up to timeout_ms (without end when negative).
// Takes nothing the program does not ask for: what is typed after the last
// answer stays for the shell. Returns at once when something is noted; the
// wait costs no processor time.
console_input platform_read_input(int timeout_ms);

// Waits until standard input, no console, has something for a read (bytes,
// its end, an error): true; false when something was noted instead, at
// once or later, and the caller passes the safe point and waits again.
// Where a read can't be waited for beside the notes (a pipe on Windows), it
// returns at once, and a note that comes during the read is the platform's
// to act on.
bool platform_wait_for_plain_input();

/*** Size and what the terminal can do ***/

// The console's size now, as the platform reads it: the size the session
// draws in. 0 by 0 when it can't be read.
screen_size platform_size();

// The row of the console's own cursor in its window, as the console reports
// it now: after a change of size, it shows how far what was drawn moved up
// out of the window. -1 where the console can't say without a query that
// would eat type-ahead (a terminal), or where the screen is its cells.
int platform_cursor_row();

// What the terminal can do. Asked once, after the first screen went out:
// asking may cost time the user would wait.
terminal_traits platform_learn_terminal();

/*** What happened outside ***/

// Noted since the last look, and taken by the session's safe point.
struct platform_notes {
    // The program is to end, by the platform's own way: a signal's number
    // where the platform has signals (a console gone is a hang-up), Ctrl+C
    // elsewhere. 0: no end.
    int end = 0;
    // A stop signal; 0: none.
    int stop = 0;
    bool continued = false;
    bool resized = false;
};
platform_notes platform_take_notes();

// Stops the program by the platform's own way (the signal's default
// action); returns when it is continued, that continue taken with it.
void platform_stop(int signal);

// Ends the program by the platform's own way, once the console is given
// back.
[[noreturn]] void platform_end(int end);

// The console is given back for good: an end noted meanwhile ends the
// program now, as it would have, and one that comes later at once.
void platform_close();
