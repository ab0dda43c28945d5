// The dialogue around the sort, the data model and the data table, and the
// pieces of the dialogue every program's frame is built from.
#pragma once

#include <cstdint>

constexpr std::int32_t MAX_DATA = 12;
// Every value of the data lies in 0..MAX_VALUE.
constexpr std::int32_t MAX_VALUE = 98;

// The programs' normal text, black on light grey.
constexpr std::uint8_t normal_fg = 0;
constexpr std::uint8_t normal_bg = 7;

// Positions 1..12 are used; D[0] is never touched.
extern std::int32_t D[MAX_DATA + 1];
extern std::int32_t n;
extern std::int32_t choice;

// The upper or lower border of a data table: a blank lead-in, then one
// "----+" per cell.
void draw_table_border();

// Draws D[1..n] as the four-line table: borders, values and indexes.
void draw_data_table();

// The window cleared black on light grey, three empty lines, and the
// count's prompt.
void open_dialogue();
// The count's prompt, " Jumlah data : ".
void write_count_prompt();
// A count above MAX_DATA counts as MAX_DATA, without a word.
constexpr std::int32_t clamped_count(std::int32_t count) { return count > MAX_DATA ? MAX_DATA : count; }
// D[1..n] from the generator, which no one else draws from.
void generate_data();
// An empty line, the data table, an empty line and the direction menu with
// its prompt.
void show_data_and_direction_menu();
// The prompt behind a menu, " Pilih : ".
void write_choice_prompt();
// The result heading, the sorted table and the wait for Enter; the frame
// writes the empty line above them.
void show_result();

// The whole program: start-up, the dialogue with sort_step between the
// direction answer and the result, and the end.
void run_program(void (*sort_step)());
