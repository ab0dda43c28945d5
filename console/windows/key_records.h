// The Windows console's key records as the line editor's keys. Pure: the
// record is our own small copy of the console's, so the translation builds
// and is tested on any platform; platform.cpp fills it from the real
// one and checks that the numbers below are the console's.
#pragma once

#include <cstdint>

#include "console/key_source.h"

// The fields of a console key record that the translation looks at.
struct console_key_record {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    char16_t unicode_char = 0;
    std::uint32_t control_state = 0;
};

// Bits of control_state.
namespace control_key {
constexpr std::uint32_t right_alt = 0x0001;
constexpr std::uint32_t left_alt = 0x0002;
constexpr std::uint32_t right_ctrl = 0x0004;
constexpr std::uint32_t left_ctrl = 0x0008;
constexpr std::uint32_t shift = 0x0010;
constexpr std::uint32_t enhanced = 0x0100;
} // namespace control_key

// The virtual keys the translation names.
namespace virtual_key {
constexpr std::uint16_t back = 0x08;
constexpr std::uint16_t tab = 0x09;
constexpr std::uint16_t enter = 0x0D;
constexpr std::uint16_t alt = 0x12;  // VK_MENU
constexpr std::uint16_t escape = 0x1B;
constexpr std::uint16_t page_up = 0x21;
constexpr std::uint16_t page_down = 0x22;
constexpr std::uint16_t end = 0x23;
constexpr std::uint16_t home = 0x24;
constexpr std::uint16_t left = 0x25;
constexpr std::uint16_t up = 0x26;
constexpr std::uint16_t right = 0x27;
constexpr std::uint16_t down = 0x28;
constexpr std::uint16_t insert = 0x2D;
constexpr std::uint16_t del = 0x2E;
constexpr std::uint16_t f1 = 0x70;
constexpr std::uint16_t f12 = 0x7B;
} // namespace virtual_key

// The key a record stands for, once (repeat_count says how often it came);
// false for a record that types nothing the line editor takes: a key
// release, a modifier alone, a character code page 437 lacks, Alt with a
// character.
bool translate_key_record(const console_key_record& record, key_press& key);
