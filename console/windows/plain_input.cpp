#include "console/windows/plain_input.h"

#include <atomic>

#include "console/windows/ctrl_c.h"

namespace {

// The main flow is blocked in a read of standard input, with everything
// drawn: whoever takes this flag away first, the read or the control
// handler, is the one that goes on.
std::atomic<bool> read_under_way{false};

} // namespace

bool read_plain_input(HANDLE from, void* data, DWORD len, DWORD& got)
{
    got = 0;
    read_under_way.store(true);
    // A Ctrl+C just before: acted on here, where everything is drawn,
    // unless the handler took the flag meanwhile and acts itself.
    if (ctrl_c_noted()) {
        if (read_under_way.exchange(false)) end_by_ctrl_c();
        Sleep(INFINITE);
    }
    const BOOL ok = ReadFile(from, data, len, &got, nullptr);
    // The handler took the flag: it is giving the console back and ending
    // the program; nothing more may be drawn.
    if (!read_under_way.exchange(false)) Sleep(INFINITE);
    return ok != FALSE;
}

bool plain_read_left_to_handler() { return read_under_way.exchange(false); }
