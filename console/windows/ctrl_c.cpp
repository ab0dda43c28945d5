#include "console/windows/ctrl_c.h"

#include <atomic>

#include "console/windows/window_hold.h"

namespace {

// How Windows reports a program ended by Ctrl+C (STATUS_CONTROL_C_EXIT).
constexpr UINT ctrl_c_exit = 0xC000013A;

// Set by the control handler, acted on by the program's own flow at the
// safe point.
HANDLE event = nullptr;
std::atomic<bool> noted{false};
std::atomic<bool> closing{false};

console_give_back give_back = nullptr;

} // namespace

void prepare_ctrl_c(console_give_back session_give_back)
{
    give_back = session_give_back;
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void note_ctrl_c(bool window_closing)
{
    if (window_closing) closing.store(true, std::memory_order_release);
    noted.store(true, std::memory_order_release);
    SetEvent(event);
}

bool ctrl_c_noted() { return noted.load(std::memory_order_acquire); }

HANDLE ctrl_c_event() { return event; }

// A window of its own stays, with what it shows, until Enter; one the user
// is closing goes.
void end_by_ctrl_c()
{
    give_back();
    hold_window_if_alone(ctrl_c_exit, closing.load(std::memory_order_acquire));
    ExitProcess(ctrl_c_exit);
}
