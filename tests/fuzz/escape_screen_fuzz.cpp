// Any script of screen calls (tests/support/encoder_check.h) through the
// escape encoder into a terminal emulator: after every flush the emulator
// shows what the in-memory screen holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "tests/support/encoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> script(data, size);
    if (!encoder_disagreement(script).empty()) {
        std::fputs(encoder_disagreement(script, true).c_str(), stderr);
        std::abort();
    }
    return 0;
}
