// The Windows tests' runner: groups of named cases, each case run in the
// harness's console, one line a case ("ok NAME" or "FAILED NAME: why") and
// a count at the end.
//
//   driver.exe PROGRAM_DIR GROUP [CASE]
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace win_e2e {

struct named_case {
    std::string name;
    std::function<void()> body;
};

struct case_group {
    const char* name;
    std::vector<named_case> (*cases)();
    // Cases that leave their console each get a console of their own.
    bool each_in_own_console = false;
};

// Runs the group the command line names, or only its case named; 0 when
// every case passed.
int run_cases(int argc, wchar_t** argv, std::span<const case_group> groups);

} // namespace win_e2e
