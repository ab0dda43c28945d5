// The decisions the Windows back end makes about its console, pure so that
// they build and are tested on any platform: whether anybody sees the
// console, which way cells are drawn, the modes it sets, how tall a buffer
// must be, and when the window is held after the end. The back end reads
// the console, asks these, and does what they say; it checks that the
// numbers below are the console's own.
#pragma once

#include <cstdint>
#include <string_view>

// Bits of the console's input and output modes.
namespace console_mode {
constexpr std::uint32_t processed_input = 0x0001;
constexpr std::uint32_t line_input = 0x0002;
constexpr std::uint32_t echo_input = 0x0004;
constexpr std::uint32_t window_input = 0x0008;
constexpr std::uint32_t processed_output = 0x0001;
constexpr std::uint32_t wrap_at_eol_output = 0x0002;
constexpr std::uint32_t virtual_terminal_processing = 0x0004;
constexpr std::uint32_t disable_newline_auto_return = 0x0008;
} // namespace console_mode

/*** Whether anybody sees the console ***/

// What a standard handle leads to, as far as that tells.
enum class std_handle_kind : std::uint8_t {
    console,
    // A pipe of a terminal emulator that gives native programs pipes for its
    // terminal and a console of their own that it keeps out of sight (Git
    // Bash's mintty without a pseudo-console).
    emulated_terminal_pipe,
    // A pipe of any other kind, a file, nothing.
    other,
};

struct standard_handles {
    std_handle_kind input = std_handle_kind::console;
    std_handle_kind output = std_handle_kind::console;
    std_handle_kind error = std_handle_kind::console;
};

// A pipe's name as the system gives it (\msys-1888ae32e00d56aa-pty0-to-master,
// or -to-master-nat where the emulator gives native programs pipes of their
// own): one of an emulated terminal's.
bool is_emulated_terminal_pipe(std::u16string_view name);

// The console's window as the user has it.
enum class console_window : std::uint8_t {
    // Made without one: for a test harness, or by an editor that runs
    // programs and shows their output in a pane of its own.
    none,
    hidden,
    visible,
    // A terminal shows the console (Windows Terminal, an editor's terminal):
    // its window is a stand-in that is never shown.
    pseudo_console,
};

// The handles alone don't tell: the window does. Then only is it looked at.
bool window_tells_who_sees(const standard_handles& handles);

// Whether anybody sees what is drawn on the console. Not where the handles
// lead to an emulated terminal, which shows its pipes, not the console.
// Where standard output or error is the console, whoever runs the program
// watches the console: a window, a terminal, a harness that reads it back.
// Where both go elsewhere (an editor's output pane takes both), only a
// window that shows or a terminal does. `window` counts only where
// window_tells_who_sees.
bool console_seen(const standard_handles& handles, console_window window);

/*** The way of drawing ***/

// How cells reach the console: escape sequences written as text, which the
// terminal keeps in its scrollback, or the classic functions on the cells
// of the screen buffer, where the console honours no escape sequence.
enum class screen_path { classic, escape };

// Keys one at a time without the console's echo; Ctrl+C stays the
// console's, and a change of size comes as a record. Quick edit and insert
// keep the user's setting: without the extended flag they are not touched.
constexpr std::uint32_t program_input_mode() { return console_mode::processed_input | console_mode::window_input; }

// How often the window is looked at while the program waits for a key on
// the escape path, where the window is the screen: the console of Windows
// 10 sends a resize record for a change of the window alone only in a mode
// the program does not take, and a taller window would show unpainted rows
// until the next key.
constexpr int window_watch_ms = 200;

// How long the next wait for input lasts, of a wait of `timeout_ms` (-1:
// without end), where the window is watched or not: no longer than to the
// next look at the window. Each wait still sleeps in the system until
// input, Ctrl+C or its end.
int input_wait_slice_ms(int timeout_ms, bool window_watched);

// The output mode of the escape path: sequences honoured, and a line feed
// only a line feed (the encoder returns the cursor itself, as it does on a
// terminal with output processing off). The rest stays as the user had it.
constexpr std::uint32_t escape_output_mode(std::uint32_t saved)
{
    return saved | console_mode::processed_output | console_mode::virtual_terminal_processing |
           console_mode::disable_newline_auto_return;
}

// Written to prove that sequences are honoured: when they are, it changes
// nothing on the screen and leaves the cursor where it was. A console that
// takes the mode but prints the bytes (as some do) moves the cursor.
constexpr char16_t escape_probe[] = u"\x1b[0m";
constexpr int escape_probe_length = sizeof escape_probe / sizeof escape_probe[0] - 1;

// The column the probe is written from, on the cursor's row: the cursor's
// own, or as far left as keeps the probe's characters and the cursor after
// them on that row where a console prints them. Written at the right edge
// they would wrap into the next row, and on the buffer's last row scroll
// the whole buffer up, which the cells put back afterwards could not undo.
int escape_probe_column(int cursor_col, int buffer_cols);

struct cell_position {
    int col = 0;
    int row = 0;
    bool operator==(const cell_position&) const = default;
};

// What trying the escape mode showed.
struct escape_trial {
    bool mode_taken = false;  // the console accepted the output mode
    bool probe_written = false;
    cell_position before;  // the cursor before and after the probe
    cell_position after;
};

// Escape sequences only where the console took the mode and the probe moved
// nothing; the classic functions everywhere else.
screen_path choose_path(const escape_trial& trial);

// The rows a count-12 trace takes at 80 columns: the longest dialogue.
constexpr int longest_dialogue_rows = 1019;

// The height a classic buffer is given: the whole longest dialogue fits
// from its first row, with room for the rows it wraps into at a narrower
// width. A taller buffer is kept as it is.
constexpr int tall_buffer_rows = 2000;
int classic_buffer_rows(int rows);

// The height the escape path's buffer is given: where the buffer is the
// console's scrollback (taller than its window), it keeps a whole longest
// dialogue too, as a profile kept from an older system (300 rows) would
// not. A buffer as tall as its window belongs to a pseudo-console, whose
// terminal keeps the scrollback: it is left alone, as is one of 2,000 rows
// or more.
int escape_buffer_rows(int buffer_rows, int window_rows);

// Whether the window is held after the program's end, with its last words
// and a request for Enter: only a window of its own (the console has no
// other process, as when started by a double-click or a shortcut), and only
// after an end that was not the normal one. A shared console is the
// shell's, which holds it anyway; a window the user is closing goes.
bool hold_window(std::uint32_t console_processes, std::uint32_t exit_status, bool window_closing);

// What the held window asks.
constexpr char16_t hold_request[] = u"Tekan Enter untuk menutup jendela ini.";
