#include "console/escape/screen.h"

#include <algorithm>
#include <cstring>

namespace {

// Room for the longest piece one cell can need: a cursor move, a character
// set switch, a colour change and a glyph.
constexpr std::size_t largest_piece = 64;

// Decimal digits of a sequence's number (a position, a count, a colour
// code: never negative).
std::size_t decimal(int value, char* out)
{
    char digits[10];
    std::size_t n = 0;
    auto rest = static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// One escape sequence under construction, to weigh alternatives by length.
struct seq {
    char text[32];
    std::size_t len = 0;
    void add(const char* s) { while (*s) text[len++] = *s++; }
    void add_char(char c) { text[len++] = c; }
    void add_num(int v) { len += decimal(v, text + len); }
    void add(const seq& s)
    {
        std::memcpy(text + len, s.text, s.len);
        len += s.len;
    }
};

// The PC palette has blue in bit 0 and red in bit 2, the terminal the other
// way round.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foreground_code(std::uint8_t attr)
{
    unsigned fg = attr & 15u;
    return ansi_of_pc[fg & 7u] + ((fg & 8u) ? 90 : 30);
}

int background_code(std::uint8_t attr) { return ansi_of_pc[(attr >> 4) & 7u] + ((attr & 128u) ? 100 : 40); }

// The attribute with foreground and background exchanged, brightness with
// them.
constexpr std::uint8_t exchanged(std::uint8_t attr)
{
    unsigned fg = attr & 15u;
    unsigned bg = (attr >> 4) & 7u;
    unsigned bright_bg = (attr & 128u) ? 8u : 0u;
    return static_cast<std::uint8_t>((bg | bright_bg) | ((fg & 7u) << 4) | ((fg & 8u) ? 128u : 0u));
}

constexpr char restore_utf8[] = "\x1b[0m\x1b[?7h";
constexpr char restore_other[] = "\x1b(B\x1b[0m\x1b[?7h";

} // namespace

/*** Pieces of the output ***/

namespace {

// Where the piece that starts at `from` ends. The encoder sends CSI
// sequences (ESC [ ... final byte 0x40-0x7E), character-set switches
// (ESC ( x), single bytes and UTF-8 characters.
std::size_t end_of_piece_at(const char* data, std::size_t length, std::size_t from)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t end = from + 1;
    if (byte(from) == 0x1b && end < length) {
        if (byte(end) == '[') {
            ++end;
            while (end < length && (byte(end) < 0x40 || byte(end) > 0x7e)) ++end;
            ++end;
        } else {
            end += byte(end) == '(' ? 2 : 1;
        }
    } else if (byte(from) >= 0xc0) {
        end += byte(from) >= 0xf0 ? 3 : byte(from) >= 0xe0 ? 2 : 1;
    }
    return std::min(end, length);
}

} // namespace

std::size_t piece_end(std::span<const char> bytes, std::size_t at)
{
    std::size_t end = 0;
    while (end < at) end = end_of_piece_at(bytes.data(), bytes.size(), end);
    return end;
}

/*** Setting up ***/

void escape_screen::start(output_buffer& out, byte_sink& sink, const terminal_traits& traits, screen_size size)
{
    out_ = &out;
    sink_ = &sink;
    traits_ = traits;
    size.cols = std::clamp(size.cols, 1, max_cols);
    size.rows = std::clamp(size.rows, 1, max_rows);
    cols_ = kept_cols_ = size.cols;
    rows_ = size.rows;
    for (int row = 0; row < rows_; ++row) std::fill_n(row_start(row), cols_, cell{' ', 7, false});
    report_size(size);
    reported_rows_left_ = 0;
    shown_ = terminal_state{};
    append("\x1b[?7l", 5);
}

void escape_screen::learn(const terminal_traits& traits)
{
    // Whatever was drawn before went out as UTF-8.
    if (drawn_beyond_ascii_ && !traits.charset.utf8()) repaint_pending_ = true;
    traits_ = traits;
}

void escape_screen::report_size(screen_size size, int rows_left)
{
    reported_cols_ = std::clamp(size.cols, 1, max_cols);
    reported_rows_ = std::clamp(size.rows, 1, max_rows);
    reported_rows_left_ = rows_left < 0 || reported_rows_left_ < 0 ? -1 : reported_rows_left_ + rows_left;
}

int escape_screen::rows_left(int by_cursor)
{
    return reported_rows_left_ < 0 ? by_cursor : std::max(reported_rows_left_, by_cursor);
}

screen_size escape_screen::size() { return {reported_cols_, reported_rows_}; }

