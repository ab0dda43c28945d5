// Arbitrary terminal input, with the Esc wait running out between arbitrary
// bytes, through the key decoder: nothing is dropped from its queue, no key
// has code 0, Enter right behind any garbage is Enter, and after a pause a
// well-formed key decodes exactly as on a fresh decoder.
//
// Input: one byte picks the key, and from 128 on makes typed bytes from 128
// on Latin-1 rather than UTF-8; one byte n, n bytes of pause bits (bit i of
// the cycled bytes: a pause after garbage byte i), then the garbage.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "console/escape/key_decoder.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view well_formed_keys[] = {
    "a"sv, "Z"sv, "7"sv, " "sv, "\r"sv, "\x7f"sv, "\x08"sv, "\t"sv, "\x1b"sv, "\x1bx"sv,
    "\x1b[A"sv, "\x1b[B"sv, "\x1b[C"sv, "\x1b[D"sv, "\x1b[H"sv, "\x1b[F"sv, "\x1bOH"sv, "\x1bOF"sv,
    "\x1bOD"sv, "\x1b[1~"sv, "\x1b[4~"sv, "\x1b[7~"sv, "\x1b[8~"sv, "\x1b[3~"sv, "\x1b[1;5D"sv,
    "\x1b[1;2C"sv, "\x1b[15~"sv, "\x1b[24~"sv, "\x1bOP"sv, "\x1b[[A"sv, "\x1b[Z"sv, "\x1bOM"sv,
    "\x1b[7^"sv, "\x1b[2$"sv, "\x1b\x1b[D"sv, "\xc3\xa9"sv, "\xe2\x94\x80"sv,
};

void check(bool condition)
{
    if (!condition) std::abort();
}

key_charset latin1_table()
{
    key_charset table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = cp437_from_code_point(static_cast<std::uint32_t>(0x80 + i));
    return table;
}

const key_charset latin1 = latin1_table();

/*** Driving the decoder ***/

// Takes what one step made; a step never fills the queue, so nothing can
// have been dropped. A character is 1 to 255 and a key without one has a
// code: a 0 would make read_key swallow the next key as its extended code.
void drain(key_decoder& d, std::vector<key_press>& into)
{
    std::size_t before = into.size();
    key_press k;
    while (d.take(k)) {
        check(k.code != 0);
        into.push_back(k);
    }
    check(into.size() - before < 4);
}

void pause(key_decoder& d, std::vector<key_press>& into)
{
    d.time_out();
    drain(d, into);
    check(!d.in_sequence());
}

std::vector<key_press> decode_alone(std::string_view key, const key_charset* charset)
{
    key_decoder d;
    d.use_charset(charset);
    std::vector<key_press> keys;
    for (char b : key) {
        d.feed(static_cast<std::uint8_t>(b));
        drain(d, keys);
    }
    pause(d, keys);
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    std::string_view key = well_formed_keys[data[0] % std::size(well_formed_keys)];
    const key_charset* charset = data[0] >= 128 ? &latin1 : nullptr;
    std::size_t pause_count = data[1];
    if (size < 2 + pause_count) return 0;
    const std::uint8_t* pauses = data + 2;
    const std::uint8_t* garbage = pauses + pause_count;
    std::size_t garbage_size = size - 2 - pause_count;

    key_decoder d;
    d.use_charset(charset);
    std::vector<key_press> keys;
    for (std::size_t i = 0; i < garbage_size; ++i) {
        d.feed(garbage[i]);
        drain(d, keys);
        if (pause_count > 0 && (pauses[(i / 8) % pause_count] >> (i % 8) & 1)) pause(d, keys);
    }

    // Enter at once, with no pause: still Enter.
    key_decoder with_enter = d;
    std::vector<key_press> enter;
    with_enter.feed('\r');
    drain(with_enter, enter);
    check(!enter.empty() && !enter.back().extended && enter.back().code == 13);

    // A pause, then the key: exactly what a fresh decoder makes of it.
    pause(d, keys);
    std::vector<key_press> got;
    for (char b : key) {
        d.feed(static_cast<std::uint8_t>(b));
        drain(d, got);
    }
    pause(d, got);
    std::vector<key_press> expected = decode_alone(key, charset);
    // In Latin-1 the UTF-8 keys are bytes without a code page 437 character.
    check(!expected.empty() || charset != nullptr);
    check(got == expected);
    return 0;
}
