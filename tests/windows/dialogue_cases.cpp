// The dialogue, cell for cell, in the buffers a learner's console has.
#include "cases.h"
#include "dialogue.h"

namespace win_e2e {
namespace {

void dialogue(const dialogue_case& c)
{
    run r = start(c.program);
    answer_both(r, c);
    expect(input_mode() != default_input_mode(), "the console's input mode is not the program's");
    // Wine takes the escape mode but prints the sequences: the program
    // proved it and draws with the classic functions.
    expect((output_mode() & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0, "the program draws with escape sequences");
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode(), "the console's input mode was not given back");
    expect(output_mode() == default_output_mode(), "the console's output mode was not given back");
}

const dialogue_case dialogues[] = {
    {"worked_example", bubblesort, "5", 5, "2", false},
    {"count_0", bubblesort, "0", 0, "1", true},
    {"count_13_any_direction_but_1", bubblesort, "13", 12, "7", false},
    {"trace_count_3_ascending", bubbletrace, "3", 3, "1", true},
    {"trace_count_3_descending", bubbletrace, "3", 3, "2", false},
    {"trace_count_5_ascending", bubbletrace, "5", 5, "1", true},
    {"trace_count_12_ascending", bubbletrace, "12", 12, "1", true},
    {"trace_count_12_descending", bubbletrace, "12", 12, "2", false},
};

// A buffer as large as Windows 10 and 11 give (about 9,000 rows), its
// window at the bottom where a long session left it: the program clears all
// of it, and the window goes up with the cursor to the first prompt.
void clears_a_large_buffer_and_the_window_follows()
{
    constexpr SHORT large = 9001;
    size_console(cols, large);
    SMALL_RECT bottom{0, large - 25, cols - 1, large - 1};
    SetConsoleWindowInfo(console_output(), TRUE, &bottom);
    SetConsoleCursorPosition(console_output(), COORD{0, large - 1});
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(console_output(), &before);
    expect(before.dwSize.Y == large && before.srWindow.Top == large - 25, "the console did not take the large buffer");
    run r = start(bubblesort);
    reach_count_prompt(r);
    screen s = read_screen(large);
    for (int y = 0; y < large; ++y) {
        for (int x = 0; x < cols; ++x) {
            expect(s.at(x, y).Attributes == normal, "colours " + std::to_string(s.at(x, y).Attributes) + " at row " +
                                                        std::to_string(y + 1));
        }
        if (y != 3) expect(s.text(y).empty(), "row " + std::to_string(y + 1) + " is not blank");
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_output(), &info);
    expect(info.srWindow.Top <= 3 && info.srWindow.Bottom >= 3,
           "the window shows rows " + std::to_string(info.srWindow.Top + 1) + " to " +
               std::to_string(info.srWindow.Bottom + 1));
}

// A buffer too short for the trace (Wine's default of 150 rows, or one no
// taller than its window): the program makes it tall enough, and the whole
// count-12 trace can be scrolled back to from its first row, in its colours.
void a_short_buffer_holds_the_whole_trace(SHORT height)
{
    size_console(cols, height);
    run r = start(bubbletrace);
    answer_both(r, {"", bubbletrace, "12", 12, "1", true});
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_output(), &info);
    expect(info.dwSize.X == cols, "the buffer is " + std::to_string(info.dwSize.X) + " columns wide");
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
}

} // namespace

std::vector<named_case> dialogue_cases()
{
    std::vector<named_case> cases;
    for (const dialogue_case& c : dialogues) cases.push_back({c.name, [c] { dialogue(c); }});
    cases.push_back({"clears_a_large_buffer_and_the_window_follows", clears_a_large_buffer_and_the_window_follows});
    cases.push_back({"a_150_row_buffer_holds_the_whole_trace", [] { a_short_buffer_holds_the_whole_trace(150); }});
    cases.push_back({"a_buffer_as_tall_as_its_window_holds_the_whole_trace",
                     [] { a_short_buffer_holds_the_whole_trace(25); }});
    return cases;
}

} // namespace win_e2e
