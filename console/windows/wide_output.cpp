#include "console/windows/wide_output.h"

#include <cstdint>

namespace {

constexpr char16_t replacement = 0xFFFD;

// The length of the sequence a lead byte starts; 0 for a byte that starts
// none.
int sequence_length(std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

std::size_t utf16_from_utf8(const char* bytes, std::size_t length, char16_t* out)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < length) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        const int n = sequence_length(lead);
        if (n == 0 || i + static_cast<std::size_t>(n) > length) {
            out[units++] = replacement;
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        bool good = true;
        for (int k = 1; k < n; ++k) {
            const auto b = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
            good = good && (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond U+10FFFF are no
        // characters.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!good || cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out[units++] = replacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[units++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[units++] = static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(n);
    }
    return units;
}

void wide_sink::attach(console_text_output& console, escape_screen& screen, screen_size size)
{
    console_ = &console;
    screen_ = &screen;
    known_ = size;
}

// One write for everything collected; the console takes all of it or is
// gone (a partial write is tried again with the rest).
void wide_sink::send(output_buffer& out)
{
    if (console_ && out.sent < out.length) {
        const std::size_t units = utf16_from_utf8(out.data + out.sent, out.length - out.sent, text_);
        std::size_t done = 0;
        while (done < units) {
            const std::size_t n = console_->write(text_ + done, units - done);
            if (n == 0) break;  // the console is gone; nothing more can be shown
            done += n;
        }
    }
    out.length = 0;
    out.sent = 0;
    look_at_size();
}

void wide_sink::look_at_size()
{
    screen_size now{};
    if (!console_ || !console_->window_size(now) || now.cols <= 0 || now.rows <= 0 || now == known_) return;
    known_ = now;
    screen_->report_size(now);
    resized_ = true;
}

bool wide_sink::take_resized()
{
    const bool was = resized_;
    resized_ = false;
    return was;
}
