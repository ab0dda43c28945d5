/*
 * Holds the shared data D[1..n], the count n and the direction answer choice, and draws the data
 * table and the dialogue around a sort. run_program drives a whole run. It clears the window,
 * reads the count, clamps it and fills D from the generator. It then shows the table with the
 * direction menu, reads the answer, calls the given sort step and shows the result. The sort step
 * sees only these globals, so everything it needs is set before it is called.
 */
#include "sorting/frame.h"

#include "console/console_screen.h"
#include "console/program.h"
#include "console/run_time.h"

std::int32_t D[MAX_DATA + 1];
std::int32_t n;
std::int32_t choice;

void draw_table_border()
{
    write_statement("          +");
    for (std::int32_t i = 1; i <= n; ++i) write_statement("----+");
    line_statement();
}

// A value or an index below 10 gets an extra blank of its own in place of
// the tens digit, so that every cell is five characters wide.
void draw_data_table()
{
    draw_table_border();

    write_statement("      D = |");
    for (std::int32_t i = 1; i <= n; ++i) {
        if (D[i] < 10) write_statement(" ");
        write_statement(" ", D[i], " |");
    }
    line_statement();

    draw_table_border();

    write_statement(" indeks =");
    for (std::int32_t i = 1; i <= n; ++i) {
        if (i < 10) write_statement(" ");
        write_statement("   ", i);
    }
    line_statement();
}

void open_dialogue()
{
    set_text_background(normal_bg);
    set_text_color(normal_fg);
    clear_screen();
    for (int row = 0; row < 3; ++row) line_statement();
    write_count_prompt();
}

void write_count_prompt() { write_statement(" Jumlah data : "); }

void generate_data()
{
    for (std::int32_t i = 1; i <= n; ++i) D[i] = random_below(MAX_VALUE + 1);
}

void show_data_and_direction_menu()
{
    line_statement();
    draw_data_table();
    line_statement();

    line_statement(" Data akan disusun secara : ");
    line_statement("   1. Ascending (Tersusun Menaik)");
    line_statement("   2. Descending (Tersusun Menurun)");
    write_choice_prompt();
}

void write_choice_prompt() { write_statement(" Pilih : "); }

void show_result()
{
    write_statement(" Hasil Pengurutan dengan BUBBLE SORT (");
    write_statement(choice == 1 ? "Ascending" : "Descending");
    line_statement("):");
    line_statement();
    draw_data_table();

    read_line_end(std_input);
    io_check();
}

[[gnu::noinline]] void run_program(void (*sort_step)())
{
    program_start(__builtin_return_address(0));

    open_dialogue();
    n = read_int(std_input);
    read_line_end(std_input);
    io_check();
    // Only the upper end is clamped, so a zero or negative count stays. Every loop over 1..n then
    // runs zero times, and the tables show only their lead-ins.
    n = clamped_count(n);
    generate_data();

    show_data_and_direction_menu();
    choice = read_int(std_input);
    read_line_end(std_input);
    io_check();
    line_statement();

    // sort_step reads and rearranges the globals D, n and choice, so it must come after both
    // answers and before show_result draws D.
    sort_step();

    line_statement();
    show_result();

    program_end();
}
