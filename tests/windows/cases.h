// The Windows tests' cases, a list for each group the driver runs.
#pragma once

#include <vector>

#include "runner.h"

namespace win_e2e {

// The dialogue for several counts in both directions, the buffer cleared
// and made tall enough.
std::vector<named_case> dialogue_cases();
// Every editing key, and the buffer resized while an answer is typed.
std::vector<named_case> keys_cases();
// Wrong answers, output redirected, answers piped, type-ahead, Ctrl+C and no
// console.
std::vector<named_case> ways_out_cases();
// The wrong answer whose report's place check_report_place.sh resolves.
std::vector<named_case> report_place_cases();
// Faults raised in the sort step.
std::vector<named_case> fault_cases();
// A program alone in its console, as a double-click starts it.
std::vector<named_case> alone_cases();
// bubblequiz: guesses typed and the screen read at every question, new
// random data, answers from a pipe.
std::vector<named_case> quiz_cases();

} // namespace win_e2e
