// The escape encoder on its own: random calls through it into a terminal
// emulator and into the in-memory screen must show the same after every
// flush (tests/support/encoder_check.h). Fixed seeds, so that a failure
// comes back the same; the fuzz target looks further.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/escape/screen.h"
#include "tests/support/case_names.h"
#include "tests/support/encoder_check.h"

namespace {

struct terminal_case {
    const char* name;
    std::uint8_t setup;  // the script's first byte
};

class encoder : public ::testing::TestWithParam<terminal_case> {};

TEST_P(encoder, draws_what_the_memory_screen_holds)
{
    constexpr int seeds = 150;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        std::vector<std::uint8_t> script(20 + random() % 600);
        for (auto& b : script) b = static_cast<std::uint8_t>(random());
        script[0] = GetParam().setup;
        std::string found = encoder_disagreement(script);
        if (!found.empty()) {
            ADD_FAILURE() << "seed " << seed << ": " << encoder_disagreement(script, true);
            return;
        }
    }
}

// Bit 0: ISO 8859-1 with the line-drawing set; bit 1: erases in its own
// background; bit 2: learnt at the first flush, as the programs do; bit 3:
// line feeds return the carriage and auto-wrap stays on.
INSTANTIATE_TEST_SUITE_P(escape_screen, encoder,
                         ::testing::Values(terminal_case{"utf8", 0}, terminal_case{"latin1", 1},
                                           terminal_case{"utf8_without_bce", 2},
                                           terminal_case{"latin1_without_bce", 3},
                                           terminal_case{"latin1_learnt_late", 5},
                                           terminal_case{"latin1_without_bce_learnt_late", 7},
                                           terminal_case{"utf8_modes_ignored", 8},
                                           terminal_case{"latin1_without_bce_learnt_late_modes_ignored", 15}),
                         by_case_name{});

} // namespace

namespace {

// Where output cut at a byte may be dropped: past the piece the byte is in,
// so that the terminal is never left inside a sequence or a character.
struct cut_case {
    const char* bytes;
    std::size_t at;
    std::size_t end;
};

TEST(piece_end, ends_the_sequence_or_character_the_cut_is_in)
{
    const cut_case cases[] = {
        {"ab", 0, 0},                        // nothing sent: nothing to finish
        {"ab", 1, 1},                        // between two characters
        {"a\x1b[12;34Hb", 2, 9},             // inside a cursor move
        {"a\x1b[12;34Hb", 9, 9},             // just after it
        {"\x1b[0m\x1b[?7l", 1, 4},           // after ESC alone
        {"\x1b[0m\x1b[?7l", 6, 9},          // inside a private mode
        {"\x1b(0qq\x1b(B", 2, 3},            // inside a character-set switch
        {"x\xe2\x94\x80y", 2, 4},            // inside a three-byte character
        {"x\xc3\xa9y", 2, 3},                // inside a two-byte one
        {"x\xf0\x9f\x98\x80y", 3, 5},        // inside a four-byte one
        {"a\x1b[12", 3, 5},                  // a sequence the buffer cuts short
    };
    for (const cut_case& c : cases) {
        const std::string_view bytes = c.bytes;
        EXPECT_EQ(piece_end(bytes, c.at), c.end) << ::testing::PrintToString(std::string(bytes)) << " at " << c.at;
    }
}

} // namespace
