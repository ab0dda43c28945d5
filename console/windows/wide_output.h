// The escape path's output: the encoder's bytes (UTF-8) as UTF-16 text,
// which the console takes whatever its code page, in one write a flush; and
// at each flush a look at the window's size, since a console resized under
// a large buffer says nothing of it. Pure: the console is behind a seam, so
// that it builds and is tested on any platform.
#pragma once

#include <cstddef>

#include "console/escape/screen.h"

// What the sink needs of the console.
struct console_text_output {
    // Writes the text; returns how many units went out (0 when the console
    // is gone).
    virtual std::size_t write(const char16_t* text, std::size_t units) = 0;
    // The window's size now; false when it can't be read.
    virtual bool window_size(screen_size& size) = 0;

protected:
    ~console_text_output() = default;
};

// UTF-8 to UTF-16; returns the units written to `out`, which has room for
// `length` of them (never more are needed). A malformed byte becomes U+FFFD.
std::size_t utf16_from_utf8(const char* bytes, std::size_t length, char16_t* out);

class wide_sink final : public byte_sink {
public:
    // The console written to and the screen told of a new size; `size` is
    // the window's as the screen started with it.
    void attach(console_text_output& console, escape_screen& screen, screen_size size);

    void send(output_buffer& out) override;

    // The window took another size since the last call: the wait for a key
    // returns so that the console follows it.
    bool take_resized();

    // Looks at the window's size now, and tells the screen when it changed.
    void look_at_size();

private:
    console_text_output* console_ = nullptr;
    escape_screen* screen_ = nullptr;
    screen_size known_{0, 0};
    bool resized_ = false;
    char16_t text_[output_buffer::capacity];
};
