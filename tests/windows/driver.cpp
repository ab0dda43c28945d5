// The Windows programs under Wine, driven through a console of the driver's
// own and read back cell by cell (harness.h), case by case (runner.h).
//
//   driver.exe PROGRAM_DIR GROUP [CASE]
#include "cases.h"

namespace {

using namespace win_e2e;

constexpr case_group groups[] = {
    {"dialogue", dialogue_cases},
    {"keys", keys_cases},
    {"ways_out", ways_out_cases},
    {"report_place", report_place_cases},
    {"faults", fault_cases},
    {"alone", alone_cases, true},
    {"quiz", quiz_cases},
};

} // namespace

int wmain(int argc, wchar_t** argv) { return run_cases(argc, argv, groups); }
