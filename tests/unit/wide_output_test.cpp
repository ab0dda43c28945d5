// The escape path's output on Windows: the encoder's bytes reach the console
// as UTF-16 in one write a flush, and a terminal shows them as the cells
// were drawn. (The size looked at with each flush is the session's: its
// test.)
#include <gtest/gtest.h>

#include <vterm.h>

#include <string>
#include <vector>

#include "console/escape/screen.h"
#include "console/windows/wide_output.h"
#include "tests/support/case_names.h"

namespace {

// UTF-16 back to UTF-8, for the terminal emulator.
std::string utf8_of(const std::u16string& text)
{
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

// A console with a window of the given size that passes what it is written
// on to a terminal emulator, as Windows Terminal gets it.
struct fake_console final : console_text_output {
    explicit fake_console(screen_size size) : vt(vterm_new(size.rows, size.cols))
    {
        vterm_set_utf8(vt, 1);
        vt_screen = vterm_obtain_screen(vt);
        vterm_screen_reset(vt_screen, 1);
    }
    ~fake_console() { vterm_free(vt); }
    fake_console(const fake_console&) = delete;
    fake_console& operator=(const fake_console&) = delete;

    std::size_t write(const char16_t* text, std::size_t units) override
    {
        const std::size_t n = std::min(units, most_a_write);
        writes.emplace_back(text, n);
        const std::string bytes = utf8_of(writes.back());
        vterm_input_write(vt, bytes.data(), bytes.size());
        return n;
    }

    VTermScreenCell cell(int col, int row)
    {
        VTermScreenCell c{};
        vterm_screen_get_cell(vt_screen, VTermPos{row, col}, &c);
        return c;
    }
    VTermPos cursor()
    {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }

    std::size_t most_a_write = static_cast<std::size_t>(-1);
    std::vector<std::u16string> writes;
    VTerm* vt;
    VTermScreen* vt_screen;
};

// The encoder's bytes through the writer, as the Windows platform writes
// each flush of the session's.
struct drawing final : byte_sink {
    explicit drawing(screen_size size) : console(size) { screen.start(out, *this, terminal_traits{}, size); }
    void send(output_buffer& bytes) override
    {
        EXPECT_TRUE(writer.write(console, bytes.bytes()));
        bytes.clear();
    }
    void flush()
    {
        screen.bring_up_to_date();
        send(out);
    }
    fake_console console;
    wide_writer writer;
    output_buffer out;
    escape_screen screen;
};

// Every cell of a row written as the console screen writes them.
void write_row(escape_screen& screen, int row, const std::string& cp437, std::uint8_t attr)
{
    for (std::size_t i = 0; i < cp437.size(); ++i)
        screen.put_cell(static_cast<int>(i), row, static_cast<std::uint8_t>(cp437[i]), attr);
}

TEST(wide_output, a_flush_is_one_write_and_the_terminal_shows_the_cells)
{
    static drawing d({80, 25});
    d.screen.clear(0x70);
    // Code page 437's box pieces, and a compared cell (the normal colours
    // exchanged) among normal ones.
    write_row(d.screen, 2, "\xDA\xC4\xC4\xBF", 0x70);
    d.screen.put_cell(5, 2, '7', 0x07);
    d.screen.place_cursor(9, 4);
    d.flush();
    ASSERT_EQ(d.console.writes.size(), 1u);
    EXPECT_EQ(d.console.writes[0].find(u'\x1b'), 0u);  // sequences, not bytes of cells
    EXPECT_NE(d.console.writes[0].find(u"\u250C\u2500\u2500\u2510"), std::u16string::npos);
    EXPECT_EQ(d.console.cell(0, 2).chars[0], 0x250Cu);
    EXPECT_EQ(d.console.cell(3, 2).chars[0], 0x2510u);
    // Reverse video, whatever colours the terminal's scheme gives.
    EXPECT_FALSE(d.console.cell(4, 2).attrs.reverse);
    EXPECT_TRUE(d.console.cell(5, 2).attrs.reverse);
    EXPECT_EQ(d.console.cursor().col, 9);
    EXPECT_EQ(d.console.cursor().row, 4);
}

TEST(wide_output, more_than_a_buffer_goes_in_whole_writes_and_a_partial_write_sends_the_rest)
{
    static drawing d({80, 25});
    d.console.most_a_write = 1000;
    d.screen.clear(0x70);
    // Far more than the 16 KiB buffer: each cell in other colours.
    for (int pass = 0; pass < 8; ++pass)
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                d.screen.put_cell(col, row, static_cast<std::uint8_t>('A' + pass), (col + pass) % 2 ? 0x70 : 0x1E);
    d.screen.place_cursor(0, 0);
    d.flush();
    std::size_t units = 0;
    for (const auto& w : d.console.writes) units += w.size();
    // Each buffer sent whole: as many writes as it takes at 1000 units.
    EXPECT_LE(d.console.writes.size(), units / 1000 + 1 + units / output_buffer::capacity);
    for (int col = 0; col < 80; ++col) EXPECT_EQ(d.console.cell(col, 24).chars[0], static_cast<uint32_t>('H'));
}

// Windows Terminal keeps what line feeds push off the top.
TEST(wide_output, scrolls_with_line_feeds)
{
    static drawing d({80, 25});
    d.screen.clear(0x70);
    d.screen.put_cell(0, 24, 'a', 0x70);
    d.screen.scroll_up(0x70);
    d.screen.place_cursor(0, 24);
    d.flush();
    ASSERT_EQ(d.console.writes.size(), 1u);
    EXPECT_NE(d.console.writes[0].find(u'\n'), std::u16string::npos);
    EXPECT_EQ(d.console.cell(0, 23).chars[0], static_cast<uint32_t>('a'));
}

struct utf8_case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class utf16_of_utf8 : public ::testing::TestWithParam<utf8_case> {};

TEST_P(utf16_of_utf8, converts)
{
    const utf8_case& c = GetParam();
    std::u16string out(c.bytes.size(), u'\0');
    out.resize(utf16_from_utf8(c.bytes.data(), c.bytes.size(), out.data()));
    EXPECT_EQ(out, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    windows, utf16_of_utf8,
    ::testing::Values(utf8_case{"ascii_and_sequences", "\x1b[7mD", u"\x1b[7mD"},
                      utf8_case{"two_bytes", "\xC3\xA9", u"\u00E9"},
                      utf8_case{"box_pieces", "\xE2\x94\x8C\xE2\x94\x80", u"\u250C\u2500"},
                      utf8_case{"beyond_the_basic_plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      utf8_case{"lone_continuation", "a\x80" "b", u"a\uFFFDb"},
                      utf8_case{"cut_short", "a\xE2\x94", u"a\uFFFD\uFFFD"},
                      utf8_case{"overlong", "\xC0\x80", u"\uFFFD\uFFFD"},
                      utf8_case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}),
    by_case_name{});

} // namespace
