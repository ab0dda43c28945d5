/*
 * Turns a named key and the modifiers held into the PC extended code, and back. special_key picks
 * one column of the key's table row; named_key_of inverts it by trying every named key with the
 * same modifiers until one gives the pressed code.
 */
#include "console/pc_keys.h"

#include <cstddef>
#include <iterator>

namespace {

// One table row per named key: its code alone, with Shift, with Ctrl and with Alt.
struct modified_codes {
    std::uint8_t plain;
    std::uint8_t shift;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

// In named_key order. Shift changes only the function keys; with Ctrl or
// Alt no key gives the codes the line editor acts on.
constexpr modified_codes named_key_codes[] = {
    {71, 71, 119, 151},  {72, 72, 141, 152},  {73, 73, 132, 153},  {75, 75, 115, 155},  {76, 76, 143, 76},
    {77, 77, 116, 157},  {79, 79, 117, 159},  {80, 80, 145, 160},  {81, 81, 118, 161},  {82, 82, 146, 162},
    {83, 83, 147, 163},  {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},  {67, 92, 102, 112},
    {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
};

} // namespace

key_press special_key(named_key key, std::uint8_t modifiers)
{
    // The enum's value is the row index, so the table's rows must stay in named_key order.
    const modified_codes& codes = named_key_codes[static_cast<std::size_t>(key)];
    std::uint8_t code = codes.plain;
    // Alt outranks Ctrl, and Ctrl outranks Shift: F1 with Ctrl+Alt gives 104, not 94.
    if (modifiers & key_mod::alt) code = codes.alt;
    else if (modifiers & key_mod::ctrl) code = codes.ctrl;
    else if (modifiers & key_mod::shift) code = codes.shift;
    return extended_key(code, modifiers);
}

std::optional<named_key> named_key_of(const key_press& key)
{
    if (!key.extended) return std::nullopt;
    // A linear search in which the first matching row wins.
    for (std::size_t i = 0; i < std::size(named_key_codes); ++i) {
        const auto named = static_cast<named_key>(i);
        if (special_key(named, key.modifiers).code == key.code) return named;
    }
    return std::nullopt;
}
