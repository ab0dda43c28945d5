// How a terminal encodes characters (UTF-8, or a set of single bytes with
// the line-drawing pieces in a set of their own) and what else it can do
// that drawing depends on.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "console/code_page.h"

struct terminal_charset {
    // How each code page 437 byte is sent.
    std::span<const glyph, 256> glyphs = cp437_utf8_glyphs();
    // Typed bytes 0x80-0xFF as code page 437 bytes (0 where the code page
    // has no such character); none for UTF-8, which the key decoder reads
    // itself.
    const std::array<std::uint8_t, 128>* typed_high = nullptr;

    bool utf8() const { return typed_high == nullptr; }
};

// What the terminal can do, as far as drawing is concerned.
struct terminal_traits {
    terminal_charset charset;
    // Erased and scrolled-in cells take the colours in force (terminfo's
    // bce); where not, they are painted with blanks.
    bool erases_in_colour = true;
};
