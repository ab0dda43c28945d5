// bubblequiz: the dialogue of the other two, with the data from a menu, and
// the trace of bubbletrace in which the learner guesses every step's verdict
// before it is shown, and is scored.
#pragma once

// The whole program: start-up, the dialogue, the trace with its guesses,
// the score, the result and the end.
void run_quiz();