const char* escape_screen::restore_sequence() const
{
    return traits_.charset.utf8() ? restore_utf8 : restore_other;
}

/*** The buffer ***/

void output_buffer::append(const char* bytes, std::size_t n)
{
    std::memcpy(data_ + length_, bytes, n);
    length_ += n;
}

void escape_screen::reserve(std::size_t n)
{
    if (!out_->has_room(n)) sink_->send(*out_);
}

void escape_screen::append(const char* s, std::size_t n) { out_->append(s, n); }

/*** Cursor movement ***/

namespace {

// The shortest move along a row from column `from` (-1: not known) to `col`:
// from column 1 after a carriage return, or from where the cursor is.
seq move_along_row(int from, int col)
{
    seq from_start;
    from_start.add_char('\r');
    if (col > 0) {
        from_start.add("\x1b[");
        if (col > 1) from_start.add_num(col);
        from_start.add_char('C');
    }
    if (from < 0 || col == 0) return from_start;
    seq relative;
    relative.add("\x1b[");
    const int mag = col > from ? col - from : from - col;
    if (mag > 1) relative.add_num(mag);
    relative.add_char(col > from ? 'C' : 'D');
    return relative.len <= from_start.len ? relative : from_start;
}

} // namespace

// Moves the terminal's cursor with the shortest sequence we know of. A line
// feed leaves the column alone on some terminals and returns the carriage on
// others (a console that ignores the request to keep line feeds plain): one
// is sent only from column 1, where both leave the cursor.
void escape_screen::move_to(int col, int row)
{
    if (col == shown_.col && row == shown_.row) return;
    seq best;
    best.add("\x1b[");
    best.add_num(row + 1);
    if (col > 0) {
        best.add_char(';');
        best.add_num(col + 1);
    }
    best.add_char('H');
    if (shown_.row >= 0 && row >= shown_.row && row - shown_.row <= 4) {
        seq near;
        int from = shown_.col;
        if (row > shown_.row && from != 0) {
            near.add_char('\r');
            from = 0;
        }
        for (int r = shown_.row; r < row; ++r) near.add_char('\n');  // no scroll: row is on screen
        if (from != col) near.add(move_along_row(from, col));
        if (near.len < best.len) best = near;
    }
    append(best.text, best.len);
    shown_.col = col;
    shown_.row = row;
}

/*** Colours and character set ***/

// Erased and scrolled-in cells take the background in force without
// reverse video on most terminals: colours for them are sent as they are.
void escape_screen::set_colours(std::uint8_t attr, bool reverse_allowed)
{
    int fg = foreground_code(attr);
    int bg = background_code(attr);
    int reverse = 0;
    if (reverse_allowed && normal_attr_ >= 0 && attr != normal_attr_ &&
        attr == exchanged(static_cast<std::uint8_t>(normal_attr_))) {
        fg = foreground_code(static_cast<std::uint8_t>(normal_attr_));
        bg = background_code(static_cast<std::uint8_t>(normal_attr_));
        reverse = 1;
    }
    if (fg == shown_.fg && bg == shown_.bg && reverse == shown_.reverse) return;
    seq s;
    s.add("\x1b[");
    const char* separator = "";
    auto part = [&](int code) {
        s.add(separator);
        s.add_num(code);
        separator = ";";
    };
    if (shown_.reverse < 0) {
        // Nothing is known of the terminal's rendition: start from its own.
        part(0);
        shown_.reverse = 0;
    }
    if (reverse != shown_.reverse) part(reverse ? 7 : 27);
    if (fg != shown_.fg) part(fg);
    if (bg != shown_.bg) part(bg);
    s.add_char('m');
    append(s.text, s.len);
    shown_.fg = fg;
    shown_.bg = bg;
    shown_.reverse = reverse;
}

void escape_screen::set_line_drawing(bool on)
{
    if (on == shown_.line_drawing) return;
    append(on ? "\x1b(0" : "\x1b(B", 3);
    shown_.line_drawing = on;
}

/*** Cells ***/

void escape_screen::draw(int col, int row)
{
    cell& c = at(col, row);
    const glyph& g = traits_.charset.glyphs[c.ch];
    reserve(largest_piece);
    move_to(col, row);
    set_colours(c.attr);
    set_line_drawing(g.line_drawing);
    append(g.bytes, g.length);
    drawn_beyond_ascii_ |= g.length > 1 || g.line_drawing;
    // In the last column the cursor stays put with auto-wrap off, on every
    // terminal we know; not worth betting on, though.
    shown_.col = (col + 1 < cols_) ? col + 1 : -1;
    c.stale = false;
}

