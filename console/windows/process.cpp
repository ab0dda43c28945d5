// What the run-time services need of a Windows process: the standard handles
// through the system's file functions (no C runtime text mode, which would
// turn each CR LF of the report into CR CR LF), faults as run-time errors,
// the image base and the end.
#include <windows.h>

#include "console/process.h"
#include "console/windows/plain_input.h"
#include "console/windows/window_hold.h"

namespace {

fault_reporter report_fault = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

HANDLE std_handle(int handle)
{
    switch (handle) {
    case std_input_handle: return GetStdHandle(STD_INPUT_HANDLE);
    case std_output_handle: return GetStdHandle(STD_OUTPUT_HANDLE);
    default: return GetStdHandle(STD_ERROR_HANDLE);
    }
}

// The same numbers as on Linux; what a Linux program cannot meet
// (misalignment, a page that can't be read in) counts as bad memory.
std::uint16_t fault_number(DWORD code)
{
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return 200;
    case EXCEPTION_FLT_OVERFLOW: return 205;
    case EXCEPTION_FLT_UNDERFLOW: return 206;
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_STACK_CHECK:
    case 0xC00002B4:  // STATUS_FLOAT_MULTIPLE_FAULTS
    case 0xC00002B5:  // STATUS_FLOAT_MULTIPLE_TRAPS
        return 207;
    case EXCEPTION_INT_OVERFLOW: return 215;
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_GUARD_PAGE: return 216;
    default: return 217;
    }
}

// Runs on the faulting thread, on what is left of its stack (the guarantee
// below keeps room for the report after a stack overflow). The program
// cannot go on: the report's way gives the console back, reports and ends
// the process.
LONG WINAPI on_fault(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD& r = *info->ExceptionRecord;
    if (report_fault) report_fault(fault_number(r.ExceptionCode), r.ExceptionAddress);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

std::int32_t process_write(int handle, const std::uint8_t* data, std::int32_t len)
{
    DWORD written = 0;
    if (len <= 0) return 0;
    if (!WriteFile(std_handle(handle), data, static_cast<DWORD>(len), &written, nullptr)) return 0;
    return static_cast<std::int32_t>(written);
}

std::int32_t process_read(int handle, std::uint8_t* data, std::int32_t len)
{
    DWORD got = 0;
    if (len <= 0) return 0;
    if (!read_plain_input(std_handle(handle), data, static_cast<DWORD>(len), got)) return 0;  // a closed pipe too
    return static_cast<std::int32_t>(got);
}

void process_catch_faults(fault_reporter report)
{
    report_fault = report;
    // Stack kept back for the fault handler when the stack overflows.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    // Errors the system would show in a dialogue box end the program like
    // any other fault.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    previous_filter = SetUnhandledExceptionFilter(on_fault);
}

void process_release_faults()
{
    SetUnhandledExceptionFilter(previous_filter);
    report_fault = nullptr;
}

std::uintptr_t process_image_base() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

// The clock: the performance counter ticks many times a microsecond, and
// the process's number tells two programs started at once apart. Nothing
// but kernel32, which every program imports anyway.
std::uint32_t process_random_seed()
{
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    const auto count = static_cast<std::uint64_t>(ticks.QuadPart);
    return static_cast<std::uint32_t>(count) ^ static_cast<std::uint32_t>(count >> 32) ^
           static_cast<std::uint32_t>(GetCurrentProcessId());
}

// A window of the program's own keeps the report until Enter.
void process_exit(int status)
{
    hold_window_if_alone(static_cast<std::uint32_t>(status), false);
    ExitProcess(static_cast<UINT>(status));
}
