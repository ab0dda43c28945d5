// Prints the transcripts the browser tests expect, as JSON, from the same
// reference the terminal-emulator tests use: one source of truth for both.
//
//   reference_transcripts > reference.json
//
// Each case names the program, the answers typed (each ended by Enter) and
// the screen rows from the top of the run to the final table, scrollback
// included, trailing blanks dropped. Then bubblequiz's cases, each answer
// with the prompt it is typed behind. Then the faults the browser's fault
// program raises, from the table the Linux one shares, with the run-time
// error each ends with.
#include <cstdio>
#include <string>
#include <vector>

#include "dialogue_reference.h"
#include "quiz_reference.h"
#include "tests/support/faults.h"

namespace {

struct web_case {
    const char* name;
    bool traced;
    const char* count;
    int n;  // as the program takes it
    const char* direction;
    bool ascending;
};

constexpr web_case cases[] = {
    {"worked_example", false, "5", 5, "2", false},
    {"count_0", false, "0", 0, "1", true},
    {"count_13_any_direction_but_1", false, "13", 12, "7", false},
    {"trace_count_5_ascending", true, "5", 5, "1", true},
    {"trace_count_3_ascending", true, "3", 3, "1", true},
    {"trace_count_3_descending", true, "3", 3, "2", false},
    {"trace_count_12_ascending", true, "12", 12, "1", true},
    {"trace_count_12_descending", true, "12", 12, "2", false},
};

struct quiz_case {
    const char* name;
    std::vector<std::string> answers;
};

// A question asked again (count "x", guess "2"), the lesson's data
// ascending; typed data descending, a value asked again.
const quiz_case quiz_cases[] = {
    {"quiz_count_3_guesses_1_0_1", {"x", "3", "1", "1", "1", "0", "2", "1"}},
    {"quiz_typed_descending", {"3", "3", "42", "7", "99", "15", "2", "1", "0", "0"}},
};

void put_string(const std::string& s)
{
    std::putchar('"');
    for (char c : s) {
        if (c == '"' || c == '\\') std::putchar('\\');
        std::putchar(c);
    }
    std::putchar('"');
}

void put_lines(const std::vector<std::string>& lines)
{
    const char* comma = "";
    for (const std::string& line : lines) {
        std::printf("%s\n    ", comma);
        put_string(line);
        comma = ",";
    }
}

} // namespace

int main()
{
    std::printf("{\"cols\": 80, \"rows\": 25,\n \"cases\": [");
    const char* separator = "\n";
    for (const web_case& c : cases) {
        std::printf("%s  {\"name\": ", separator);
        put_string(c.name);
        std::printf(", \"program\": \"%s\", \"answers\": [", c.traced ? "bubbletrace" : "bubblesort");
        put_string(c.count);
        std::printf(", ");
        put_string(c.direction);
        std::printf("],\n   \"lines\": [");
        put_lines(e2e::reference::dialogue(c.traced, c.count, c.n, c.direction, c.ascending));
        std::printf("]}");
        separator = ",\n";
    }
    std::printf("\n ],\n \"quiz\": [");
    separator = "\n";
    for (const quiz_case& c : quiz_cases) {
        const auto run = e2e::reference::quiz::typed(c.answers);
        std::printf("%s  {\"name\": ", separator);
        put_string(c.name);
        std::printf(", \"program\": \"bubblequiz\", \"exchanges\": [");
        const char* comma = "";
        for (const auto& [prompt, answer] : run.exchanges) {
            std::printf("%s[", comma);
            put_string(prompt);
            std::printf(", ");
            put_string(answer);
            std::printf("]");
            comma = ", ";
        }
        std::printf("],\n   \"lines\": [");
        put_lines(run.rows);
        std::printf("]}");
        separator = ",\n";
    }
    std::printf("\n ],\n \"faults\": [");
    separator = "\n";
    for (const fault_case& f : fault_table) {
        if (!f.wasm) continue;
        std::printf("%s  {\"name\": ", separator);
        put_string(f.name);
        std::printf(", \"number\": %d}", f.error);
        separator = ",\n";
    }
    std::printf("\n]}\n");
}
