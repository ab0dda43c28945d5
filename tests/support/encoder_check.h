// The escape encoder checked against a terminal emulator: a script of screen
// calls goes through the encoder into the emulator and, the same calls, into
// the in-memory screen; after every flush the emulator must show what the
// memory screen holds, cell for cell and colour for colour, with the cursor
// where it was placed.
//
// The script is bytes, so that a fuzzer can write one as well as a seeded
// generator. Byte 0 picks the terminal: bit 0 not UTF-8 (ISO 8859-1 with the
// line-drawing set), bit 1 a terminal that erases in its own background,
// bit 2 the encoder learns the terminal only at the first flush, as the
// programs do, bit 3 a console that ignores the modes asked for (a line feed
// returns the carriage, auto-wrap stays on). Bytes 1-3: columns, rows, the first clear's attribute. Then
// calls, each an opcode byte and its arguments, until the bytes run out.
// Every script ends with the terminal given back: the picture and the
// cursor stay, and what follows shows in the terminal's own colours and
// character set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The first difference, or empty when the two agreed throughout. With
// `narrate`, the message lists the calls that led to it.
std::string encoder_disagreement(std::span<const std::uint8_t> script, bool narrate = false);
