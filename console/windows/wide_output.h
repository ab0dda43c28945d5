// The escape path's text: the encoder's bytes (UTF-8) as UTF-16, which the
// console takes whatever its code page, in one write where the console
// takes it all. Pure: the console is behind a seam, so that it builds and
// is tested on any platform.
#pragma once

#include <cstddef>
#include <span>

// What the writer needs of the console: its text write.
struct console_text_output {
    // Writes the text; returns how many units went out (0 when the console
    // is gone).
    virtual std::size_t write(const char16_t* text, std::size_t units) = 0;

protected:
    ~console_text_output() = default;
};

// UTF-8 to UTF-16; returns the units written to `out`, which has room for
// `length` of them (never more are needed). A malformed byte becomes U+FFFD.
std::size_t utf16_from_utf8(const char* bytes, std::size_t length, char16_t* out);

class wide_writer {
public:
    // As much text as one write takes: a whole flush of the session's.
    static constexpr std::size_t units_a_write = 16384;

    // Writes the bytes as text, a write for each units_a_write of them (a
    // partial write is tried again with the rest); false when the console
    // is gone.
    bool write(console_text_output& console, std::span<const char> bytes);

private:
    char16_t text_[units_a_write];
};
