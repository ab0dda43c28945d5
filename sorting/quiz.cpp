#include "sorting/quiz.h"

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/program.h"
#include "console/run_time.h"
#include "sorting/frame.h"
#include "sorting/traced_sort.h"

namespace {

// A quiz needs a step, so two data at least.
constexpr std::int32_t min_count = 2;

// Where the data come from, as the menu numbers them.
enum class data_source : std::int32_t { as_bubbletrace = 1, new_random = 2, typed = 3 };

constexpr std::string_view guess_question = "       Tebakanmu (1 = Tukar, 0 = Tetap) : ";
constexpr std::int32_t guess_swap = 1;
constexpr std::int32_t guess_keep = 0;

// The guess of the step under way, and the score so far.
struct guesses {
    bool swap = false;
    std::int32_t right = 0;
    std::int32_t asked = 0;
};
guesses quiz;

// Reads answers until one is a number that fits; after each that does not,
// ask_again says so where there is something to say and asks again on the
// next row. Nothing typed is an error: only the end of the input ends the
// program here, as a number statement does.
template <typename Fits, typename AskAgain>
std::int32_t answer_that_fits(Fits fits, AskAgain ask_again)
{
    for (;;) {
        std::int32_t value = 0;
        const bool number = read_answer(std_input, value);
        read_line_end(std_input);
        io_check();
        // An answer read unseen from a file or a pipe ends its row as a
        // typed one's Enter does: what follows a question, its verdict or
        // the question again, starts a row of its own.
        if (!answers_echoed()) line_statement();
        if (number && fits(value)) return value;
        ask_again();
    }
}

void ask_count()
{
    open_dialogue();
    n = clamped_count(answer_that_fits([](std::int32_t count) { return count >= min_count; }, write_count_prompt));
}

data_source ask_data_source()
{
    line_statement();
    line_statement(" Data yang diurutkan :");
    line_statement("   1. Sama dengan bubbletrace");
    line_statement("   2. Acak baru");
    line_statement("   3. Ketik sendiri");
    write_choice_prompt();
    const std::int32_t source = answer_that_fits(
        [](std::int32_t answer) {
            return answer >= static_cast<std::int32_t>(data_source::as_bubbletrace) &&
                   answer <= static_cast<std::int32_t>(data_source::typed);
        },
        write_choice_prompt);
    return static_cast<data_source>(source);
}

void write_value_prompt(std::int32_t j) { write_statement(" D[", j, "] = "); }

// D[1..n] typed by the learner, each a whole number the tables can show.
void ask_typed_data()
{
    for (std::int32_t j = 1; j <= n; ++j) {
        write_value_prompt(j);
        D[j] = answer_that_fits([](std::int32_t value) { return value >= 0 && value <= MAX_VALUE; },
                                [j] {
                                    line_statement(" Nilai D[", j, "] harus bilangan bulat dari 0 sampai ", MAX_VALUE,
                                                   ".");
                                    write_value_prompt(j);
                                });
    }
}

void fill_data(data_source source)
{
    switch (source) {
    case data_source::as_bubbletrace: generate_data(); break;
    case data_source::new_random:
        seed_random_from_process();
        generate_data();
        break;
    case data_source::typed: ask_typed_data(); break;
    }
}

void ask_direction()
{
    show_data_and_direction_menu();
    choice = answer_that_fits([](std::int32_t) { return true; }, write_choice_prompt);
    line_statement();
}

void write_guess_question() { write_statement(guess_question); }

// Between the comparison line and the verdict line.
void ask_guess(const trace_step&)
{
    write_guess_question();
    const std::int32_t guess = answer_that_fits(
        [](std::int32_t answer) { return answer == guess_swap || answer == guess_keep; }, write_guess_question);
    quiz.swap = guess == guess_swap;
}

// After the verdict line: whether the guess was right, and why the verdict
// is what it is, with the step's numbers and the direction's operator.
void judge_guess(const trace_step& step)
{
    const bool right = quiz.swap == step.swap_flag;
    quiz.right += right ? 1 : 0;
    ++quiz.asked;
    const std::int32_t k = step.k;
    line_statement("       ", right ? "Benar. " : "Salah. ", D[k], " ", step.op_char, " ", D[k - 1],
                   step.swap_flag ? " benar, jadi D[" : " tidak benar, jadi D[", k, "] dan D[", k - 1,
                   step.swap_flag ? "] ditukar." : "] tetap.");
}

} // namespace

[[gnu::noinline]] void run_quiz()
{
    program_start(__builtin_return_address(0));

    ask_count();
    fill_data(ask_data_source());
    ask_direction();

    traced_bubble_sort(step_hooks{ask_guess, judge_guess});

    line_statement(" Tebakan benar : ", quiz.right, " dari ", quiz.asked);
    line_statement();
    show_result();

    program_end();
}
