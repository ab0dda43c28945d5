// The keys without a character, and the codes a PC gives them: what the
// line editor reads for them, whichever platform's keyboard they came from.
#pragma once

#include <cstdint>

#include "console/key_source.h"

// Keys that send no character of their own.
enum class named_key : std::uint8_t {
    home, up, page_up, left, centre, right, end, down, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

// The key with the code the PC gives it with those modifiers held.
key_press special_key(named_key key, std::uint8_t modifiers = 0);
