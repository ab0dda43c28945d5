// Stand-in platform for the browser edition, until the browser back end of
// the terminal layer exists: the Linux terminal back end runs unchanged on
// top of the handful of system calls below, which the link redirects here
// (wasm-ld --wrap) so that they reach the page's terminal instead of a tty.
//
// The page hands the program a terminal host (Module.terminalHost):
//   cols, rows          the terminal's size when the program starts
//   write(bytes)        bytes for the terminal, one call per flush
//   report(bytes)       standard output and error: the run-time error report
//   waitKey(ms)         a promise of true when key bytes wait, false when
//                       ms (>= 0) passed first; the program sleeps in it
//   takeKeys(max)       up to max waiting key bytes, as a Uint8Array
//
// Descriptors: 0 is the keyboard, 1 and 2 the report, and /dev/tty opens as
// 3, the terminal. Standard output is no terminal, so the terminal layer
// draws on /dev/tty and the report goes past it, as on Linux when standard
// output is redirected.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include <emscripten.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/run_time.h"

namespace {

constexpr int keyboard_fd = 0;
constexpr int tty_fd = 3;

} // namespace

// The terminal's bytes are copied out of the heap at once: the terminal
// parses them later, when the heap may hold the next frame.
EM_JS(void, host_write, (const void* data, int len), {
    Module.terminalHost.write(HEAPU8.slice(data, data + len));
});

EM_JS(void, host_report, (const void* data, int len), {
    Module.terminalHost.report(HEAPU8.slice(data, data + len));
});

EM_JS(int, host_cols, (), { return Module.terminalHost.cols; });
EM_JS(int, host_rows, (), { return Module.terminalHost.rows; });

EM_ASYNC_JS(int, host_wait_key, (int timeout_ms), {
    return (await Module.terminalHost.waitKey(timeout_ms)) ? 1 : 0;
});

EM_JS(int, host_take_keys, (void* buffer, int capacity), {
    const keys = Module.terminalHost.takeKeys(capacity);
    HEAPU8.set(keys, buffer);
    return keys.length;
});

// The run-time services count code addresses from this symbol of the Linux
// linker; here it is a plain byte, and return addresses below come with its
// address added, so that the services' subtraction leaves module offsets.
extern "C" const char __executable_start = 0;

// The offset in the module file where wasm frame number `frame` (0 the
// innermost) stands, from the engine's stack trace ("wasm-function[7]:0x1a2b");
// 0 when there is none. A frame the optimizer inlined into its caller (wasm-opt
// puts the frame's main body into main) has no line of its own: the outermost
// wasm frame, the program's entry, stands in for it. No backslashes: EM_JS bodies pass through the
// preprocessor's stringizing, which trips over them.
EM_JS(std::uint32_t, wasm_frame_offset, (int frame), {
    const offsets = [];
    for (const line of new Error().stack.split(String.fromCharCode(10))) {
        const at = line.indexOf("]:0x");
        if (line.includes("wasm-function[") && at >= 0) offsets.push(parseInt(line.slice(at + 4), 16));
    }
    return offsets[Math.min(frame, offsets.length - 1)] ?? 0;
});

extern "C" {

ssize_t __wrap_write(int fd, const void* data, size_t len)
{
    if (fd == tty_fd) {
        host_write(data, static_cast<int>(len));
    } else if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
        host_report(data, static_cast<int>(len));
    } else {
        errno = EBADF;
        return -1;
    }
    return static_cast<ssize_t>(len);
}

ssize_t __wrap_read(int fd, void* buffer, size_t len)
{
    if (fd != keyboard_fd) {
        errno = EBADF;
        return -1;
    }
    return host_take_keys(buffer, static_cast<int>(len));
}

// Only the keyboard is ever waited for.
int __wrap_poll(pollfd* fds, nfds_t count, int timeout_ms)
{
    if (count != 1 || fds[0].fd != keyboard_fd) {
        errno = EINVAL;
        return -1;
    }
    fds[0].revents = host_wait_key(timeout_ms) ? POLLIN : 0;
    return fds[0].revents ? 1 : 0;
}

int __wrap_isatty(int fd) { return fd == keyboard_fd || fd == tty_fd; }

int __wrap_open(const char* path, int, ...)
{
    if (std::strcmp(path, "/dev/tty") == 0) return tty_fd;
    errno = ENOENT;
    return -1;
}

int __wrap_ioctl(int fd, int request, ...)
{
    if (fd != tty_fd || request != TIOCGWINSZ) {
        errno = ENOTTY;
        return -1;
    }
    va_list args;
    va_start(args, request);
    auto* size = va_arg(args, winsize*);
    va_end(args);
    *size = winsize{};
    size->ws_col = static_cast<unsigned short>(host_cols());
    size->ws_row = static_cast<unsigned short>(host_rows());
    return 0;
}

// The page's terminal has no modes to keep: the page itself plays the line
// discipline (Ctrl+C ends the run).
int __wrap_tcgetattr(int, termios* modes)
{
    *modes = termios{};
    return 0;
}

int __wrap_tcsetattr(int, int, const termios*) { return 0; }

// No signals here: a fault arrives as a trap, which the page hands back
// through browser_fault below.
int __wrap_sigaltstack(const stack_t*, stack_t*) { return 0; }

// What __builtin_return_address(level) compiles to. Emscripten's own version
// needs its offset converter (a second parse of the module at every start)
// and, with Asyncify, which wraps every import in a JavaScript function,
// counts one frame short. Frame 0 is this function, 1 the one asking, 2 the
// one it returns to.
void* emscripten_return_address(int level)
{
    std::uint32_t offset = wasm_frame_offset(level + 2);
    if (offset == 0) return nullptr;
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&__executable_start) + offset);
}

// After a trap the page calls this on the same instance, with the fault's
// run-time error number and the trap's offset in the module file: the
// run-time services end the program as after any fault, report included.
EMSCRIPTEN_KEEPALIVE void browser_fault(int number, std::uint32_t location)
{
    run_error(static_cast<std::uint16_t>(number), location);
}

} // extern "C"
