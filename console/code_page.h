// Code page 437: the byte in a cell and the character the terminal shows.
#pragma once

#include <cstdint>
#include <span>

// The bytes that make a terminal show one character.
struct glyph {
    char bytes[3];
    std::uint8_t length;
    // The bytes belong to the terminal's line-drawing set, which is switched
    // in around them.
    bool line_drawing;
};

// The character a byte shows as.
char32_t cp437_code_point(std::uint8_t byte);

// Every byte's character in UTF-8 (1 to 3 bytes).
std::span<const glyph, 256> cp437_utf8_glyphs();

// The byte of a typed character, 0 when the code page has no such character.
// Code points below 128 map to themselves.
std::uint8_t cp437_from_code_point(std::uint32_t code_point);
