// A test-only program for the browser: the real frame and dialogue, with a
// sort step that makes the WebAssembly machine trap in the way named by its
// one argument. Built for the tests alone, never into the site.
#include <climits>
#include <cstdint>

#include "sorting/frame.h"
#include "tests/support/faults.h"

namespace {


// Volatile, so that the compiler sees no constant to fold and the machine
// itself does the faulting operation.
volatile std::uintptr_t beyond_memory = 0xFFFFFFF0u;
volatile int one = 1;
volatile int zero = 0;
volatile int minus_one = -1;
volatile int smallest = INT_MIN;
volatile int sink = 0;
volatile int depth_limit = 1 << 30;

// Frames on the program's own stack in memory: past its end the next store
// falls outside the memory.
[[gnu::noinline]] int overflow_stack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= depth_limit) return frame[0];
    return overflow_stack(depth + 1) + frame[0];
}

// Frames on the engine's call stack alone: its limit comes first. The call
// goes through a pointer the compiler can't see through, so that it can't
// become a loop.
int exhaust_call_stack(int depth);
int (*volatile next_call)(int) = exhaust_call_stack;

int exhaust_call_stack(int depth)
{
    if (depth >= depth_limit) return depth;
    return next_call(depth + 1) + 1;
}

[[gnu::noinline]] void store_beyond_memory() { *reinterpret_cast<volatile int*>(beyond_memory) = 1; }
[[gnu::noinline]] void divide_by_zero() { sink = one / zero; }
[[gnu::noinline]] void divide_smallest_by_minus_one() { sink = smallest / minus_one; }
[[gnu::noinline]] void unreachable() { __builtin_trap(); }
[[gnu::noinline]] void run_out_of_stack() { sink = overflow_stack(0); }
[[gnu::noinline]] void run_out_of_call_stack() { sink = exhaust_call_stack(0); }

constexpr fault_raiser raisers[] = {
    {fault::bad_memory, store_beyond_memory},          {fault::integer_division, divide_by_zero},
    {fault::integer_overflow, divide_smallest_by_minus_one}, {fault::illegal_instruction, unreachable},
    {fault::stack_overflow, run_out_of_stack},         {fault::call_stack, run_out_of_call_stack},
};

} // namespace

int main(int argc, char** argv) { run_program(fault_step(argc, argv, raisers)); }
