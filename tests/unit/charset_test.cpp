#include <gtest/gtest.h>

#include <string>

#include "console/linux/charset.h"

namespace {

std::string bytes_of(const glyph& g) { return std::string(g.bytes, g.length); }

struct glyph_case {
    const char* codeset;
    std::uint8_t cp437;
    std::string bytes;
    bool line_drawing;
};

// Each character in the set's own byte where it has one, the line-drawing
// pieces in the terminal's line-drawing set, anything else a close ASCII
// character; never a byte the terminal would take as a control.
TEST(Charset, GlyphsInTheTerminalsSet)
{
    const glyph_case cases[] = {
        {"ISO-8859-1", 0x82, "\xE9", false},  // é
        {"ISO-8859-1", 0xF8, "\xB0", false},  // degree sign, Latin-1 has it
        {"ISO-8859-1", 0xC4, "q", true},      // horizontal line
        {"ISO-8859-1", 0xC3, "t", true},      // left tee
        {"ISO-8859-1", 0xB4, "u", true},      // right tee
        {"ISO-8859-1", 0xB3, "x", true},      // vertical line
        {"ISO-8859-1", 0xCD, "q", true},      // double horizontal line, drawn single
        {"ISO-8859-1", 0xDB, "#", false},     // full block: no such piece
        {"ISO-8859-1", 0xE3, "{", true},      // pi
        {"ISO-8859-1", 'X', "X", false},
        {"ANSI_X3.4-1968", 0x82, "e", false},  // ASCII: é becomes e
        {"ANSI_X3.4-1968", 0xF8, "f", true},   // degree sign from the line-drawing set
        {"ANSI_X3.4-1968", 0x01, "o", false},  // a face
        // KOI8-R has box pieces, but at bytes 0x80-0x9F, which many
        // terminals take as controls.
        {"KOI8-R", 0xC4, "q", true},
    };
    for (const glyph_case& c : cases) {
        terminal_charset set = charset_named(c.codeset);
        ASSERT_FALSE(set.utf8()) << c.codeset;
        const glyph& g = set.glyphs[c.cp437];
        EXPECT_EQ(bytes_of(g), c.bytes) << c.codeset << " " << int(c.cp437);
        EXPECT_EQ(g.line_drawing, c.line_drawing) << c.codeset << " " << int(c.cp437);
    }
    for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1251", "ANSI_X3.4-1968"}) {
        terminal_charset set = charset_named(codeset);
        for (int b = 0; b < 256; ++b) {
            const glyph& g = set.glyphs[static_cast<std::size_t>(b)];
            ASSERT_EQ(g.length, 1) << codeset << " " << b;
            auto sent = static_cast<unsigned char>(g.bytes[0]);
            EXPECT_TRUE(sent >= 0xA0 || (sent >= 0x20 && sent < 0x7F)) << codeset << " sends " << int(sent) << " for " << b;
        }
    }
}

TEST(Charset, TypedBytesInTheTerminalsSet)
{
    terminal_charset latin1 = charset_named("ISO-8859-1");
    ASSERT_NE(latin1.typed_high, nullptr);
    EXPECT_EQ((*latin1.typed_high)[0xE9 - 0x80], 0x82);  // é
    EXPECT_EQ((*latin1.typed_high)[0xB0 - 0x80], 0xF8);  // degree sign
    EXPECT_EQ((*latin1.typed_high)[0xA9 - 0x80], 0);     // copyright sign: not in the code page
    EXPECT_EQ((*latin1.typed_high)[0x85 - 0x80], 0);     // a control
}

TEST(Charset, Utf8AndUnknownSetsAreUtf8)
{
    for (const char* codeset : {"UTF-8", "utf8", "no-such-set"}) {
        terminal_charset set = charset_named(codeset);
        EXPECT_TRUE(set.utf8()) << codeset;
        EXPECT_EQ(bytes_of(set.glyphs[0xC4]), "\u2500") << codeset;
    }
}
} // namespace
