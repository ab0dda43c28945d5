// A test-only program for the browser: the real frame and dialogue, with a
// sort step that asks for a guess and answers it in lines the page knows
// nothing of, as a quiz would: a prompt inside the trace, a verdict on the
// guess, a score between box-drawing bars. Built for the tests alone, never
// into the site.
#include <cstdint>

#include "console/run_time.h"
#include "sorting/frame.h"

namespace {

// Code page 437's vertical line.
constexpr char bar = '\xB3';

void guess_step()
{
    write_statement("       Tebakanmu (1 = Tukar, 0 = Tetap) : ");
    const std::int32_t guess = read_int(std_input);
    read_line_end(std_input);
    io_check();
    const bool right = guess == 1;
    line_statement(right ? "       Benar. D[2] dan D[1] bertukar tempat." : "       Salah. D[2] dan D[1] bertukar tempat.");
    line_statement(" ", bar, " Tebakan benar : ", right ? 1 : 0, " dari 1 ", bar);
}

} // namespace

int main() { run_program(guess_step); }
