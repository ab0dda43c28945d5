// The Windows console's key records as the line editor's keys: built and
// run on any platform, since the translation knows no windows.h.
#include <gtest/gtest.h>

#include <optional>

#include "console/windows/key_records.h"
#include "tests/support/case_names.h"

namespace {

using namespace control_key;

struct record_case {
    const char* name;
    console_key_record record;
    std::optional<key_press> key;  // none: the record types nothing
};

console_key_record down(std::uint16_t vk, char16_t c, std::uint32_t state = 0)
{
    return {true, 1, vk, 0, c, state};
}

console_key_record up(std::uint16_t vk, char16_t c, std::uint32_t state = 0)
{
    return {false, 1, vk, 0, c, state};
}

class key_records : public ::testing::TestWithParam<record_case> {};

TEST_P(key_records, become_the_editors_keys)
{
    const record_case& c = GetParam();
    key_press key{};
    bool typed = translate_key_record(c.record, key);
    ASSERT_EQ(typed, c.key.has_value());
    if (typed) {
        EXPECT_EQ(key.code, c.key->code);
        EXPECT_EQ(key.extended, c.key->extended);
    }
}

INSTANTIATE_TEST_SUITE_P(
    windows, key_records,
    ::testing::Values(
        // The editor's keys, with and without the enhanced flag of the
        // cursor block (the keypad's keys come without it).
        record_case{"enter", down(0x0D, 13), char_key(13)},
        record_case{"keypad_enter", down(0x0D, 13, enhanced), char_key(13)},
        record_case{"ctrl_enter", down(0x0D, 10, left_ctrl), char_key(10)},
        record_case{"backspace", down(0x08, 8), char_key(8)},
        record_case{"ctrl_backspace", down(0x08, 0x7F, left_ctrl), char_key(8)},
        record_case{"esc", down(0x1B, 27), char_key(27)},
        record_case{"home", down(0x24, 0, enhanced), extended_key(71)},
        record_case{"keypad_home", down(0x24, 0), extended_key(71)},
        record_case{"end", down(0x23, 0, enhanced), extended_key(79)},
        record_case{"left", down(0x25, 0, enhanced), extended_key(75)},
        record_case{"right", down(0x27, 0, enhanced), extended_key(77)},
        // Shift keeps the editing; Ctrl and Alt give codes the editor ignores.
        record_case{"shift_left", down(0x25, 0, enhanced | shift), extended_key(75)},
        record_case{"ctrl_left", down(0x25, 0, enhanced | right_ctrl), extended_key(115)},
        record_case{"alt_home", down(0x24, 0, enhanced | left_alt), extended_key(151)},
        record_case{"up", down(0x26, 0, enhanced), extended_key(72)},
        record_case{"f1", down(0x70, 0), extended_key(59)},
        record_case{"f12", down(0x7B, 0), extended_key(134)},
        // Characters come from UnicodeChar, into code page 437.
        record_case{"letter", down('A', 'a'), char_key('a')},
        record_case{"shifted_letter", down('A', 'A', shift), char_key('A')},
        record_case{"e_acute", down(0, 0xE9), char_key(130)},
        record_case{"box_piece", down(0, 0x2502), char_key(179)},
        record_case{"not_in_the_code_page", down(0, 0x20AC), std::nullopt},
        record_case{"half_of_a_pair", down(0, 0xD83D), std::nullopt},
        record_case{"ctrl_y", down('Y', 25, left_ctrl), char_key(25)},
        record_case{"tab", down(0x09, 9), char_key(9)},
        // AltGr is Right Alt with Left Ctrl: its characters are characters;
        // Alt with a letter is none.
        record_case{"alt_gr_at", down('Q', '@', right_alt | left_ctrl), char_key('@')},
        record_case{"alt_letter", down('X', 'x', left_alt), std::nullopt},
        // Modifiers alone, releases, and a character made of Alt and keypad
        // digits, which comes with the release of Alt.
        record_case{"shift_alone", down(0x10, 0, shift), std::nullopt},
        record_case{"ctrl_alone", down(0x11, 0, left_ctrl), std::nullopt},
        record_case{"release", up('A', 'a'), std::nullopt},
        record_case{"alt_released_without_code", up(0x12, 0), std::nullopt},
        record_case{"alt_code", up(0x12, 'A'), char_key('A')}),
    by_case_name{});

} // namespace
