// Keys as the line editor takes them, and the seam they come through: the
// console's keys in the programs (console_keys.h), a script in the tests.
#pragma once

#include <cstdint>

// Modifiers held with a key, as bits. xterm numbers them the same way: its
// modifier parameter is 1 + these bits.
namespace key_mod {
constexpr std::uint8_t shift = 1;
constexpr std::uint8_t alt = 2;
constexpr std::uint8_t ctrl = 4;
} // namespace key_mod

// One key as the line editor takes it.
struct key_press {
    // The character, control codes included; for a key without one, its PC
    // code as the modifiers change it.
    std::uint8_t code = 0;
    // A key without a character: read_key gives 0 first, then the code.
    bool extended = false;
    // What was held with the key. The code already reflects it: a PC gives
    // Ctrl+Left another code than Left.
    std::uint8_t modifiers = 0;

    bool operator==(const key_press&) const = default;
};

constexpr key_press char_key(std::uint8_t c, std::uint8_t modifiers = 0) { return {c, false, modifiers}; }
constexpr key_press extended_key(std::uint8_t code, std::uint8_t modifiers = 0) { return {code, true, modifiers}; }

class key_source {
public:
    // Takes the next key when one is waiting.
    virtual bool take_key(key_press& key) = 0;
    // Blocks until a key is waiting, or something was noted for the safe
    // point (an interrupt, the screen's new size): the caller then passes
    // the safe point, looks at the size and waits again. Waiting costs no
    // processor time.
    virtual void wait_for_key() = 0;

protected:
    ~key_source() = default;
};
