#include "console/program.h"

#include "console/console_screen.h"
#include "console/keyboard.h"
#include "console/run_time.h"

void program_start(const void* main_body_return)
{
    run_time_init(main_body_return);
    // Registered first, so that an end at any later point, console_init's
    // own included, gives back whatever the console has taken by then.
    at_program_end(console_done);
    console_init();
    keyboard_init();
}
