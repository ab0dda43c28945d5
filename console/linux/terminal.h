// The Linux terminal, as the rest of its platform folder sees it: the
// process functions hand it what they can't act on themselves.
#pragma once

// A signal interrupted a read or write of a standard handle: the terminal
// acts on what its handlers noted (an end, a stop, a continue) before the
// call is tried again.
void terminal_act_on_signals();

// A fault: what was drawn goes out, then the terminal gets its modes and
// rendition back. Called from the fault handler.
void terminal_give_back_after_fault();

// A second fault, in the middle of the first one's way out: the modes and
// rendition back with a prepared sequence, touching nothing the fault may
// have left half-done (the encoder may be what faulted).
void terminal_restore_after_fault();
