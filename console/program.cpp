#include "console/program.h"

#include "console/console_screen.h"
#include "console/keyboard.h"
#include "console/run_time.h"
#include "console/session.h"

void program_start(const void* main_body_return)
{
    run_time_init(main_body_return);
    // Registered first, so that an end at any later point, console_init's
    // own included, gives back whatever the session has taken by then.
    at_program_end(session_give_back);
    console_init();
    at_statement_end(session_safe_point);
    keyboard_init();
}
