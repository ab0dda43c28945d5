/*
 * Drives the console's line editor with scripted key presses on an in-memory 80 by 25 screen and
 * checks three things: the line it leaves in std_input's buffer, the echo on the screen, and where
 * the cursor ends up. The fixture writes a prompt, points std_input at console_read_line and plays
 * the keys; the scripted_keys object records what the editor took and where the cursor stood at
 * each take. The tests cover plain edits, wrapping echoes, scrolling at the bottom row, a window
 * that narrows mid-answer, and the integer reader that goes through the editor.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console_screen.h"
#include "console/escape/key_decoder.h"
#include "console/keyboard.h"
#include "console/run_time.h"
#include "tests/support/memory_screen.h"
#include "tests/support/scripted_keys.h"

namespace {

constexpr int cols = 80;
constexpr int rows = 25;
// Fifteen characters long, so the echo starts at column 15 and the row has room for 65 answer
// characters before it wraps.
constexpr std::string_view prompt = " Jumlah data : ";

std::vector<key_press> typed(std::string_view text)
{
    std::vector<key_press> keys;
    for (char c : text) keys.push_back(char_key(static_cast<std::uint8_t>(c)));
    return keys;
}

// The left operand is taken by value, so each sum builds a new sequence and leaves the named
// vectors, such as left_left, intact.
std::vector<key_press> operator+(std::vector<key_press> a, const std::vector<key_press>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const key_press enter = char_key(13);
const key_press backspace = char_key(8);
const key_press esc = char_key(27);
key_press key(named_key k, std::uint8_t modifiers = 0) { return special_key(k, modifiers); }

class LineEditor : public ::testing::Test {
protected:
    // Each test gets a fresh memory console of the fixed size; a test that attaches another one
    // must read that one rather than screen.
    memory_screen& screen = attach_memory_console(cols, rows);
    scripted_keys script;

    // Writes the prompt on the given row and edits one line after it; after
    // `pause_after` keys, `during_pause` happens while the editor waits.
    void edit_line_at(int row, std::vector<key_press> keys, std::size_t pause_after = static_cast<std::size_t>(-1),
                      std::function<void()> during_pause = nullptr)
    {
        // goto_xy counts rows from 1, so row 3 here is row 2 of the memory screen's rows, which
        // count from 0.
        goto_xy(1, row);
        write_str(0, std_output, prompt);
        write_end(std_output);
        // Resetting before the mode and handler are set clears what an earlier case left in the
        // buffer, so each case reads a fresh line.
        reset_stream(std_input);
        std_input.mode = stream_mode::input;
        std_input.in_out = console_read_line;
        script.play(std::move(keys));
        // The default of size_t(-1) is a count no script reaches, so no pause happens unless asked
        // for.
        script.pause_after = pause_after;
        script.during_pause = std::move(during_pause);
        console_read_line(std_input);
    }

    std::string line() const
    {
        // Only the bytes up to end are the line; the buffer may hold more past it.
        return std::string(reinterpret_cast<const char*>(std_input.buffer), static_cast<std::size_t>(std_input.end));
    }

    // The rows from the first given one on, joined: a long echo wraps.
    std::string rows_from(int row, int count) const
    {
        std::string text;
        for (int r = row; r < row + count; ++r) {
            std::string part = screen.row_text(r);
            // Every row but the last is padded to the full width so a wrapped echo reads as one
            // string; the trailing spaces are then trimmed once at the end.
            if (r + 1 < row + count) part.resize(static_cast<std::size_t>(cols), ' ');
            text += part;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
};

struct edit_case {
    const char* what;
    std::vector<key_press> keys;
    // The editor always appends carriage return and line feed, so an empty answer still leaves two
    // bytes.
    std::string line;  // what the buffer holds before 13 10
    std::string echo;  // what the screen shows after the prompt
};

// Cycles through the digits, for example digits(12) gives "012345678901", so a truncation or shift
// shows in the text.
std::string digits(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 10));
    return s;
}

TEST_F(LineEditor, EditsAsTheKeysSay)
{
    // Cursor keys other than Left, Right, Home and End with no modifier or Shift, function keys,
    // Ctrl+Z and Alt+x must change neither the buffer nor the echo.
    const std::vector<key_press> ignored_keys = {
        key(named_key::up), key(named_key::down), key(named_key::page_up), key(named_key::page_down),
        key(named_key::insert), key(named_key::del), key(named_key::f1), key(named_key::f2),
        key(named_key::f3), key(named_key::f4), key(named_key::f5), key(named_key::f6),
        key(named_key::f7), key(named_key::f8), key(named_key::f9), key(named_key::f10),
        key(named_key::f11), key(named_key::f12), key(named_key::left, key_mod::ctrl),
        key(named_key::right, key_mod::ctrl), key(named_key::home, key_mod::ctrl),
        key(named_key::end, key_mod::ctrl), key(named_key::left, key_mod::alt),
        key(named_key::home, key_mod::alt), key(named_key::f1, key_mod::shift), char_key(26),
        extended_key(45, key_mod::alt),  // Alt+x
    };
    const std::vector<key_press> left_left = {key(named_key::left), key(named_key::left)};
    // For the 300-digit case the editor keeps 254 characters, the buffer's room less the two
    // line-end bytes; later digits are dropped with no echo.
    const std::vector<edit_case> cases = {
        {"1 2 Enter", typed("12") + std::vector{enter}, "12", "12"},
        {"Enter alone", {enter}, "", ""},
        {"300 characters: 254 kept", typed(digits(300)) + std::vector{enter}, digits(254), digits(254)},
        {"Backspace at the end", typed("123") + std::vector{backspace, enter}, "12", "12"},
        {"Ctrl+S and Ctrl+H erase too", typed("123") + std::vector{char_key(19), char_key(8), enter}, "1", "1"},
        {"Left Left 9 overwrites", typed("123") + left_left + typed("9") + std::vector{enter}, "193", "193"},
        {"Backspace inside does nothing", typed("123") + left_left + typed("9") + std::vector{backspace, enter},
         "193", "193"},
        {"End then Backspace", typed("123") + left_left + typed("9") + std::vector{key(named_key::end), backspace, enter},
         "19", "19"},
        {"Home then type", typed("123") + std::vector{key(named_key::home)} + typed("45") + std::vector{enter}, "453",
         "453"},
        {"Right walks over the line", typed("123") + std::vector{key(named_key::home), key(named_key::right)} +
                                          typed("7") + std::vector{key(named_key::right), key(named_key::right), enter},
         "173", "173"},
        {"Shift keeps Home and Left", typed("123") + std::vector{key(named_key::left, key_mod::shift)} + typed("8") +
                                          std::vector{key(named_key::home, key_mod::shift)} + typed("7") +
                                          std::vector{enter},
         "728", "728"},
        {"Esc clears, typing goes on", typed("456") + std::vector{esc} + typed("7") + std::vector{enter}, "7", "7"},
        {"Esc after Home keeps the prompt", typed("19") + std::vector{key(named_key::home), esc} + typed("3") +
                                               std::vector{enter},
         "3", "3"},
        {"Ctrl+Y clears", typed("45") + std::vector{char_key(25)} + typed("3") + std::vector{enter}, "3", "3"},
        {"keys that leave the line alone", typed("1") + ignored_keys + typed("2") + std::vector{enter}, "12", "12"},
        {"control codes are stored", typed("1\a2\t3") + std::vector{enter}, "1\a2\t3", "12\t3"},
        // An answer longer than the rest of the row wraps; the echo follows
        // it back across the row boundary.
        {"wrapped: Home then type", typed(digits(70)) + std::vector{key(named_key::home)} + typed("X") +
                                        std::vector{enter},
         "X" + digits(70).substr(1), "X" + digits(70).substr(1)},
        {"wrapped: Esc clears every row", typed(digits(150)) + std::vector{esc} + typed("7") + std::vector{enter}, "7",
         "7"},
        {"wrapped: Backspace across the boundary", typed(digits(67)) + std::vector{backspace, backspace, backspace} +
                                                       typed("ab") + std::vector{enter},
         digits(64) + "ab", digits(64) + "ab"},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the whole screen with attribute 112 between cases so one case's echo cannot pass
        // for the next one's.
        screen.clear(112);
        edit_line_at(3, c.keys);
        EXPECT_FALSE(script.ran_dry) << "the editor asked for more keys than the script has";
        // The editor must stop at the Enter that ends the script: a key left unread means an
        // earlier key ended the line.
        EXPECT_EQ(script.next, script.keys.size()) << "keys left over: Enter came early";
        EXPECT_EQ(line(), c.line + "\r\n");
        EXPECT_EQ(std_input.position, 0);
        EXPECT_EQ(std_input.end, static_cast<std::int32_t>(c.line.size() + 2));
        std::string shown = std::string(prompt) + c.echo;
        while (shown.back() == ' ') shown.pop_back();
        EXPECT_EQ(rows_from(2, 4), shown);
        // Whole rows the prompt and echo fill; for 254 digits (15 + 254) / 80 is 3, so after Enter
        // the cursor sits at column 0 of row 2 + 3 + 1 = 6.
        int echo_rows = static_cast<int>((prompt.size() + c.echo.size()) / cols);
        EXPECT_EQ(cursor_col, 0);
        EXPECT_EQ(cursor_row, 2 + echo_rows + 1);
        EXPECT_EQ(screen.cursor_col, cursor_col);
        EXPECT_EQ(screen.cursor_row, cursor_row);
    }
}

TEST_F(LineEditor, CursorShowsWhereTheNextCharacterGoesBeforeEachKey)
{
    // Row 1 is screen row 0; Left and Home are taken while the cursor shows where they move it.
    edit_line_at(1, typed("12") + std::vector{key(named_key::left), key(named_key::home), enter});
    const int x = static_cast<int>(prompt.size());
    // Pairs of column and row before each of the five keys: 15 before 1, 16 before 2, 17 before
    // Left, then 16 and 15 again.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{x, 0}, {x + 1, 0}, {x + 2, 0}, {x + 1, 0},
                                                                         {x, 0}};
    EXPECT_EQ(script.cursor_at_take, expected);
}

TEST_F(LineEditor, AnswerOnTheBottomRowScrolls)
{
    // Enter on the last row cannot move down, so the screen scrolls once and the prompt's row ends
    // up second from the bottom.
    edit_line_at(rows, typed("5") + std::vector{enter});
    EXPECT_EQ(screen.scrolls, 1);
    EXPECT_EQ(screen.row_text(rows - 2), std::string(prompt) + "5");
    EXPECT_EQ(screen.row_text(rows - 1), "");
    EXPECT_EQ(cursor_col, 0);
    EXPECT_EQ(cursor_row, rows - 1);
    EXPECT_EQ(line(), "5\r\n");
}

TEST_F(LineEditor, WrappedAnswerOnTheBottomRowIsErasedWhole)
{
    // The 66th character wraps onto a new bottom row, which scrolls the
    // prompt's row up; Esc still erases back to the prompt.
    edit_line_at(rows, typed(digits(66)) + std::vector{esc} + typed("5") + std::vector{enter});
    // With 66 digits the 80 columns of the bottom row are full and the echo wraps to a new row,
    // which scrolls; Esc must still find the prompt one row up.
    EXPECT_EQ(line(), "5\r\n");
    EXPECT_EQ(screen.scrolls, 1);
    EXPECT_EQ(screen.row_text(rows - 2), std::string(prompt) + "5");
    EXPECT_EQ(screen.row_text(rows - 1), "");
    EXPECT_EQ(cursor_row, rows - 1);
}

// The window narrows from 80 to 60 columns while a wrapped answer is typed:
// the answer is laid out again at the new width, and editing goes on from
// there on every row it covers, the prompt untouched.
TEST_F(LineEditor, AnswerFollowsTheWindowWhenItNarrows)
{
    struct resize_case {
        const char* what;
        std::vector<key_press> after;
        std::string line;
        std::string first_row;
        std::string second_row;
    };
    const std::string text = digits(70);
    // At 60 columns the prompt plus 70 digits is 85 characters: the first row holds the prompt and
    // 45 digits, the second the other 25 and whatever follows.
    const std::vector<resize_case> cases = {
        {"typing goes on", typed("ab") + std::vector{enter}, text + "ab", std::string(prompt) + text.substr(0, 45),
         text.substr(45) + "ab"},
        {"Esc erases every row", std::vector{esc} + typed("5") + std::vector{enter}, "5", std::string(prompt) + "5", ""},
        {"Home then type", std::vector{key(named_key::home)} + typed("X") + std::vector{enter}, "X" + text.substr(1),
         std::string(prompt) + "X" + text.substr(1, 44), text.substr(45)},
    };
    for (const resize_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new memory console per case, so each resize starts again from 80 columns; its row_text
        // reads this screen, not the fixture's.
        memory_screen& s = attach_memory_console(cols, rows);
        // The pause falls after the last digit, before the keys that test the editing, and the new
        // width is reported while the editor waits.
        edit_line_at(3, typed(text) + c.after, text.size(), [&s] { s.reported = {60, rows}; });
        EXPECT_EQ(line(), c.line + "\r\n");
        // The editor's window width must follow the reported size before the next key is handled.
        EXPECT_EQ(window_right, 60);
        EXPECT_EQ(s.row_text(2), c.first_row);
        EXPECT_EQ(s.row_text(3), c.second_row);
        EXPECT_EQ(s.row_text(4), "");
        EXPECT_EQ(s.outside, 0);
    }
}

TEST_F(LineEditor, NumberStatementsReadTheEditedLine)
{
    // The way the programs reach the editor: an empty line is skipped and
    // the number is typed on the next row.
    goto_xy(1, 2);
    write_str(0, std_output, prompt);
    write_end(std_output);
    reset_stream(std_input);
    std_input.mode = stream_mode::input;
    std_input.in_out = console_read_line;
    // The first Enter gives an empty line that the integer reader skips; the editor then runs
    // again on the next row, where Left and 9 turn 12 into 19.
    script.play(std::vector{enter} + typed("12") + std::vector{key(named_key::left)} + typed("9") + std::vector{enter});
    std::int32_t n = read_int(std_input);
    read_line_end(std_input);
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(n, 19);
    // The prompt's row keeps the prompt with its trailing space trimmed away, since the empty
    // answer echoed nothing after it.
    EXPECT_EQ(screen.row_text(1), prompt.substr(0, prompt.size() - 1));
    EXPECT_EQ(screen.row_text(2), "19");
    // The second line was read on row 2, so its Enter leaves the cursor at the start of row 3.
    EXPECT_EQ(cursor_row, 3);
}

} // namespace
