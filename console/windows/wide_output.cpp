/*
 * Turns UTF-8 bytes into UTF-16 and hands them to the console in pieces. whole_characters picks a
 * piece end that splits no sequence, utf16_from_utf8 decodes that piece into the writer's buffer,
 * and write repeats the console write until every unit has gone out. Each input byte yields at
 * most one unit, so a piece of units_a_write bytes fits the buffer.
 */
#include "console/windows/wide_output.h"

#include <cstdint>

namespace {

constexpr char16_t replacement = 0xFFFD;

// The length of the sequence a lead byte starts; 0 for a byte that starts
// none.
int sequence_length(std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they start none.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The end of a piece of at most `most` bytes that cuts no character in two.
std::size_t whole_characters(std::span<const char> bytes, std::size_t most)
{
    if (bytes.size() <= most) return bytes.size();
    // Steps back over at most three continuation bytes from the first byte past the piece; a
    // four-byte character at most-2 to most+1 gives end most-2.
    std::size_t end = most;
    const auto continuation = [&](std::size_t i) { return (static_cast<std::uint8_t>(bytes[i]) & 0xC0) == 0x80; };
    while (end > most - 3 && continuation(end)) --end;
    return end;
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
        // 0x7F >> n keeps the lead's payload bits: five for n=2, four for 3, three for 4.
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
        // Only the lead is replaced; its stray continuation bytes each become U+FFFD in turn.
        if (!good || cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out[units++] = replacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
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

bool wide_writer::write(console_text_output& console, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const std::size_t piece = whole_characters(bytes, units_a_write);
        const std::size_t units = utf16_from_utf8(bytes.data(), piece, text_);
        std::size_t done = 0;
        while (done < units) {
            const std::size_t n = console.write(text_ + done, units - done);
            // Nothing taken means the console is gone, so the rest is dropped.
            if (n == 0) return false;
            done += n;
        }
        bytes = bytes.subspan(piece);
    }
    return true;
}
