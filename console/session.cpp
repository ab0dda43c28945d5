#include "console/session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/escape/screen.h"

namespace {

enum class session_state : std::uint8_t {
    closed,
    open,
    // Giving the console back: the way out under way, which a fault or an
    // abort may enter again.
    giving_back,
    given_back,
};

// The one session: fixed in size, its encoder's copy of the cells zeros in
// the program image until used.
struct console_session {
    session_state state = session_state::closed;
    // The console's own cells; nullptr: it draws from the encoder's bytes.
    cell_console* cells = nullptr;
    bool keys = false;
    // The console's size as last looked at.
    screen_size known{};
    // What the terminal can do, learnt at the first flush.
    terminal_traits traits;
    bool learnt = false;
    output_buffer out;
    // Of the buffer, how much is written already: a way out that comes in
    // the middle of a flush (an abort's handler) sends only the rest.
    std::size_t sent = 0;
    // The row the console's cursor stood on after the last write, as far as
    // the encoder knows it (-1: not known): where the console's report after
    // a change of size is measured from.
    int sent_cursor_row = -1;
    escape_screen encoder;
};

console_session session;

bool draws_cells() { return session.cells != nullptr; }

/*** Bytes out ***/

// Writes bytes from `sent` on: all of them, unless the platform says the
// user insists on ending while the terminal does not read (then only what
// ends the piece the terminal is in) or the terminal is gone. The bytes
// start between two pieces. True when they went out whole.
bool write_from(std::span<const char> bytes, std::size_t& sent, write_need need)
{
    std::size_t end = bytes.size();
    while (sent < end) {
        const write_result r = platform_write(bytes.subspan(sent, end - sent), need);
        sent += r.written;
        if (r.next == write_next::drop) return false;
        if (r.next == write_next::finish_piece && need == write_need::drawing) {
            end = piece_end(bytes, sent);
            need = write_need::closing;
        }
    }
    return need == write_need::drawing;
}

// A prepared sequence alone, for the ways out that can't trust the encoder
// or its buffer.
void send_prepared(const char* sequence)
{
    std::size_t sent = 0;
    write_from({sequence, std::strlen(sequence)}, sent, write_need::closing);
}

// How many rows of the window moved up out of it since the last write or
// the last change of size, as the console's cursor shows; -1 where the
// console or the encoder can't say. A console may move its window's top by
// the whole change when it shrinks from the bottom, and a terminal keeps
// the rows it wrapped anew: the cursor alone does not tell.
int rows_left_window()
{
    const int now = platform_cursor_row();
    const int before = std::exchange(session.sent_cursor_row, now);
    if (now < 0 || before < 0) return -1;
    return std::max(before - now, 0);
}

void look_at_size()
{
    const screen_size now = platform_size();
    if (now.cols <= 0 || now.rows <= 0 || now == session.known) return;
    session.known = now;
    if (!draws_cells()) session.encoder.report_size(now, rows_left_window());
}

// The flush: the one place the encoder's bytes leave. The size is looked
// at first, since a console resized under a large buffer may say nothing of
// it: the console's cursor is read for a change before these bytes move
// it. False when the bytes were cut or dropped.
bool send_output()
{
    look_at_size();
    const bool whole = write_from(session.out.bytes(), session.sent, write_need::drawing);
    session.out.clear();
    session.sent = 0;
    // Until a change of size is followed the encoder's rows are the old
    // window's, and its cursor row would count the rows that left again at
    // the next change: the console says where its cursor went.
    if (!whole) {
        session.sent_cursor_row = -1;
    } else if (session.encoder.follow_pending()) {
        session.sent_cursor_row = platform_cursor_row();
    } else {
        session.sent_cursor_row = session.encoder.terminal_cursor_row();
    }
    return whole;
}

struct buffer_full final : byte_sink {
    void send(output_buffer&) override { send_output(); }
};

buffer_full flush_when_full;

// Everything drawn goes out, the cursor in its place.
void draw_out()
{
    if (draws_cells()) {
        look_at_size();
        session.cells->show();
        return;
    }
    session.encoder.bring_up_to_date();
    send_output();
}

/*** Giving back and taking again ***/

// The one way the console gets its own state back, for an end and for a
// stop: what was drawn goes out with the cursor in its place (the restore
// sequence alone, should the user have insisted on dropping it), then the
// terminal's own colours, auto-wrap and character set, then the modes.
void hand_back()
{
    if (draws_cells()) {
        draw_out();
    } else {
        session.encoder.finish();
        if (!send_output()) send_prepared(session.encoder.restore_sequence());
    }
    platform_restore_modes();
}

// The program's modes again, and the window drawn again at the next flush:
// the shell had the terminal meanwhile and printed over the window.
void retake()
{
    platform_take_modes();
    if (!draws_cells()) session.encoder.lose_picture();
}

// Stopped from outside: the terminal is the user's while the program
// sleeps.
void stop_until_continued(int signal)
{
    hand_back();
    platform_stop(signal);
    retake();
}

} // namespace

console_status session_open()
{
    const console_opening opened = platform_open(session_give_back);
    if (opened.status != console_status::ok) return opened.status;
    session.cells = opened.cells;
    session.keys = opened.keys;
    session.known = opened.size;
    session.traits = terminal_traits{};
    session.learnt = false;
    session.out.clear();
    session.sent = 0;
    session.sent_cursor_row = -1;
    if (!draws_cells()) session.encoder.start(session.out, flush_when_full, session.traits, opened.size);
    // Open before the modes change: a signal in between must still give
    // the console back.
    session.state = session_state::open;
    platform_take_modes();
    return console_status::ok;
}

screen_device& session_screen()
{
    if (draws_cells()) return *session.cells;
    return session.encoder;
}

bool session_has_keys() { return session.keys; }

void session_flush()
{
    if (session.state != session_state::open) return;
    draw_out();
    if (session.learnt) return;
    // The locale's character set and the terminfo entry take a millisecond
    // or two to read: they are read once the first screen (all ASCII,
    // cleared) is on its way, before any key is decoded, and what they
    // change is drawn then.
    session.learnt = true;
    session.traits = platform_learn_terminal();
    if (draws_cells()) return;
    session.encoder.learn(session.traits);
    draw_out();
}

void session_safe_point()
{
    if (session.state != session_state::open) return;
    const platform_notes notes = platform_take_notes();
    if (notes.end != 0) {
        session_give_back();
        platform_end(notes.end);
    }
    if (notes.stop != 0) {
        stop_until_continued(notes.stop);
    } else if (notes.continued) {
        retake();
    }
    if (notes.resized) look_at_size();
}

void session_look_at_size()
{
    if (session.state == session_state::open) look_at_size();
}

const std::array<std::uint8_t, 128>* session_typed_charset()
{
    if (!session.learnt) session_flush();
    return session.traits.charset.typed_high;
}

void session_give_back()
{
    switch (session.state) {
    case session_state::closed:
    case session_state::given_back:
        return;
    case session_state::giving_back:
        // Entered again before the first call is through: from the handler
        // of a fault or an abort in the middle of it. The encoder may be
        // what failed: the prepared sequence and the modes alone.
        if (!draws_cells()) send_prepared(session.encoder.restore_sequence());
        platform_restore_modes();
        session.state = session_state::given_back;
        return;
    case session_state::open:
        break;
    }
    session.state = session_state::giving_back;
    hand_back();
    session.state = session_state::given_back;
    platform_close();
}
