// How the terminal encodes characters, learnt once at start-up from the
// locale, the way terminal programs do: UTF-8, or a set of single bytes.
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

// The locale's character set (LC_CTYPE from the environment). Builds its
// tables at the first call; later calls give the same.
terminal_charset charset_of_locale();

// The tables of a character set by its name, as iconv knows it. UTF-8 for a
// name iconv does not know. Each call rebuilds the one set of tables.
terminal_charset charset_named(const char* codeset);
