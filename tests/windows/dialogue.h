// The dialogue as the Windows cases and the Windows benchmark drive it and
// read it back, against the shared reference transcripts.
#pragma once

#include <string>

#include "harness.h"
#include "tests/e2e/dialogue_reference.h"

namespace win_e2e {

namespace ref = e2e::reference;

inline const wchar_t* const bubblesort = L"bubblesort.exe";
inline const wchar_t* const bubbletrace = L"bubbletrace.exe";

inline const std::string count_prompt = " Jumlah data : ";

// What a program says on standard error where nobody sees its console.
inline const std::string unseen_console_says =
    "This console is shown nowhere: run the program in a console window, or in Git Bash with winpty before its name";

struct dialogue_case {
    const char* name;
    const wchar_t* program;
    const char* count;
    int n;  // as the program takes it
    const char* direction;
    bool ascending;
};

// The count prompt, behind three empty rows of the cleared screen.
void reach_count_prompt(const run& r);
// The direction prompt, on the fourteenth row of the cleared screen.
void reach_direction_prompt(const run& r);
// The whole run, cell for cell, as the program waits for the last Enter
// with the cursor below the final table: the count typed up to the menu,
// the direction typed up to the end.
void answer_both(const run& r, const dialogue_case& c);

// "" when `out` is the four lines of a run-time error report with CR LF:
// the place's eight digits twice, then the back-trace line and an empty
// line; else what is wrong.
std::string check_report(const std::string& out, int number);

} // namespace win_e2e
