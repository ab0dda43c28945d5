#include "console/answer_text.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint8_t utf8_mark[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t utf16le_mark[] = {0xFF, 0xFE};

// What stands for half a UTF-16 character.
constexpr char32_t replacement = 0xFFFD;

// UTF-8 bytes a UTF-16 unit becomes at most; a high surrogate that then
// finds no pair adds its replacement once more.
constexpr std::size_t most_a_unit = 3;
constexpr std::size_t bytes_a_unit = 2;

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether `held` is `mark` or its beginning.
bool begins(std::span<const std::uint8_t> mark, std::span<const std::uint8_t> held)
{
    return held.size() <= mark.size() && std::equal(held.begin(), held.end(), mark.begin());
}

std::size_t put_utf8(char32_t c, std::span<std::uint8_t> out)
{
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

std::size_t answer_decoder::readable(std::size_t room) const
{
    if (encoding_ == encoding::bytes) return room;
    // UTF-16, or not known yet and so perhaps UTF-16: a unit's worth of
    // room stays for a surrogate left without its pair. Bytes held back go
    // on with the next ones.
    const std::size_t units = room / most_a_unit;
    const std::size_t bytes = units > 0 ? (units - 1) * bytes_a_unit : 0;
    return bytes > held_count_ ? bytes - held_count_ : 0;
}

// A byte at the very start: the mark grows, is whole, or was no mark.
std::size_t answer_decoder::take_mark_byte(std::uint8_t b, std::span<std::uint8_t> out)
{
    held_[held_count_++] = b;
    const std::span<const std::uint8_t> held(held_, held_count_);
    if (begins(utf8_mark, held) || begins(utf16le_mark, held)) {
        if (held_count_ == std::size(utf8_mark) && begins(utf8_mark, held)) {
            encoding_ = encoding::bytes;
            held_count_ = 0;
        } else if (held_count_ == std::size(utf16le_mark) && begins(utf16le_mark, held)) {
            encoding_ = encoding::utf16le;
            held_count_ = 0;
        }
        return 0;
    }
    // No mark: the bytes go on as they came.
    encoding_ = encoding::bytes;
    std::copy(held.begin(), held.end(), out.begin());
    held_count_ = 0;
    return held.size();
}

std::size_t answer_decoder::put_unit(char16_t unit, std::span<std::uint8_t> out)
{
    if (high_ != 0) {
        const char16_t high = high_;
        high_ = 0;
        if (is_low_surrogate(unit))
            return put_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00), out);
        const std::size_t n = put_utf8(replacement, out);
        return n + put_unit(unit, out.subspan(n));
    }
    if (is_high_surrogate(unit)) {
        high_ = unit;
        return 0;
    }
    return put_utf8(is_low_surrogate(unit) ? replacement : char32_t{unit}, out);
}

std::size_t answer_decoder::decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    std::size_t n = 0;
    std::size_t i = 0;
    while (encoding_ == encoding::not_yet_known && i < in.size()) n += take_mark_byte(in[i++], out.subspan(n));
    if (encoding_ == encoding::bytes) {
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(i), in.end(), out.begin() + static_cast<std::ptrdiff_t>(n));
        return n + (in.size() - i);
    }
    for (; i < in.size(); ++i) {
        if (held_count_ == 0) {
            held_[held_count_++] = in[i];
            continue;
        }
        held_count_ = 0;
        n += put_unit(static_cast<char16_t>(held_[0] | (in[i] << 8)), out.subspan(n));
    }
    return n;
}

std::size_t answer_decoder::finish(std::span<std::uint8_t> out)
{
    std::size_t n = 0;
    if (encoding_ == encoding::utf16le) {
        if (high_ != 0) n += put_utf8(replacement, out);
        if (held_count_ != 0) n += put_utf8(replacement, out.subspan(n));
    } else {
        std::copy(held_, held_ + held_count_, out.begin());
        n = held_count_;
        encoding_ = encoding::bytes;
    }
    high_ = 0;
    held_count_ = 0;
    return n;
}
