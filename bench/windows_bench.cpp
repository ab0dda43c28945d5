// The Windows edition's figure under Wine, on the Wine tests' harness: a
// typed count-12 trace of bubbletrace in a console of the benchmark's own,
// timed from the direction answer's Enter to the program's final wait (its
// cursor below the final table; it gets there only at the end), as the
// median of the runs. The first run's thread is named, for counting its
// console calls in Wine's relay log.
//
//   windows_bench.exe PROGRAM_DIR [RUNS]
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/windows/dialogue.h"

namespace {

using namespace win_e2e;

constexpr int default_runs = 7;

double trace_ms(const dialogue_case& c, const ref::lines& all, bool name_thread)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    clear_console();
    run r = start(c.program);
    if (name_thread) std::printf("bench-thread %04lx\n", static_cast<unsigned long>(r.process.dwThreadId));
    reach_count_prompt(r);
    type_text(c.count);
    reach_direction_prompt(r);
    LARGE_INTEGER t0{}, t1{};
    QueryPerformanceCounter(&t0);
    type_text(c.direction);
    for (;;) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(console_output(), &info);
        if (info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == static_cast<SHORT>(all.size())) break;
        expect(running(r), "the program ended");
    }
    QueryPerformanceCounter(&t1);
    // The figure counts only for a run that drew the whole trace.
    wait_for(shows(0, all, 0, static_cast<int>(all.size())), static_cast<int>(all.size()), &r);
    type({enter});
    finish(r);
    return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int measure(int runs)
{
    const dialogue_case c{"bench", bubbletrace, "12", 12, "1", true};
    const ref::lines all = ref::dialogue(true, c.count, c.n, c.direction, c.ascending);
    std::vector<double> ms;
    try {
        for (int i = 0; i < runs; ++i) ms.push_back(trace_ms(c, all, i == 0));
    } catch (const failure& f) {
        std::printf("FAILED: %s\n", f.why.c_str());
        end_live_program();
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("bench-direction-to-final-wait-ms %.2f\n", ms[ms.size() / 2]);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool in_console = in_own_console(argc, argv);
    const int given = in_console ? argc - 1 : argc;
    if (given < 2 || given > 3) {
        std::printf("usage: windows_bench PROGRAM_DIR [RUNS]\n");
        return 2;
    }
    const int runs = given == 3 ? std::max(1, static_cast<int>(std::wcstol(argv[2], nullptr, 10))) : default_runs;
    if (!in_console) return run_in_own_console({argv[1], std::to_wstring(runs)});
    if (!open_console(argv[1])) {
        std::printf("FAILED: no console\n");
        return 1;
    }
    return measure(runs);
}
