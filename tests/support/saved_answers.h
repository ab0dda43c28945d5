// Answers as an editor saves them to a file: with a byte-order mark, or as
// UTF-16. The Linux and the Windows tests pipe the same cases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace saved_answers {

// ASCII as UTF-16 LE.
inline std::string utf16le(std::string_view ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

inline const std::string utf8_mark = "\xEF\xBB\xBF";
inline const std::string utf16le_mark = "\xFF\xFE";
inline const std::string utf16be_mark = "\xFE\xFF";

struct saved_case {
    const char* name;
    std::string bytes;
    int code;  // 0: `answers` run whole; else the run-time error it ends with
};

// A mark at the very start says what the answers are; anything else that
// makes no number is still an error. `answers`: a whole run's, plain.
inline std::vector<saved_case> cases(const std::string& answers)
{
    return {
        {"no_mark", answers, 0},
        {"utf8_mark", utf8_mark + answers, 0},
        {"utf16le_mark", utf16le_mark + utf16le(answers), 0},
        {"utf8_mark_then_no_number", utf8_mark + "x\r\n", 106},
        {"utf16le_mark_then_no_number", utf16le_mark + utf16le("x\r\n"), 106},
        {"utf16le_without_mark", utf16le(answers), 106},
        {"utf16be_mark", utf16be_mark + '\0' + "3", 106},
        {"utf8_mark_after_a_blank", " " + utf8_mark + answers, 106},
    };
}

} // namespace saved_answers
