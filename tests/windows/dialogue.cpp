/*
 * Helpers for the Windows tests that drive the sort programs' dialogue on a real console and check
 * what it shows. answer_both waits for the count prompt and types the count. It then waits for the
 * screen that the reference model predicts up to the direction prompt and types the direction.
 * Finally it waits for the whole predicted dialogue and checks every cell's colours against it.
 * check_report tests the text of a runtime error report.
 */
#include "dialogue.h"

#include <cwchar>
#include <vector>

namespace win_e2e {
namespace {

// The colours of every cell of the top rows: the programs' normal colours,
// the compared cells of the trace's step tables highlighted.
std::string colours_of_run(const screen& s, const ref::lines& lines)
{
    // One flag per cell of the expected lines, set for each cell the trace highlights; every other
    // cell should be in the normal colours.
    std::vector<std::vector<bool>> lit(lines.size(), std::vector<bool>(cols, false));
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string head = "    == Perulangan ke k = ";
        if (lines[j].rfind(head, 0) != 0) continue;
        // k is the step's later compared cell. Cells k-1 and k are lit on the values rows five and
        // nine lines below the heading, at columns 5x+7 to 5x+10 for cell x; for example, k = 3
        // lights columns 17-20 and 22-25.
        int k = std::stoi(lines[j].substr(head.size()));
        // Heading, comparison, verdict, blank, border: then the values rows
        // of the two step tables, with the marker between them.
        for (std::size_t values : {j + 5, j + 9})
            for (int x : {k - 1, k})
                for (int col = 5 * x + 7; col <= 5 * x + 10; ++col) lit[values][static_cast<std::size_t>(col - 1)] = true;
    }
    for (int y = 0; y < s.rows_read; ++y) {
        for (int x = 0; x < cols; ++x) {
            bool want_lit = static_cast<std::size_t>(y) < lines.size() && lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            WORD want = want_lit ? highlight : normal;
            // Only the low byte of the console attribute, which holds the foreground and
            // background colours, is compared.
            WORD got = s.at(x, y).Attributes & 0xFF;
            // The first wrong cell ends the check, reporting its 1-based column and row.
            if (got != want)
                return "colours " + std::to_string(got) + " at column " + std::to_string(x + 1) + ", row " +
                       std::to_string(y + 1) + ", not " + std::to_string(want);
        }
    }
    // Rows below the expected lines must be empty as well.
    for (int y = static_cast<int>(lines.size()); y < s.rows_read; ++y)
        if (!s.text(y).empty()) return "row " + std::to_string(y + 1) + " is not blank";
    return "";
}

} // namespace

void reach_count_prompt(const run& r) { wait_for(shows(0, {"", "", "", " Jumlah data :"}, 15, 3), 4, &r); }

void reach_direction_prompt(const run& r) { wait_for(shows(13, {" Pilih :"}, 9, 13), 14, &r); }

void answer_both(const run& r, const dialogue_case& c)
{
    reach_count_prompt(r);
    type_text(c.count);
    // The expected screen shows the values the reference model gives for n, and is wrapped to the
    // console's width before the comparison.
    std::vector<int> d = ref::first_values(c.n);
    ref::lines upto = ref::count_part(c.count);
    ref::append(upto, ref::direction_part(d, ""));
    upto = ref::wrapped(upto, cols);
    wait_for(shows(0, upto, 9, static_cast<int>(upto.size()) - 1), static_cast<int>(upto.size()), &r);
    type_text(c.direction);
    // Only bubbletrace prints the trace, so the expected dialogue depends on which program runs.
    const bool traced = std::wcscmp(c.program, bubbletrace) == 0;
    const ref::lines all = ref::dialogue(traced, c.count, c.n, c.direction, c.ascending);
    wait_for(shows(0, all, 0, static_cast<int>(all.size())), static_cast<int>(all.size()), &r);
    std::string colours = colours_of_run(read_screen(rows), all);
    expect(colours.empty(), colours);
}

std::string check_report(const std::string& out, int number)
{
    // Accepts exactly "Runtime error N at 0x" and eight uppercase hex digits, then "\r\n  0x" and
    // the same digits, "\r\n  0x" and eight more characters, and a blank line. It returns "" on a
    // match, otherwise the quoted output.
    const std::string head = "Runtime error " + std::to_string(number) + " at 0x";
    if (out.rfind(head, 0) != 0) return "report " + quoted(out);
    std::string digits = out.substr(head.size(), 8);
    std::string rest = out.substr(head.size() + 8);
    if (digits.size() != 8 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return "report " + quoted(out);
    // Exactly 32 characters must remain: two six-character separators, two eight-character fields
    // and the closing "\r\n\r\n"; the characters of the second field are not examined.
    if (rest.size() != 2 + 4 + 8 + 2 + 4 + 8 + 2 + 2 || rest.substr(0, 6) != "\r\n  0x" || rest.substr(6, 8) != digits ||
        rest.substr(14, 6) != "\r\n  0x" || rest.substr(28) != "\r\n\r\n")
        return "report " + quoted(out);
    return "";
}

} // namespace win_e2e
