// The narrated sort step of bubbletrace, and the same narration with a
// program's own lines in every step.
#pragma once

#include <cstdint>

// One step as the trace decides it, before the exchange: D[k] is compared
// with D[k-1] by op_char, and exchanged with it when swap_flag is true.
struct trace_step {
    std::int32_t k;
    bool swap_flag;
    char op_char;
};

// What a program adds to every step of the trace; either may be absent.
struct step_hooks {
    // Between the comparison line and the verdict line.
    void (*before_verdict)(const trace_step&) = nullptr;
    // Right after the verdict line.
    void (*after_verdict)(const trace_step&) = nullptr;
};

// Sorts D[1..n] like plain_bubble_sort and narrates every pass and step.
void traced_bubble_sort();
void traced_bubble_sort(const step_hooks& hooks);
