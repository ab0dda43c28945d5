#include "tests/support/encoder_check.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "console/linux/charset.h"
#include "console/escape/screen.h"
#include "tests/support/memory_screen.h"

namespace {

/*** Colours ***/

// Colours as the emulator has them: a palette index, or one of these.
constexpr int default_fg = -1;
constexpr int default_bg = -2;
constexpr int not_indexed = -3;
// Erased under reverse video: terminals disagree on what shows.
constexpr int uncertain = -4;

// The PC palette has blue in bit 0 and red in bit 2, the terminal's palette
// the other way round; bit 3 of each is brightness.
int terminal_index(unsigned pc)
{
    return static_cast<int>(((pc & 1u) << 2) | (pc & 2u) | ((pc >> 2) & 1u) | (pc & 8u));
}

struct colours {
    int fg;
    int bg;
    bool operator==(const colours&) const = default;
};

colours colours_of(std::uint8_t attr)
{
    return {terminal_index(attr & 15u), terminal_index(((attr >> 4) & 7u) | ((attr & 128u) ? 8u : 0u))};
}

// The attribute with foreground and background exchanged, brightness with
// them: the encoder may draw it as reverse video of the normal colours.
std::uint8_t exchanged(std::uint8_t attr)
{
    return static_cast<std::uint8_t>(((attr >> 4) & 7u) | ((attr & 128u) ? 8u : 0u) | ((attr & 7u) << 4) |
                                     ((attr & 8u) ? 128u : 0u));
}

std::string code_point_name(char32_t c)
{
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
    return out.str();
}

std::string colour_name(int c)
{
    switch (c) {
    case default_fg: return "default fg";
    case default_bg: return "default bg";
    case not_indexed: return "rgb";
    case uncertain: return "erased in reverse";
    default: return std::to_string(c);
    }
}

/*** What the terminal shows ***/

// The line-drawing set's characters for 0x60-0x7E, as the emulator has
// them (its less-or-equal and greater-or-equal are the slanted ones).
constexpr char32_t line_drawing[31] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2A7D, 0x2A7E, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// The character a terminal shows for a glyph of the set.
char32_t shown_of(const glyph& g, bool utf8)
{
    auto b = [&g](int i) { return static_cast<char32_t>(static_cast<unsigned char>(g.bytes[i])); };
    if (g.line_drawing) return b(0) >= 0x60 && b(0) < 0x7F ? line_drawing[b(0) - 0x60] : b(0);
    if (!utf8 || g.length == 1) return b(0);
    if (g.length == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// A console that ignores the modes the encoder asks for: a line feed
// returns the carriage (LNM, as where DISABLE_NEWLINE_AUTO_RETURN is not
// honoured) and auto-wrap stays on.
constexpr std::string_view line_feed_returns = "\x1b[20h";
constexpr std::string_view auto_wrap_off = "\x1b[?7l";

struct shown_cell {
    char32_t ch = ' ';
    colours c{default_fg, default_bg};
};

// A terminal on the emulator's state layer, with cells of our own so that
// it can erase either in the colours in force or in its own background.
class emulator {
public:
    emulator(int cols, int rows, bool utf8, bool erases_in_colour, bool plain_modes_ignored)
        : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows), latin1_(!utf8), erases_in_colour_(erases_in_colour),
          plain_modes_ignored_(plain_modes_ignored), cells_(static_cast<std::size_t>(cols * rows))
    {
        vterm_set_utf8(vt_, 1);
        state_ = vterm_obtain_state(vt_);
        static constexpr VTermStateCallbacks callbacks = {
            .putglyph = [](VTermGlyphInfo* info, VTermPos pos, void* self) {
                return static_cast<emulator*>(self)->put(info, pos);
            },
            .movecursor = nullptr,
            .scrollrect = nullptr,
            .moverect = [](VTermRect dest, VTermRect src, void* self) {
                return static_cast<emulator*>(self)->move(dest, src);
            },
            .erase = [](VTermRect rect, int, void* self) { return static_cast<emulator*>(self)->erase(rect); },
            .initpen = nullptr,
            .setpenattr = nullptr,
            .settermprop = nullptr,
            .bell = nullptr,
            .resize = [](int rows, int cols, VTermPos*, void* self) {
                return static_cast<emulator*>(self)->resize(cols, rows);
            },
            .setlineinfo = nullptr,
        };
        static constexpr VTermParserCallbacks unknown = {
            .text = nullptr,
            .control = [](unsigned char c, void* self) {
                return static_cast<emulator*>(self)->not_understood("control " + std::to_string(c));
            },
            .escape = [](const char* bytes, std::size_t len, void* self) {
                return static_cast<emulator*>(self)->not_understood("ESC " + std::string(bytes, len));
            },
            .csi = [](const char* leader, const long args[], int argcount, const char*, char command, void* self) {
                std::string text = "CSI ";
                if (leader) text += leader;
                for (int i = 0; i < argcount; ++i) text += std::to_string(CSI_ARG(args[i])) + ";";
                return static_cast<emulator*>(self)->not_understood(text + command);
            },
            .osc = nullptr,
            .dcs = nullptr,
            .resize = nullptr,
        };
        vterm_state_set_callbacks(state_, &callbacks, this);
        vterm_state_set_unrecognised_fallbacks(state_, &unknown, this);
        vterm_state_reset(state_, 1);
        if (plain_modes_ignored_) vterm_input_write(vt_, line_feed_returns.data(), line_feed_returns.size());
    }
    ~emulator() { vterm_free(vt_); }
    emulator(const emulator&) = delete;
    emulator& operator=(const emulator&) = delete;

    // What the encoder sends. A terminal that ignores the request to turn
    // auto-wrap off never sees it (the encoder sends each sequence within one
    // buffer).
    void write(const char* bytes, std::size_t n)
    {
        if (!plain_modes_ignored_) {
            write_as_received(bytes, n);
            return;
        }
        std::string kept(bytes, n);
        for (std::size_t at; (at = kept.find(auto_wrap_off)) != std::string::npos;) kept.erase(at, auto_wrap_off.size());
        write_as_received(kept.data(), kept.size());
    }
    void write(std::string_view s) { write(s.data(), s.size()); }
    void set_size(int cols, int rows) { vterm_set_size(vt_, rows, cols); }

    const shown_cell& at(int col, int row) const { return cells_.at(static_cast<std::size_t>(row * cols_ + col)); }
    VTermPos cursor() const
    {
        VTermPos pos;
        vterm_state_get_cursorpos(state_, &pos);
        return pos;
    }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // Sequences the terminal did not know, which a real one might show.
    std::string unknown_sequences;

private:
    // The emulator reads UTF-8 only: an ISO 8859-1 terminal is one whose
    // bytes from 0xA0 on are read as those characters. Bytes 0x80-0x9F are
    // control codes there (0x9B starts a sequence), never to be sent.
    void write_as_received(const char* bytes, std::size_t n)
    {
        if (!latin1_) {
            vterm_input_write(vt_, bytes, n);
            return;
        }
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x80 && b < 0xA0) not_understood("C1 control " + std::to_string(b));
            if (b < 0x80) {
                text += static_cast<char>(b);
            } else if (b >= 0xA0) {
                text += static_cast<char>(0xC0 | (b >> 6));
                text += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        vterm_input_write(vt_, text.data(), text.size());
    }

    shown_cell& cell(int col, int row) { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
    bool inside(int col, int row) const { return col >= 0 && col < cols_ && row >= 0 && row < rows_; }

    int pen_colour(VTermAttr which) const
    {
        VTermValue v;
        vterm_state_get_penattr(state_, which, &v);
        if (VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return default_fg;
        if (VTERM_COLOR_IS_DEFAULT_BG(&v.color)) return default_bg;
        return VTERM_COLOR_IS_INDEXED(&v.color) ? v.color.indexed.idx : not_indexed;
    }
    bool pen_reverse() const
    {
        VTermValue v;
        vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &v);
        return v.boolean != 0;
    }

    int put(VTermGlyphInfo* info, VTermPos pos)
    {
        colours c{pen_colour(VTERM_ATTR_FOREGROUND), pen_colour(VTERM_ATTR_BACKGROUND)};
        if (pen_reverse()) std::swap(c.fg, c.bg);
        for (int i = 0; i < std::max(info->width, 1); ++i) {
            if (inside(pos.col + i, pos.row)) cell(pos.col + i, pos.row) = {i == 0 ? info->chars[0] : U'\0', c};
        }
        return 1;
    }

    int move(VTermRect dest, VTermRect src)
    {
        std::vector<shown_cell> copy;
        for (int row = src.start_row; row < src.end_row; ++row)
            for (int col = src.start_col; col < src.end_col; ++col)
                copy.push_back(inside(col, row) ? at(col, row) : shown_cell{});
        auto from = copy.begin();
        for (int row = dest.start_row; row < dest.end_row; ++row)
            for (int col = dest.start_col; col < dest.end_col; ++col, ++from)
                if (inside(col, row)) cell(col, row) = *from;
        return 1;
    }

    int erase(VTermRect rect)
    {
        shown_cell blank;
        if (erases_in_colour_) {
            blank.c = {pen_colour(VTERM_ATTR_FOREGROUND), pen_colour(VTERM_ATTR_BACKGROUND)};
            if (pen_reverse()) blank.c = {uncertain, uncertain};
        }
        for (int row = rect.start_row; row < rect.end_row; ++row)
            for (int col = rect.start_col; col < rect.end_col; ++col)
                if (inside(col, row)) cell(col, row) = blank;
        return 1;
    }

    // Cells new to the window take the terminal's own colours; what they
    // show does not matter, the encoder draws a resized window again.
    int resize(int cols, int rows)
    {
        std::vector<shown_cell> cells(static_cast<std::size_t>(cols * rows));
        for (int row = 0; row < std::min(rows, rows_); ++row)
            for (int col = 0; col < std::min(cols, cols_); ++col)
                cells[static_cast<std::size_t>(row * cols + col)] = at(col, row);
        cells_ = std::move(cells);
        cols_ = cols;
        rows_ = rows;
        return 1;
    }

    int not_understood(const std::string& what)
    {
        unknown_sequences += what + "\n";
        return 1;
    }

    VTerm* vt_;
    VTermState* state_;
    int cols_;
    int rows_;
    bool latin1_;
    bool erases_in_colour_;
    bool plain_modes_ignored_;
    std::vector<shown_cell> cells_;
};

// The encoder's bytes go to the emulator as they are sent.
struct emulator_sink final : byte_sink {
    explicit emulator_sink(emulator& t) : terminal(t) {}
    void send(output_buffer& out) override
    {
        terminal.write(out.bytes().data(), out.bytes().size());
        out.clear();
    }
    emulator& terminal;
};

/*** The script ***/

class script_reader {
public:
    explicit script_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    std::uint8_t next() { return done() ? 0 : bytes_[at_++]; }
    // A number from 0 to n-1.
    int below(int n) { return next() % n; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Sizes are small, for speed and so that random cells meet; now and then a
// large one, so that a repaint overruns the output buffer.
int columns_from(std::uint8_t b) { return b >= 240 ? 120 + b % 16 : 1 + b % 48; }
int rows_from(std::uint8_t b) { return b >= 240 ? 40 + b % 16 : 1 + b % 16; }

enum class call { text, put_cell, scroll_up, clear, resize, place_cursor, flush, stop_and_continue };

// Most calls write text, as the console does.
constexpr call calls[16] = {
    call::text,   call::text,       call::text,   call::text,         call::put_cell,      call::put_cell,
    call::text,   call::scroll_up,  call::clear,  call::resize,       call::place_cursor,  call::place_cursor,
    call::flush,  call::flush,      call::scroll_up, call::stop_and_continue,
};

// What a shell may leave on the terminal while the program is stopped.
constexpr std::string_view shell_scribble =
    "\x1b[31;44m\x1b[2;3Hstopped\r\n$ \x1b[7mfg\x1b(0qx\x1b[0J\n\n\x1b[1;1H";

class trial {
public:
    trial(std::span<const std::uint8_t> script, bool narrate) : in_(script), narrate_(narrate)
    {
        std::uint8_t setup = in_.next();
        bool utf8 = (setup & 1u) == 0;
        bool erases_in_colour = (setup & 2u) == 0;
        learns_late_ = (setup & 4u) != 0;
        plain_modes_ignored_ = (setup & 8u) != 0;
        int cols = columns(in_.next());
        int rows = rows_from(in_.next());
        normal_ = in_.next();

        static const terminal_charset latin1 = charset_named("ISO-8859-1");
        traits_ = {utf8 ? terminal_charset{} : latin1, erases_in_colour};
        terminal_ = std::make_unique<emulator>(cols, rows, utf8, erases_in_colour, plain_modes_ignored_);
        sink_ = std::make_unique<emulator_sink>(*terminal_);
        out_ = std::make_unique<output_buffer>();
        memory_ = std::make_unique<memory_screen>(cols, rows);
        encoder_ = std::make_unique<escape_screen>();
        encoder_->start(*out_, *sink_, learns_late_ ? terminal_traits{} : traits_, {cols, rows});
        note("start " + std::to_string(cols) + "x" + std::to_string(rows) + (utf8 ? " utf-8" : " latin-1") +
             (erases_in_colour ? "" : " erasing in its own background") + (learns_late_ ? ", learnt late" : "") +
             (plain_modes_ignored_ ? ", line feeds returning and auto-wrap on" : ""));
        // The console clears before anything else.
        clear(normal_);
    }

    std::string run()
    {
        while (!in_.done() && failure_.empty()) step();
        if (failure_.empty()) finish();
        if (failure_.empty()) return {};
        return narrate_ ? failure_ + "\nafter:\n" + story_.str() : failure_;
    }

private:
    // With auto-wrap on, at least two: the emulator keeps a pending wrap
    // through a carriage return or a line feed that does not move the
    // cursor, which in a one-column window none does.
    int columns(std::uint8_t b) const { return plain_modes_ignored_ ? std::max(2, columns_from(b)) : columns_from(b); }
    int cols() const { return memory_->cols; }
    int rows() const { return memory_->rows; }

    void note(const std::string& line)
    {
        if (narrate_) story_ << "  " << line << "\n";
    }

    std::uint8_t attribute()
    {
        switch (in_.below(4)) {
        case 0: return normal_;
        case 1: return exchanged(normal_);
        default: return in_.next();
        }
    }

    // The programs' first screen, drawn before the terminal is learnt, is
    // ASCII: the rest may need to know the character set.
    std::uint8_t character()
    {
        std::uint8_t ch = in_.next();
        return learns_late_ ? static_cast<std::uint8_t>(' ' + ch % 95) : ch;
    }

    void step()
    {
        switch (calls[in_.below(16)]) {
        case call::text: {
            int row = in_.below(rows());
            int col = in_.below(cols());
            int length = 1 + in_.below(12);
            std::uint8_t attr = attribute();
            std::string text;
            for (int i = 0; i < length && col + i < cols(); ++i) {
                std::uint8_t ch = character();
                text += std::to_string(ch) + " ";
                encoder_->put_cell(col + i, row, ch, attr);
                memory_->put_cell(col + i, row, ch, attr);
            }
            note("text at " + std::to_string(col) + "," + std::to_string(row) + " attr " + std::to_string(attr) +
                 ": " + text);
            break;
        }
        case call::put_cell: {
            // Now and then just outside the window: ignored by both.
            int col = in_.below(cols() + 1);
            int row = in_.below(rows());
            std::uint8_t ch = character();
            std::uint8_t attr = attribute();
            note("put_cell " + std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(ch) + " attr " +
                 std::to_string(attr));
            encoder_->put_cell(col, row, ch, attr);
            memory_->put_cell(col, row, ch, attr);
            break;
        }
        case call::scroll_up: {
            std::uint8_t fill = attribute();
            note("scroll_up " + std::to_string(fill));
            encoder_->scroll_up(fill);
            memory_->scroll_up(fill);
            break;
        }
        case call::clear:
            clear(attribute());
            break;
        case call::resize: {
            screen_size size{columns(in_.next()), rows_from(in_.next())};
            int dropped = in_.below(rows() + 1);
            std::uint8_t fill = attribute();
            note("resize " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + " dropping " +
                 std::to_string(dropped) + " fill " + std::to_string(fill));
            // The terminal first, then the back end learns of it, then the
            // console moves its window.
            terminal_->set_size(size.cols, size.rows);
            encoder_->report_size(size);
            encoder_->resize(size, dropped, fill);
            memory_->resize(size, dropped, fill);
            // The cursor stays inside a window that shrank under it, until
            // the console places it again.
            cursor_col_ = std::min(cursor_col_, size.cols - 1);
            cursor_row_ = std::min(cursor_row_, size.rows - 1);
            break;
        }
        case call::place_cursor: {
            int col = in_.below(cols());
            int row = in_.below(rows());
            note("place_cursor " + std::to_string(col) + "," + std::to_string(row));
            encoder_->place_cursor(col, row);
            memory_->place_cursor(col, row);
            cursor_col_ = col;
            cursor_row_ = row;
            break;
        }
        case call::flush:
            flush();
            break;
        case call::stop_and_continue:
            // The terminal given back as on a stop, once what was under way
            // has gone out; the shell's own output, then the program
            // continued.
            note("stop and continue");
            send_up_to_date();
            terminal_->write(encoder_->restore_sequence());
            terminal_->write(shell_scribble);
            encoder_->lose_picture();
            break;
        }
    }

    // The flush, as the session makes it.
    void send_up_to_date()
    {
        encoder_->bring_up_to_date();
        sink_->send(*out_);
    }

    void clear(std::uint8_t attr)
    {
        note("clear " + std::to_string(attr));
        normal_ = attr;
        encoder_->clear(attr);
        memory_->clear(attr);
    }

    void flush()
    {
        note("flush");
        send_up_to_date();
        if (learns_late_) {
            learns_late_ = false;
            encoder_->learn(traits_);
            send_up_to_date();
        }
        compare();
    }

    // The terminal given back at the end: the picture and the cursor stay,
    // and what is written next shows in the terminal's own colours and
    // character set.
    void finish()
    {
        if (learns_late_) flush();  // the programs learn before any key
        note("finish");
        encoder_->finish();
        sink_->send(*out_);
        compare();
        if (!failure_.empty()) return;
        VTermPos at = terminal_->cursor();
        terminal_->write("q");
        const shown_cell& after = terminal_->at(at.col, at.row);
        if (after.ch != U'q' || after.c != colours{default_fg, default_bg})
            failure_ = "after the end, a q shows as " + code_point_name(after.ch) + " in " + colour_name(after.c.fg) +
                       " on " + colour_name(after.c.bg) + "\n";
    }

    void compare()
    {
        std::ostringstream out;
        if (!terminal_->unknown_sequences.empty()) out << "sequences the terminal did not know:\n" << terminal_->unknown_sequences;
        if (terminal_->cols() != cols() || terminal_->rows() != rows()) {
            failure_ = "the terminal is " + std::to_string(terminal_->cols()) + "x" + std::to_string(terminal_->rows());
            return;
        }
        int differences = 0;
        for (int row = 0; row < rows(); ++row) {
            for (int col = 0; col < cols(); ++col) {
                const memory_cell& want = memory_->at(col, row);
                char32_t ch = shown_of(traits_.charset.glyphs[want.ch], traits_.charset.utf8());
                colours c = colours_of(want.attr);
                const shown_cell& got = terminal_->at(col, row);
                char32_t got_ch = got.ch == 0 ? U' ' : got.ch;
                if (got_ch == ch && got.c == c) continue;
                if (++differences > 8) continue;
                out << "cell " << col << "," << row << ": byte " << int(want.ch) << " attr " << int(want.attr)
                    << " should show " << code_point_name(ch) << " in " << colour_name(c.fg) << " on "
                    << colour_name(c.bg) << ", shows " << code_point_name(got_ch) << " in " << colour_name(got.c.fg)
                    << " on " << colour_name(got.c.bg) << "\n";
            }
        }
        if (differences > 8) out << "... " << differences << " cells differ\n";
        VTermPos cursor = terminal_->cursor();
        if (cursor.col != cursor_col_ || cursor.row != cursor_row_)
            out << "cursor at " << cursor.col << "," << cursor.row << ", placed at " << cursor_col_ << ","
                << cursor_row_ << "\n";
        failure_ = out.str();
    }

    script_reader in_;
    bool narrate_;
    bool learns_late_ = false;
    bool plain_modes_ignored_ = false;
    std::uint8_t normal_ = 0x70;
    int cursor_col_ = 0;
    int cursor_row_ = 0;
    terminal_traits traits_;
    std::unique_ptr<emulator> terminal_;
    std::unique_ptr<emulator_sink> sink_;
    std::unique_ptr<output_buffer> out_;
    std::unique_ptr<memory_screen> memory_;
    std::unique_ptr<escape_screen> encoder_;
    std::ostringstream story_;
    std::string failure_;
};

} // namespace

std::string encoder_disagreement(std::span<const std::uint8_t> script, bool narrate)
{
    return trial(script, narrate).run();
}
