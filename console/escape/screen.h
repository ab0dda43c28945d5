// Cells to the bytes a terminal draws them with: the one encoder of escape
// sequences, which the console session draws with on every console that
// speaks them (a Linux terminal, the browser's terminal, the Windows console
// in its escape mode). It keeps a copy of what the window should show, so
// that it can draw the window again when the terminal lost or mangled it
// (the program stopped and continued, the window resized), and it sends
// each cell with the shortest cursor move and only the colour changes the
// terminal needs.
//
// Sequences it relies on: CUP, CUF/CUB, CR, LF (sent only from the first
// column, so that it means the same whether or not it returns the carriage),
// ED 2, SGR 0/7/27 and 30-37/40-47/90-97/100-107, and on terminals that are
// not UTF-8 the line-drawing set, ESC ( 0 / ESC ( B. It asks for auto-wrap
// off (DECAWM) but does not rely on it: nothing is written after the last
// column without a move that ends a pending wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/screen_device.h"
#include "console/terminal_charset.h"

// Bytes collected for the terminal, to go out in one write where possible:
// the console session's, which the encoder fills and the session sends.
class output_buffer {
public:
    static constexpr std::size_t capacity = 16384;

    bool has_room(std::size_t n) const { return length_ + n <= capacity; }
    void append(const char* bytes, std::size_t n);
    std::span<const char> bytes() const { return {data_, length_}; }
    void clear() { length_ = 0; }

private:
    char data_[capacity];
    std::size_t length_ = 0;
};

// The first place from `at` on where the terminal is between pieces (an
// escape sequence, a character's UTF-8 bytes, a single byte) of bytes that
// start between two: when the rest must be dropped, what still goes out so
// that the terminal is not left inside a sequence that would swallow what
// comes next.
std::size_t piece_end(std::span<const char> bytes, std::size_t at);

// Where the buffer goes when it is full: the session's flush in the
// programs.
class byte_sink {
public:
    // Sends what the buffer holds and empties it.
    virtual void send(output_buffer& out) = 0;

protected:
    ~byte_sink() = default;
};

class escape_screen final : public screen_device {
public:
    // The largest window the copy of the cells can hold.
    static constexpr int max_cols = 1024;
    static constexpr int max_rows = 512;

    // Starts drawing on a terminal of the given size, into `out`, which
    // `sink` sends whenever it is full: auto-wrap off (our own record
    // decides where lines break) and nothing known of the terminal's state.
    void start(output_buffer& out, byte_sink& sink, const terminal_traits& traits, screen_size size);

    // What the terminal can do, learnt after drawing has begun: the first
    // screen needs none of it, and asking costs time the user would wait.
    void learn(const terminal_traits& traits);

    void put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) override;
    void scroll_up(std::uint8_t fill_attr) override;
    void clear(std::uint8_t attr) override;
    void place_cursor(int col, int row) override;
    screen_size size() override;
    void resize(screen_size size, int dropped, std::uint8_t fill_attr) override;

    // The terminal now has this size (from the session, when it looks), and
    // this many rows of its window moved up out of it since the last report,
    // as the terminal showed: -1 where it can't say.
    void report_size(screen_size size, int rows_left = -1);
    int rows_left(int by_cursor) override;

    // The row the terminal's cursor stands on once the bytes so far are
    // drawn; -1 where that is not known.
    int terminal_cursor_row() const { return shown_.row; }

    // A change of size has been reported and not yet followed: the rows the
    // encoder keeps are still those of the old window.
    bool follow_pending() const { return reported_cols_ != cols_ || reported_rows_ != rows_; }

    // Everything the user is to see now goes into the buffer: the window
    // whole, in its colours, the visible cursor where it is to stand. The
    // buffer's owner sends it.
    void bring_up_to_date();

    // What gives the terminal back goes into the buffer after that: the
    // terminal's own colours, auto-wrap and character set.
    void finish();

    // The terminal no longer shows what we drew (it was the user's while the
    // program was stopped): draw it all again at the next chance.
    void lose_picture() { repaint_pending_ = true; }

    // What gives the terminal back without the encoder, prepared: for the
    // ways out that can't trust it (an output the user insisted on dropping,
    // a fault or an abort in the middle of giving the terminal back).
    const char* restore_sequence() const;

private:
    // Trivial, so that the copy is zeros in the program image until used
    // rather than a megabyte written at start-up.
    struct cell {
        std::uint8_t ch;
        std::uint8_t attr;
        // Erased by the terminal and not drawn since: where the terminal
        // erases in its own background, a blank still to paint.
        bool stale;
    };

    // What the terminal shows now as far as we know: -1 where we can't be
    // sure.
    struct terminal_state {
        int col = -1;
        int row = -1;
        int fg = -1;  // SGR codes in force
        int bg = -1;
        int reverse = -1;
        bool line_drawing = false;  // the line-drawing set is switched in
    };

    // Where the visible cursor is to stand when the user next looks.
    struct position {
        int col = 0;
        int row = 0;
    };

    cell* row_start(int row) { return cells_ + row * max_cols; }
    cell& at(int col, int row) { return row_start(row)[col]; }

    void reserve(std::size_t n);
    void append(const char* s, std::size_t n);

    void move_to(int col, int row);
    void set_colours(std::uint8_t attr, bool reverse_allowed = true);
    void set_line_drawing(bool on);
    void draw(int col, int row);
    void paint_stale(int row);
    void paint_all_stale();
    void repaint_if_lost();
    void repaint();

    output_buffer* out_ = nullptr;
    byte_sink* sink_ = nullptr;
    terminal_traits traits_;
    terminal_state shown_;
    position wanted_cursor_;
    int cols_ = 80;
    int rows_ = 25;
    // Columns of the copy in use: those of the widest window so far.
    int kept_cols_ = 80;
    // The terminal's size as the session last reported it.
    int reported_cols_ = 80;
    int reported_rows_ = 25;
    // The rows that left the window in the changes of size reported since
    // the last one followed, as the terminal showed; -1 where one of them
    // could not say.
    int reported_rows_left_ = 0;
    // The colours of the last clear: an attribute with its foreground and
    // background exchanged is sent as reverse video of them, which shows on
    // terminals without colour too.
    int normal_attr_ = -1;
    bool repaint_pending_ = false;
    bool drawn_beyond_ascii_ = false;
    bool stale_rows_[max_rows] = {};
    cell cells_[max_cols * max_rows];
};
