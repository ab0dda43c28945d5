// Answers from a pipe or a file as the text they say they are: a byte-order
// mark at their very start (editors write one, Notepad among them) is taken
// for what it says. UTF-8's is dropped; after UTF-16 LE's, the rest is read
// as UTF-16 and given on as UTF-8. Without a mark, and for a mark anywhere
// else, the bytes go on as they came. Pure: the keyboard reads, this says
// what the bytes mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class answer_decoder {
public:
    // How many bytes a read may take so that what they become fits in
    // `room` bytes.
    std::size_t readable(std::size_t room) const;

    // Bytes as read become the answers' bytes in `out`, which has room for
    // what `readable` allowed; returns how many. A mark not yet whole, or
    // half a UTF-16 character, waits for the next bytes.
    std::size_t decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

    // The input ended: what waited goes on (the beginning of a mark that
    // never came whole as it came, half a UTF-16 character as U+FFFD);
    // returns how many bytes, at most `most_at_end`.
    static constexpr std::size_t most_at_end = 6;
    std::size_t finish(std::span<std::uint8_t> out);

private:
    enum class encoding : std::uint8_t { not_yet_known, bytes, utf16le };

    std::size_t take_mark_byte(std::uint8_t b, std::span<std::uint8_t> out);
    std::size_t put_unit(char16_t unit, std::span<std::uint8_t> out);

    encoding encoding_ = encoding::not_yet_known;
    // Bytes waiting: a mark's beginning, or the first byte of a UTF-16
    // unit.
    std::uint8_t held_[3] = {};
    std::size_t held_count_ = 0;
    // A UTF-16 high surrogate waiting for its pair; 0: none.
    char16_t high_ = 0;
};
