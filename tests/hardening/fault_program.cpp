// A test-only program: the real frame and dialogue, with a sort step that
// raises the fault named by its one argument. Built for the tests alone,
// never into the programs.
#include "sorting/frame.h"
#include "tests/support/faults.h"

#if !defined(__x86_64__)
#error "the faults are raised with x86-64 instructions"
#endif

namespace {

fault chosen = fault::none;
volatile int depth_limit = 1 << 30;

// Each fault is raised by the machine itself, in code no compiler or
// sanitizer turns into a check of its own.
[[gnu::noinline]] int overflow_stack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= depth_limit) return frame[0];
    return overflow_stack(depth + 1) + frame[0];
}

[[gnu::noinline]] void faulting_sort_step()
{
    switch (chosen) {
    case fault::bad_memory:
        __asm__ volatile("movl $0, 0x10" ::: "memory");
        break;
    case fault::integer_division:
        __asm__ volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
        break;
    case fault::illegal_instruction:
        __asm__ volatile("ud2");
        break;
    case fault::float_invalid: {
        // Invalid operations unmasked, as a program computing in the
        // generator's mode has them; then the square root of -1, whose fault
        // comes at the next wait.
        const unsigned short unmasked = 0x1332;
        __asm__ volatile("fldcw %0\n\tfld1\n\tfchs\n\tfsqrt\n\tfwait\n\tfstp %%st(0)" : : "m"(unmasked) : "st");
        break;
    }
    case fault::stack_overflow:
        overflow_stack(0);
        break;
    default:  // none, or one this machine doesn't raise
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    chosen = fault_of_arguments(argc, argv);
    run_program(faulting_sort_step);
}
