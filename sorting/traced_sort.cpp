/*
 * Narrates a bubble sort of D[1..n] step by step. A preamble comes first, then one section per
 * outer pass i. Each pass has one narrated step per k from n down to i+1. Each step prints the
 * comparison and the verdict, with the caller's optional hooks around the verdict. It then draws
 * the table, a marker under cells k-1 and k, and the table again after any exchange. The step
 * reads the direction from choice: 1 means ascending, and any other value means descending.
 */
#include "sorting/traced_sort.h"

#include <cstdint>
#include <string_view>

#include "console/console_screen.h"
#include "console/run_time.h"
#include "sorting/frame.h"

namespace {

constexpr std::uint8_t highlight_fg = 7;
constexpr std::uint8_t highlight_bg = 0;

void write_separator()
{
    write_statement(" ");
    for (int i = 0; i < 78; ++i) write_statement("=");
    line_statement();
}

void write_preamble()
{
    constexpr std::string_view outer_loop = " Perulangan : \"for i:=1 to n-1\" ==> Untuk setiap i = 1 sampai i = ";
    write_separator();
    line_statement();
    line_statement(" Tracing : ");
    line_statement();
    // n-1 of the smallest count does not fit in 32 bits; show the true value.
    if (n == INT32_MIN)
        line_statement(outer_loop, "-2147483649");
    else
        line_statement(outer_loop, n - 1);
    line_statement();
}

// The data without the index row, cells k-1 and k in reverse colours.
void draw_step_table(std::int32_t k)
{
    draw_table_border();
    write_statement("      D = |");
    for (std::int32_t j = 1; j <= n; ++j) {
        // The colours are reset after every cell, before its bar. So only the two compared cells'
        // contents show reversed, and the borders never do.
        if (j == k || j == k - 1) {
            set_text_color(highlight_fg);
            set_text_background(highlight_bg);
        }
        if (D[j] < 10) write_statement(" ");
        write_statement(" ", D[j], " ");
        set_text_color(normal_fg);
        set_text_background(normal_bg);
        write_statement("|");
    }
    line_statement();
    draw_table_border();
}

// Under the two compared cells: an X between them for an exchange, two
// pairs of bars for a keep.
void draw_marker(std::int32_t k, bool swap_flag)
{
    constexpr std::string_view swap_marker = "\xC3\xC4\xC4X\xC4\xC4\xB4";
    constexpr std::string_view keep_marker = "\xB3\xB3   \xB3\xB3";
    // The lead-in is 11 characters and each cell is five, so the bar between D[k-1] and D[k] sits
    // at column 5k+6. A marker started at 5k+3 puts its fourth character there. For k=2 it starts
    // at 13, and the bar is at 16.
    goto_xy(5 * k + 3, where_y());
    line_statement(swap_flag ? swap_marker : keep_marker);
}

void write_comparison_line(std::int32_t k, char op_char)
{
    line_statement("    :: Periksa : D[k] ", op_char, " D[k-1] ? ==> D[", k, "] ", op_char, " D[", k - 1, "] ? ==> ", D[k],
                   " ", op_char, " ", D[k - 1], " ?");
}

void write_verdict_line(std::int32_t k, bool swap_flag)
{
    if (swap_flag)
        line_statement("       ==> TRUE  : { Tukar } D[", k, "] <==> D[", k - 1, "]");
    else
        line_statement("       ==> FALSE : { Tetap }");
}

void narrate_step(std::int32_t k, const step_hooks& hooks)
{
    line_statement("    == Perulangan ke k = ", k);
    // The verdict is fixed before the hooks run and before the exchange. For example, with choice
    // 1, D[k]=6 and D[k-1]=50, 6 < 50 holds, so the two are exchanged.
    const bool swap_flag = choice == 1 ? D[k] < D[k - 1] : D[k] > D[k - 1];
    const char op_char = choice == 1 ? '<' : '>';
    const trace_step step{k, swap_flag, op_char};
    write_comparison_line(k, op_char);
    // Both hooks run before the exchange. A hook reading D[k] and D[k-1] therefore sees the
    // compared values, not the exchanged ones.
    if (hooks.before_verdict) hooks.before_verdict(step);
    write_verdict_line(k, swap_flag);
    if (hooks.after_verdict) hooks.after_verdict(step);
    line_statement();
    draw_step_table(k);
    draw_marker(k, swap_flag);
    if (swap_flag) {
        std::int32_t temp = D[k];
        D[k] = D[k - 1];
        D[k - 1] = temp;
    }
    draw_step_table(k);
    line_statement();
    line_statement("    == Akhir Perulangan ke k = ", k);
    line_statement();
}

} // namespace

void traced_bubble_sort() { traced_bubble_sort(step_hooks{}); }

void traced_bubble_sort(const step_hooks& hooks)
{
    write_preamble();
    // i < n rather than i <= n-1: the smallest count has no n-1.
    for (std::int32_t i = 1; i < n; ++i) {
        line_statement(" == Perulangan ke i = ", i);
        line_statement();
        line_statement(" :: Perulangan : \"for k:=n downto i+1\" ==> Untuk setiap k = ", n, " sampai k = ", i + 1);
        line_statement();
        // Walking k downward carries the smallest (or largest) of D[i..n] into D[i], so pass i has
        // n-i steps. A count of 12 gives 11 passes and 66 steps.
        for (std::int32_t k = n; k >= i + 1; --k) narrate_step(k, hooks);
        line_statement(" == Akhir Perulangan ke i = ", i);
        line_statement();
    }
}
