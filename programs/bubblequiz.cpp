// bubblequiz: the bubble sort narrated as in bubbletrace, the learner
// guessing every step's verdict before it is shown, and scored.
#include "sorting/quiz.h"

int main() { run_quiz(); }
