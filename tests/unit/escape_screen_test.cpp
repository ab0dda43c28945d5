// The escape encoder on its own: random calls through it into a terminal
// emulator and into the in-memory screen must show the same after every
// flush (tests/support/encoder_check.h). Fixed seeds, so that a failure
// comes back the same; the fuzz target looks further.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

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
// background; bit 2: learnt at the first flush, as the programs do.
INSTANTIATE_TEST_SUITE_P(escape_screen, encoder,
                         ::testing::Values(terminal_case{"utf8", 0}, terminal_case{"latin1", 1},
                                           terminal_case{"utf8_without_bce", 2},
                                           terminal_case{"latin1_without_bce", 3},
                                           terminal_case{"latin1_learnt_late", 5},
                                           terminal_case{"latin1_without_bce_learnt_late", 7}),
                         by_case_name{});

} // namespace
