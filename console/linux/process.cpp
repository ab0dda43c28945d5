// The process on Linux: the standard descriptors, faults as signals, the
// program's image as the linker placed it, the end.
#include "console/process.h"

#include <cerrno>
#include <csignal>

#include <sys/random.h>
#include <ucontext.h>
#include <time.h>
#include <unistd.h>

// Start of the program's image, placed by the linker.
extern "C" const char __executable_start;

namespace {

fault_reporter reporter = nullptr;

// The fault being reported: a second one on its way out is reported as the
// first, which is where the program went wrong.
struct first_fault {
    volatile std::sig_atomic_t count = 0;
    std::uint16_t number = 0;
    const void* address = nullptr;
};
first_fault first;

// Run-time error numbers of the faults.
std::uint16_t fault_number(int sig, int code)
{
    switch (sig) {
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
        case FPE_FLTDIV: return 200;
        case FPE_FLTOVF: return 205;
        case FPE_FLTUND: return 206;
        case FPE_INTOVF: return 215;
        default: return 207;
        }
    case SIGSEGV:
    case SIGBUS: return 216;
    default: return 217;
    }
}

const void* fault_address(void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

// Acts inside the handler: after a fault the program cannot go on, so there
// is no main flow to hand it to. The report's way gives the terminal back
// first, then reports and ends. Installed without deferring faults: one in
// the middle of that way out comes here again and is reported as the first,
// and the terminal, entered again, gets its modes back without the encoder.
void on_fault(int sig, siginfo_t* info, void* context)
{
    const int seen = first.count;
    first.count = seen + 1;
    if (seen == 0) {
        first.number = fault_number(sig, info->si_code);
        first.address = fault_address(context);
    } else if (seen > 1) {
        _exit(first.number);  // even the report faults
    }
    reporter(first.number, first.address);
}

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// A stack of its own, so that even a stack overflow gets its report.
alignas(16) char fault_stack[65536];

} // namespace

// A signal that interrupts these is acted on at the console's safe point:
// the wait for plain input comes before the read
// (platform_wait_for_plain_input), and standard output and error are
// written only before the console is taken or after it is given back.
std::int32_t process_write(int handle, const std::uint8_t* data, std::int32_t len)
{
    ssize_t n;
    while ((n = ::write(handle, data, static_cast<std::size_t>(len))) < 0 && errno == EINTR) {
    }
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

std::int32_t process_read(int handle, std::uint8_t* data, std::int32_t len)
{
    ssize_t n;
    while ((n = ::read(handle, data, static_cast<std::size_t>(len))) < 0 && errno == EINTR) {
    }
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

void process_catch_faults(fault_reporter report)
{
    reporter = report;
    stack_t st{};
    st.ss_sp = fault_stack;
    st.ss_size = sizeof fault_stack;
    sigaltstack(&st, nullptr);
    struct sigaction sa{};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : fault_signals) sigaction(sig, &sa, nullptr);

    // A standard handle that leads to a pipe no one reads any more fails
    // like any other write (101 at start-up, ignored for the report)
    // instead of ending the program by a signal.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void process_release_faults()
{
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : fault_signals) sigaction(sig, &sa, nullptr);
}

std::uintptr_t process_image_base() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }

std::uint32_t process_random_seed()
{
    std::uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
    // No entropy yet (early in a boot): the clock's nanoseconds and the
    // process still differ from run to run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(now.tv_sec) ^
           static_cast<std::uint32_t>(getpid());
}

void process_exit(int status) { _exit(status); }
