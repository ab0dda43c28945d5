// What a run of bubblequiz must show, written down from the quiz's rules on
// their own: which answers each question takes, the verdict of every step
// from the data and the direction, and whether each guess was right. The
// dialogue and the trace around them are those of the shared reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogue_reference.h"

namespace e2e::reference::quiz {

inline const std::string count_prompt = " Jumlah data : ";
inline const std::string choice_prompt = " Pilih : ";
inline const std::string guess_prompt = "       Tebakanmu (1 = Tukar, 0 = Tetap) : ";
inline std::string value_prompt(int j) { return " D[" + std::to_string(j) + "] = "; }

// The whole number an answer holds, by the answers' number syntax: its first
// word, an optional sign, an optional "$" (hexadecimal) or "%" (binary),
// digits, within 32 bits. Nothing when it holds none.
inline std::optional<std::int32_t> number_in(const std::string& answer)
{
    const std::size_t from = answer.find_first_not_of(" \t");
    if (from == std::string::npos) return std::nullopt;
    std::string word = answer.substr(from, answer.find_first_of(" \t", from) - from);
    bool negative = false;
    if (word[0] == '+' || word[0] == '-') {
        negative = word[0] == '-';
        word.erase(0, 1);
    }
    int base = 10;
    if (!word.empty() && (word[0] == '$' || word[0] == '%')) {
        base = word[0] == '$' ? 16 : 2;
        word.erase(0, 1);
    }
    if (word.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : word) {
        const std::string digits = std::string("0123456789abcdef").substr(0, static_cast<std::size_t>(base));
        const std::size_t digit = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
        if (digit == std::string::npos) return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + digit;
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 10 && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
}

// One step of the sort: D[k] against D[k-1] and whether they change places.
struct step {
    int k;
    int here;    // D[k]
    int before;  // D[k-1]
    bool swap;
};

// Every step of the bubble sort of d, in order.
inline std::vector<step> steps_of(std::vector<int> d, bool ascending)
{
    std::vector<step> out;
    const int n = static_cast<int>(d.size());
    for (int i = 1; i <= n - 1; ++i) {
        for (int k = n; k >= i + 1; --k) {
            int& here = d[static_cast<std::size_t>(k - 1)];
            int& before = d[static_cast<std::size_t>(k - 2)];
            const bool swap = ascending ? here < before : here > before;
            out.push_back({k, here, before, swap});
            if (swap) std::swap(here, before);
        }
    }
    return out;
}

// The line after the verdict: the guess judged, and why the verdict is what
// it is.
inline std::string judgement(const step& s, bool ascending, bool guessed_swap)
{
    const std::string ks = std::to_string(s.k);
    const std::string k1 = std::to_string(s.k - 1);
    return std::string("       ") + (guessed_swap == s.swap ? "Benar. " : "Salah. ") + std::to_string(s.here) +
           (ascending ? " < " : " > ") + std::to_string(s.before) +
           (s.swap ? " benar, jadi D[" + ks + "] dan D[" + k1 + "] ditukar."
                   : " tidak benar, jadi D[" + ks + "] dan D[" + k1 + "] tetap.");
}

// A whole run from the learner's answers, in order.
struct run {
    lines rows;  // the screen rows from the top to the final table, wrapped
    // Each answer and the prompt the program waits behind for it ("" for an
    // answer on a row of its own, after an empty one).
    std::vector<std::pair<std::string, std::string>> exchanges;
    bool reaches_final_wait = false;  // the answers were enough
    // Else the prompt the program waits behind, at the end of the last row
    // ("" on a row of its own).
    std::string waits_at;
    std::vector<int> data;  // as the first table shows them
    int right = 0;          // guesses
    int steps = 0;
};

// Writes a run down as the answers lead it. Typed answers are echoed and
// their Enter ends the row; piped ones are read unseen, and the row of their
// prompt ends after them. "Acak baru" draws data no reference knows: they
// are given (as the screen showed them).
class writer {
public:
    writer(std::vector<std::string> answers, bool typed, std::vector<int> random_data)
        : answers_(std::move(answers)), typed_(typed), random_data_(std::move(random_data))
    {
    }

    run write(int cols)
    {
        lines_ = {"", "", ""};
        int count = 0;
        if (!ask(count_prompt, [](std::int32_t c) { return c >= 2; }, count)) return done(cols);
        const int n = count > 12 ? 12 : count;
        put({"", " Data yang diurutkan :", "   1. Sama dengan bubbletrace", "   2. Acak baru", "   3. Ketik sendiri"});
        int source = 0;
        if (!ask(choice_prompt, [](std::int32_t s) { return s >= 1 && s <= 3; }, source)) return done(cols);
        if (source == 1) result_.data = first_values(n);
        if (source == 2) result_.data = random_data_;
        for (int j = 1; source == 3 && j <= n; ++j) {
            int value = 0;
            const std::string refusal = " Nilai D[" + std::to_string(j) + "] harus bilangan bulat dari 0 sampai 98.";
            if (!ask(value_prompt(j), [](std::int32_t v) { return v >= 0 && v <= 98; }, value, refusal))
                return done(cols);
            result_.data.push_back(value);
        }
        put({""});
        put(data_table(result_.data));
        put({"", " Data akan disusun secara : ", "   1. Ascending (Tersusun Menaik)",
             "   2. Descending (Tersusun Menurun)"});
        int direction = 0;
        if (!ask(choice_prompt, [](std::int32_t) { return true; }, direction)) return done(cols);
        const bool ascending = direction == 1;
        put({""});
        if (!trace_with_guesses(n, ascending, cols)) return done(cols);
        std::vector<int> sorted = result_.data;
        std::sort(sorted.begin(), sorted.end());
        if (!ascending) std::reverse(sorted.begin(), sorted.end());
        put({" Tebakan benar : " + std::to_string(result_.right) + " dari " + std::to_string(result_.steps), "",
             std::string(" Hasil Pengurutan dengan BUBBLE SORT (") + (ascending ? "Ascending" : "Descending") + "):",
             ""});
        put(data_table(sorted));
        result_.reaches_final_wait = true;
        return done(cols);
    }

private:
    // The trace of the data, a question before each verdict and the
    // judgement after it; false when the answers ran out.
    bool trace_with_guesses(int n, bool ascending, int cols)
    {
        std::vector<int> d = result_.data;
        const std::vector<step> steps = steps_of(d, ascending);
        std::size_t next = 0;
        bool after_verdict = false;
        for (const std::string& line : trace(d, n, ascending, cols)) {
            put({line});
            if (after_verdict) {
                put({judgement(steps[next], ascending, guess_ == 1)});
                result_.right += (guess_ == 1) == steps[next].swap ? 1 : 0;
                ++result_.steps;
                ++next;
                after_verdict = false;
            }
            if (line.starts_with("    :: Periksa : ")) {
                if (!ask(guess_prompt, [](std::int32_t g) { return g == 0 || g == 1; }, guess_)) return false;
                after_verdict = true;
            }
        }
        return true;
    }

    // A question asked until an answer fits; false when the answers ran
    // out before one did.
    template <typename Fits>
    bool ask(const std::string& prompt, Fits fits, int& value, const std::string& refusal = "")
    {
        for (;;) {
            // Empty lines are no answers: a typed answer comes on the next
            // row, behind no prompt.
            std::string waits_behind = prompt;
            std::string answer;
            for (;;) {
                if (next_ == answers_.size()) {
                    ended_on_ = typed_ ? waits_behind : prompt;
                    return false;
                }
                answer = answers_[next_++];
                result_.exchanges.emplace_back(waits_behind, answer);
                if (typed_) put({waits_behind + answer});
                if (answer.find_first_not_of(" \t") != std::string::npos) break;
                waits_behind = "";
            }
            if (!typed_) put({prompt});
            const std::optional<std::int32_t> number = number_in(answer);
            if (number && fits(*number)) {
                value = *number;
                return true;
            }
            if (!refusal.empty()) put({refusal});
        }
    }

    void put(const lines& more) { lines_.insert(lines_.end(), more.begin(), more.end()); }

    run done(int cols)
    {
        if (!result_.reaches_final_wait) {
            lines_.push_back(ended_on_);
            result_.waits_at = ended_on_;
        }
        result_.rows = wrapped(lines_, cols);
        return result_;
    }

    std::vector<std::string> answers_;
    bool typed_;
    std::vector<int> random_data_;
    std::size_t next_ = 0;
    int guess_ = 0;
    lines lines_;
    std::string ended_on_;  // the prompt the answers ran out at
    run result_;
};

inline run typed(std::vector<std::string> answers, std::vector<int> random_data = {}, int cols = 80)
{
    return writer(std::move(answers), true, std::move(random_data)).write(cols);
}

inline run piped(std::vector<std::string> answers, int cols = 80)
{
    return writer(std::move(answers), false, {}).write(cols);
}

} // namespace e2e::reference::quiz
