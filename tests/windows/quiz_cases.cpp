// bubblequiz under Wine: answered step by step and read back cell by cell
// with its colours against the quiz's reference, new random data, and
// answers from a pipe.
#include <algorithm>

#include "cases.h"
#include "dialogue.h"
#include "tests/e2e/quiz_reference.h"

namespace win_e2e {
namespace {

const wchar_t* const bubblequiz = L"bubblequiz.exe";

// The colours of a quiz's rows: normal, but in the values rows of each
// step's two tables, where the compared cells k-1 and k are highlighted.
std::string quiz_colours(const screen& s, const ref::lines& lines)
{
    const std::string head = "    == Perulangan ke k = ";
    int k = 0;
    int values_rows_left = 0;
    for (std::size_t y = 0; y < lines.size(); ++y) {
        if (lines[y].rfind(head, 0) == 0) {
            k = std::stoi(lines[y].substr(head.size()));
            values_rows_left = 2;
        }
        const bool step_values = values_rows_left > 0 && lines[y].rfind("      D = |", 0) == 0;
        if (step_values) --values_rows_left;
        for (int x = 0; x < cols; ++x) {
            const int col = x + 1;
            const bool lit = step_values && ((col >= 5 * k + 2 && col <= 5 * k + 5) || (col >= 5 * k + 7 && col <= 5 * k + 10));
            const WORD got = s.at(x, static_cast<int>(y)).Attributes & 0xFF;
            if (got != (lit ? highlight : normal))
                return "colours " + std::to_string(got) + " at column " + std::to_string(col) + ", row " +
                       std::to_string(y + 1) + " (" + quoted(lines[y]) + ")";
        }
    }
    return "";
}

// Each answer typed once the program waits behind its prompt, the screen
// at every wait as the quiz's reference has it up to there; at the end the
// whole run cell for cell, and the console's modes given back.
void quiz_typed_step_by_step(const std::vector<std::string>& answers)
{
    run r = start(bubblequiz);
    for (std::size_t given = 0; given < answers.size(); ++given) {
        const ref::quiz::run upto = ref::quiz::typed({answers.begin(), answers.begin() + static_cast<long>(given)});
        const int last = static_cast<int>(upto.rows.size()) - 1;
        wait_for(shows(0, upto.rows, static_cast<int>(upto.waits_at.size()), last), last + 1, &r);
        type_text(answers[given]);
    }
    const ref::quiz::run all = ref::quiz::typed(answers);
    expect(all.reaches_final_wait, "the answers end no quiz");
    const int count = static_cast<int>(all.rows.size());
    wait_for(shows(0, all.rows, 0, count), count, &r);
    std::string colours = quiz_colours(read_screen(count), all.rows);
    expect(colours.empty(), colours);
    type({enter});
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(input_mode() == default_input_mode() && output_mode() == default_output_mode(),
           "the console's modes were not given back");
}

// "Acak baru" twice: data from 0 to 98, other in the second run than in
// the first and than the lesson's.
void quiz_new_random_data()
{
    std::vector<std::vector<int>> seen;
    for (int run_number = 0; run_number < 2; ++run_number) {
        clear_console();
        run r = start(bubblequiz);
        reach_count_prompt(r);
        type_text("12");
        wait_for(shows(9, {" Pilih :"}, 9, 9), 10, &r);
        type_text("2");
        // The direction's prompt under its menu, the table above it.
        screen s = wait_for(shows(17, {"   1. Ascending (Tersusun Menaik)", "   2. Descending (Tersusun Menurun)", " Pilih :"},
                                  9, 19),
                            20, &r);
        std::string row = s.text(12);
        expect(row.rfind("      D = |", 0) == 0, "row 13 is " + quoted(row));
        std::replace(row.begin(), row.end(), '|', ' ');
        std::vector<int> values;
        for (std::size_t at = 11; at < row.size();) {
            std::size_t used = 0;
            values.push_back(std::stoi(row.substr(at), &used));
            at += used;
            while (at < row.size() && row[at] == ' ') ++at;
        }
        expect(values.size() == 12, "not twelve values: " + quoted(s.text(12)));
        for (int v : values) expect(v >= 0 && v <= 98, "a value out of range: " + quoted(s.text(12)));
        seen.push_back(values);
        type({ctrl_c});
        finish(r);
        expect(r.exit_code == ctrl_c_exit, "exit code " + std::to_string(r.exit_code));
    }
    expect(seen[0] != seen[1], "the same data twice");
    expect(seen[0] != ref::first_values(12), "the lesson's data");
}

std::string piped_text(const std::vector<std::string>& answers)
{
    std::string text;
    for (const std::string& a : answers) text += a + "\r\n";
    return text;
}

// The whole quiz from a pipe, read unseen, each answer ending its row.
void quiz_answers_from_a_pipe()
{
    const std::vector<std::string> answers = {"abc", "3", "3", "99", "42", "7", "15", "1", "2", "1", "1", "0"};
    const ref::quiz::run want = ref::quiz::piped(answers);
    start_options o;
    o.stdout_to_pipe = true;
    const std::string text = piped_text(answers) + "\r\n";
    o.stdin_text = text.c_str();
    run r = start(bubblequiz, o);
    finish(r);
    expect(r.exit_code == 0, "exit code " + std::to_string(r.exit_code));
    expect(r.out.empty(), "standard output got " + quoted(r.out));
    const int count = static_cast<int>(want.rows.size());
    std::string bad = shows(0, want.rows, 0, count)(read_screen(count + 1));
    expect(bad.empty(), bad);
}

// The pipe ends inside a question: no answer, the quiz ends as the other
// programs end at the end of their input, with the report of error 106.
void quiz_end_of_piped_answers()
{
    const std::vector<std::string> answers = {"3", "1", "1", "1"};
    const ref::quiz::run want = ref::quiz::piped(answers);
    start_options o;
    o.stdout_to_pipe = true;
    const std::string text = piped_text(answers);
    o.stdin_text = text.c_str();
    run r = start(bubblequiz, o);
    finish(r);
    expect(r.exit_code == 106, "exit code " + std::to_string(r.exit_code));
    std::string bad = check_report(r.out, 106);
    expect(bad.empty(), bad);
    const int count = static_cast<int>(want.rows.size());
    bad = shows(0, want.rows, static_cast<int>(want.waits_at.size()), count - 1)(read_screen(count));
    expect(bad.empty(), bad);
}

} // namespace

std::vector<named_case> quiz_cases()
{
    return {{"quiz_lessons_data_guesses_1_0_1_asked_again",
             [] { quiz_typed_step_by_step({"x", "3", "1", "1", "1", "0", "2", "1"}); }},
            {"quiz_typed_data_descending_equal_neighbours",
             [] { quiz_typed_step_by_step({"3", "3", "50", "99", "75", "75", "2", "1", "1", "0"}); }},
            {"quiz_new_random_data", quiz_new_random_data},
            {"quiz_answers_from_a_pipe", quiz_answers_from_a_pipe},
            {"quiz_end_of_piped_answers", quiz_end_of_piped_answers}};
}

} // namespace win_e2e
