// A test-only program: the real frame and dialogue, with a sort step that
// raises the fault named by its one argument. Built for the tests alone,
// never into the programs.
#include "sorting/frame.h"
#include "tests/support/faults.h"

#if !defined(__x86_64__)
#error "the faults are raised with x86-64 instructions"
#endif

namespace {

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

[[gnu::noinline]] void store_where_there_is_no_memory() { __asm__ volatile("movl $0, 0x10" ::: "memory"); }

[[gnu::noinline]] void divide_by_zero()
{
    __asm__ volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}

[[gnu::noinline]] void illegal_instruction() { __asm__ volatile("ud2"); }

// Invalid operations unmasked, as a program computing in the generator's
// mode has them; then the square root of -1, whose fault comes at the next
// wait.
[[gnu::noinline]] void square_root_of_minus_one()
{
    const unsigned short unmasked = 0x1332;
    __asm__ volatile("fldcw %0\n\tfld1\n\tfchs\n\tfsqrt\n\tfwait\n\tfstp %%st(0)" : : "m"(unmasked) : "st");
}

[[gnu::noinline]] void run_out_of_stack() { overflow_stack(0); }

constexpr fault_raiser raisers[] = {
    {fault::bad_memory, store_where_there_is_no_memory}, {fault::integer_division, divide_by_zero},
    {fault::illegal_instruction, illegal_instruction},   {fault::float_invalid, square_root_of_minus_one},
    {fault::stack_overflow, run_out_of_stack},
};

} // namespace

int main(int argc, char** argv) { run_program(fault_step(argc, argv, raisers)); }
