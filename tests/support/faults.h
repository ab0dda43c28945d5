// The faults the test-only fault programs raise on purpose, one table for
// every platform: the name a test gives the program as its one argument,
// the run-time error the program then ends with, and which machine can
// raise it. The Linux tests take their cases from it, the browser's from
// the JSON that web/test/reference_transcripts prints of it. A fault
// program gives only how its machine raises each fault; which one runs is
// found here.
#pragma once

#include <cstring>
#include <span>

enum class fault {
    bad_memory,
    stack_overflow,
    call_stack,
    integer_division,
    integer_overflow,
    illegal_instruction,
    float_invalid,
};

struct fault_case {
    const char* name;
    fault kind;
    int error;       // the run-time error number
    bool x86_64;     // raised by the Linux program
    bool wasm;       // raised by the browser's program
};

constexpr fault_case fault_table[] = {
    // A store where there is no memory: page 0, past the WebAssembly memory.
    {"bad-memory", fault::bad_memory, 216, true, true},
    // The program's own stack runs out.
    {"stack-overflow", fault::stack_overflow, 216, true, true},
    // The engine's call stack runs out before the program's stack does.
    {"call-stack", fault::call_stack, 216, false, true},
    {"integer-division", fault::integer_division, 200, true, true},
    // The smallest integer divided by -1: a division fault on x86-64.
    {"integer-overflow", fault::integer_overflow, 215, false, true},
    // ud2; WebAssembly's unreachable.
    {"illegal-instruction", fault::illegal_instruction, 217, true, true},
    // The x87 square root of -1, with its exceptions unmasked.
    {"float-invalid", fault::float_invalid, 207, true, false},
};

// How a fault program's machine raises a fault: the program's sort step.
using sort_step = void (*)();

struct fault_raiser {
    fault kind;
    sort_step raise;
};

// The sort step of a fault program: the raiser of the fault its one argument
// names; one that sorts nothing when the argument names none, or one the
// program has no raiser for.
inline sort_step fault_step(int argc, char** argv, std::span<const fault_raiser> raisers)
{
    const sort_step nothing = [] {};
    if (argc != 2) return nothing;
    for (const fault_case& f : fault_table) {
        if (std::strcmp(argv[1], f.name) != 0) continue;
        for (const fault_raiser& r : raisers)
            if (r.kind == f.kind) return r.raise;
    }
    return nothing;
}
