/*
 * Runs groups of named test cases from the command line. run_cases finds the named group and,
 * unless it already runs in a console of its own, launches itself again through
 * run_in_own_console: once for the whole group, or once per case for groups marked
 * each_in_own_console. Inside that console, run_in_this_console opens the console and runs each
 * case from a cleared screen. It catches failure to print the reason, then ends any program the
 * case left running. The exit status is 0 only when no case failed.
 */
#include "runner.h"

#include <algorithm>
#include <cstdio>

#include "harness.h"

namespace win_e2e {
namespace {

// Each character is copied by value, so only ASCII names and paths keep their meaning in either
// direction.
std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Returns the first group with that name, or null when none matches.
const case_group* find_group(std::span<const case_group> groups, const std::string& name)
{
    auto g = std::find_if(groups.begin(), groups.end(), [&](const case_group& x) { return name == x.name; });
    return g == groups.end() ? nullptr : &*g;
}

// In the harness's console: each case from a cleared console, a program it
// left running ended after it.
int run_in_this_console(const std::wstring& program_dir, const case_group& group, const std::string& only)
{
    if (!open_console(program_dir)) {
        std::printf("FAILED %s: no console\n", group.name);
        return 1;
    }
    std::vector<named_case> cases = group.cases();
    // A case name that matches nothing leaves the list empty, which is reported below as no such
    // case.
    if (!only.empty()) std::erase_if(cases, [&](const named_case& c) { return c.name != only; });
    if (cases.empty()) {
        std::printf("FAILED %s: no such case\n", group.name);
        return 1;
    }
    int failed = 0;
    for (const named_case& c : cases) {
        clear_console();
        try {
            c.body();
            std::printf("ok %s\n", c.name.c_str());
        } catch (const failure& f) {
            ++failed;
            std::printf("FAILED %s: %s\n", c.name.c_str(), f.why.c_str());
        }
        end_live_program();
        // Flushed after each case so its verdict is written before the next case starts.
        std::fflush(stdout);
    }
    if (only.empty()) std::printf("%d passed, %d failed\n", static_cast<int>(cases.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}

// A console once left can't be joined this way again: each case of such a
// group runs in a console of its own.
int run_each_in_own_console(const std::wstring& program_dir, const case_group& group)
{
    int failed = 0;
    const std::vector<named_case> cases = group.cases();
    for (const named_case& c : cases) {
        // Flushed before each child starts, so this process's buffered lines come before the
        // child's.
        std::fflush(stdout);
        if (run_in_own_console({program_dir, wide(group.name), wide(c.name)}) != 0) ++failed;
    }
    std::printf("%d passed, %d failed\n", static_cast<int>(cases.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int run_cases(int argc, wchar_t** argv, std::span<const case_group> groups)
{
    const bool in_console = in_own_console(argc, argv);
    // The command line of a relaunched run carries one extra argument, which given leaves out.
    // argv[0] counts, so 3 means PROGRAM_DIR GROUP and 4 adds CASE.
    const int given = in_console ? argc - 1 : argc;
    if (given < 3 || given > 4) {
        std::printf("usage: driver PROGRAM_DIR GROUP [CASE]\n");
        return 2;
    }
    const std::wstring program_dir = argv[1];
    const case_group* group = find_group(groups, narrow(argv[2]));
    if (!group) {
        std::printf("FAILED %s: no such group\n", narrow(argv[2]).c_str());
        return 1;
    }
    const std::string only = given == 4 ? narrow(argv[3]) : "";
    if (in_console) return run_in_this_console(program_dir, *group, only);
    // A single named case needs only the one console below, even in such a group.
    if (group->each_in_own_console && only.empty()) return run_each_in_own_console(program_dir, *group);
    std::vector<std::wstring> arguments = {program_dir, argv[2]};
    if (!only.empty()) arguments.push_back(argv[3]);
    return run_in_own_console(arguments);
}

} // namespace win_e2e
