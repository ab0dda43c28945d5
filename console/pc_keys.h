// The keys as a PC names them, whichever platform's keyboard they came
// from: the keys without a character and the codes a PC gives them, and the
// control characters the line editor acts on.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_source.h"

// Keys that send no character of their own.
enum class named_key : std::uint8_t {
    home, up, page_up, left, centre, right, end, down, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

// The key with the code the PC gives it with those modifiers held.
key_press special_key(named_key key, std::uint8_t modifiers = 0);

// The named key a key without a character is, the modifiers held with it
// taken into account; none for any other key.
std::optional<named_key> named_key_of(const key_press& key);

// Characters the line editor acts on, as the keys type them.
namespace key_char {
constexpr std::uint8_t backspace = 8;  // Ctrl+H types it too
constexpr std::uint8_t enter = 13;
constexpr std::uint8_t ctrl_s = 19;
constexpr std::uint8_t ctrl_y = 25;
constexpr std::uint8_t ctrl_z = 26;
constexpr std::uint8_t escape = 27;
} // namespace key_char
