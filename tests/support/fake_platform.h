// A platform of the tests' own behind the console's contracts
// (console/platform.h, and console/process.h on the real descriptors): it
// records what the session writes and asks, and does what a test tells it
// to. Linked instead of the real platform.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "console/platform.h"

// platform_end does not return: it throws this.
struct platform_ended {
    int end;
};

struct fake_platform {
    // What opening finds.
    console_opening opening;
    // What the terminal can do, learnt at the first flush.
    terminal_traits traits;
    // The size the console says it has now.
    screen_size size{80, 25};
    // The row of the console's cursor in its window, as the console reports
    // it; -1 (it can't say) where not given.
    std::function<int()> cursor_row;
    // What the next look at the notes finds.
    platform_notes notes;
    // Each write, told what the session needs of it; writes everything by
    // default.
    std::function<write_result(std::span<const char> bytes, write_need need)> write;
    // Each read of the input, with its time limit; nothing there by default.
    std::function<console_input(int timeout_ms)> read;

    // What happened.
    std::string written;
    int writes = 0;
    int reads = 0;
    // Reads that would wait (a time limit other than 0).
    int waits = 0;
    int size_looks = 0;
    int learnt = 0;
    int modes_taken = 0;
    int modes_restored = 0;
    int stops = 0;
    bool closed = false;
    console_give_back give_back = nullptr;

    // Takes the bytes as the terminal would, all or `most` of them.
    write_result take(std::span<const char> bytes, std::size_t most = static_cast<std::size_t>(-1));
};

// A fresh fake for each test.
fake_platform& reset_fake_platform();
fake_platform& the_fake_platform();