// Blanks the terminal erased in its own background get their colours.
void escape_screen::paint_stale(int row)
{
    if (!stale_rows_[row]) return;
    stale_rows_[row] = false;
    for (int col = 0; col < cols_; ++col) {
        if (at(col, row).stale) draw(col, row);
    }
}

void escape_screen::paint_all_stale()
{
    for (int row = 0; row < rows_; ++row) paint_stale(row);
}

void escape_screen::repaint_if_lost()
{
    if (repaint_pending_) repaint();
}

void escape_screen::repaint()
{
    repaint_pending_ = false;
    shown_ = terminal_state{};
    reserve(largest_piece);
    // Whatever ran while we were away may have left the line-drawing set in,
    // which terminals honour in UTF-8 too.
    append("\x1b(B\x1b[?7l", 8);
    for (int row = 0; row < rows_; ++row) {
        stale_rows_[row] = false;
        for (int col = 0; col < cols_; ++col) draw(col, row);
    }
}

void escape_screen::put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr)
{
    repaint_if_lost();
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
    at(col, row) = {ch, attr, false};
    draw(col, row);
}

void escape_screen::scroll_up(std::uint8_t fill_attr)
{
    repaint_if_lost();
    const int bottom = rows_ - 1;
    // The row that leaves the bottom is done: it scrolls on in its colours.
    if (!traits_.erases_in_colour) paint_stale(bottom);
    for (int row = 0; row < bottom; ++row) {
        std::memcpy(row_start(row), row_start(row + 1), static_cast<std::size_t>(kept_cols_) * sizeof(cell));
        stale_rows_[row] = stale_rows_[row + 1];
    }
    std::fill_n(row_start(bottom), kept_cols_, cell{' ', fill_attr, true});
    stale_rows_[bottom] = true;

    reserve(largest_piece);
    // Terminals that erase in colour fill a scrolled-in row with the colours
    // in force.
    set_colours(fill_attr, false);
    // From column 1, where the line feed leaves the cursor whether or not it
    // returns the carriage.
    move_to(0, bottom);
    append("\n", 1);
}

void escape_screen::clear(std::uint8_t attr)
{
    repaint_if_lost();
    normal_attr_ = attr;
    for (int row = 0; row < rows_; ++row) {
        std::fill_n(row_start(row), kept_cols_, cell{' ', attr, true});
        stale_rows_[row] = true;
    }
    reserve(largest_piece);
    set_colours(attr, false);
    append("\x1b[H\x1b[2J", 7);
    shown_.col = 0;
    shown_.row = 0;
}

void escape_screen::place_cursor(int col, int row)
{
    wanted_cursor_.col = col;
    wanted_cursor_.row = row;
}

void escape_screen::resize(screen_size size, int dropped, std::uint8_t fill_attr)
{
    size.cols = std::clamp(size.cols, 1, max_cols);
    size.rows = std::clamp(size.rows, 1, max_rows);
    dropped = std::clamp(dropped, 0, rows_);
    if (dropped > 0) {
        for (int row = 0; row + dropped < rows_; ++row) {
            std::memcpy(row_start(row), row_start(row + dropped), static_cast<std::size_t>(kept_cols_) * sizeof(cell));
        }
    }
    const int rows_kept = rows_ - dropped;
    const int wider = std::max(kept_cols_, size.cols);
    for (int row = 0; row < size.rows; ++row) {
        int from = row < rows_kept ? kept_cols_ : 0;
        std::fill(row_start(row) + from, row_start(row) + wider, cell{' ', fill_attr, false});
    }
    kept_cols_ = wider;
    cols_ = size.cols;
    rows_ = size.rows;
    reported_rows_left_ = 0;
    wanted_cursor_.col = std::min(wanted_cursor_.col, cols_ - 1);
    wanted_cursor_.row = std::min(wanted_cursor_.row, rows_ - 1);
    // The terminal clipped or reflowed what it showed; every cell is drawn
    // again, in its colours, which also covers terminals that don't erase in
    // colour.
    repaint_pending_ = true;
}

/*** Up to date ***/

void escape_screen::bring_up_to_date()
{
    repaint_if_lost();
    if (!traits_.erases_in_colour) paint_all_stale();
    reserve(largest_piece);
    move_to(wanted_cursor_.col, wanted_cursor_.row);
}

void escape_screen::finish()
{
    bring_up_to_date();
    set_line_drawing(false);
    append(restore_utf8, sizeof restore_utf8 - 1);
}
