// Typing an answer: every editing key as key records, and the buffer
// resized while an answer is typed.
#include "cases.h"
#include "dialogue.h"

namespace win_e2e {
namespace {

struct editing_case {
    const char* name;
    std::vector<key> keys;
    ref::lines rows;  // from the prompt's row on, while the answer is open
    int col, row;     // the cursor, relative to the prompt's row
};

std::vector<editing_case> editing_cases()
{
    const std::string& prompt = count_prompt;
    const std::string long_answer(100, '7');
    return {
        {"left_left_overwrites", text_keys("123") + std::vector<key>{left, left} + text_keys("9"), {prompt + "193"}, 17, 0},
        {"backspace_only_at_the_end", text_keys("123") + std::vector<key>{left, backspace, end, backspace},
         {prompt + "12"}, 17, 0},
        {"home_then_right", text_keys("456") + std::vector<key>{home, right} + text_keys("0"), {prompt + "406"}, 17, 0},
        {"esc_erases_the_answer", text_keys("4567") + std::vector<key>{esc} + text_keys("8"), {prompt + "8"}, 16, 0},
        // Keys the line editor has no use for, a modifier alone and a key
        // release among them, change nothing.
        {"keys_without_effect", text_keys("5") + std::vector<key>{up, del, f1, ctrl_left, shift_alone} + text_keys("6"),
         {prompt + "56"}, 17, 0},
        {"held_key_repeats", std::vector<key>{repeated(char_key('3'), 3)}, {prompt + "333"}, 18, 0},
        // é is code page 437's 130; AltGr (Right Alt with Left Ctrl) types
        // characters too; Alt with a letter types none.
        {"characters_from_the_console", std::vector<key>{unicode_key(0xE9), unicode_key(L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
                                                         unicode_key(L'x', LEFT_ALT_PRESSED)},
         {prompt + "\u00E9@"}, 17, 0},
        {"long_answer_wraps", text_keys(long_answer), {prompt + long_answer.substr(0, 65), long_answer.substr(65)}, 35, 1},
        {"esc_on_a_wrapped_answer", text_keys(long_answer) + std::vector<key>{esc} + text_keys("2"), {prompt + "2", ""},
         16, 0},
    };
}

void editing(const editing_case& c)
{
    run r = start(bubblesort);
    reach_count_prompt(r);
    type(c.keys);
    wait_for(shows(3, c.rows, c.col, 3 + c.row), 3 + static_cast<int>(c.rows.size()) + 1, &r);
    TerminateProcess(r.process.hProcess, 0);
    finish(r);
}

// The buffer narrowed while the count is typed: the program learns it from
// the console's resize record and wraps what follows at the new width.
void follows_a_narrower_buffer()
{
    constexpr SHORT narrow = 30;
    run r = start(bubblesort);
    reach_count_prompt(r);
    type_text("3", false);
    wait_for(shows(3, {count_prompt + "3"}, 16, 3), 4, &r);
    size_console(narrow, rows);
    type({enter});
    std::vector<int> d = ref::first_values(3);
    ref::lines want = ref::count_part("3");
    ref::append(want, ref::wrapped(ref::direction_part(d, ""), narrow));
    want.back() = ref::rtrim(want.back());
    // The menu's second line is wider than the buffer: it wraps.
    expect(ref::width_of(want[want.size() - 3]) == narrow, "the reference does not wrap");
    wait_for(shows(0, want, 9, static_cast<int>(want.size()) - 1), static_cast<int>(want.size()), &r);
}

// The buffer widened while the count is typed: the cells new to it take
// the programs' colours.
void paints_a_wider_buffer()
{
    constexpr SHORT wide = 100;
    run r = start(bubblesort);
    reach_count_prompt(r);
    size_console(wide, rows);
    wait_for(
        [](const screen& s) -> std::string {
            if (s.width != wide) return "the buffer is " + std::to_string(s.width) + " columns wide";
            for (int y = 0; y < s.rows_read; ++y)
                for (int x = 0; x < s.width; ++x)
                    if ((s.at(x, y).Attributes & 0xFF) != normal)
                        return "colours " + std::to_string(s.at(x, y).Attributes & 0xFF) + " at column " +
                               std::to_string(x + 1) + ", row " + std::to_string(y + 1);
            return "";
        },
        rows, &r);
}

} // namespace

std::vector<named_case> keys_cases()
{
    std::vector<named_case> cases;
    for (const editing_case& c : editing_cases()) cases.push_back({c.name, [c] { editing(c); }});
    cases.push_back({"follows_a_narrower_buffer", follows_a_narrower_buffer});
    cases.push_back({"paints_a_wider_buffer", paints_a_wider_buffer});
    return cases;
}

} // namespace win_e2e
