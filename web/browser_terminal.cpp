// The browser back end of the terminal layer: the programs draw into the
// page's terminal emulator (xterm.js) through the same escape-sequence
// encoder as on Linux, and read its key input through the same decoder.
// The page hands the program a terminal host (Module.terminalHost):
//   cols, rows     the terminal's size when the program starts
//   write(bytes)   bytes for the terminal, one call per flush
//   waitKey(ms)    a promise of true when key bytes wait, false when ms
//                  (>= 0) passed first; the program sleeps in it (Asyncify)
//   takeKeys(max)  up to max waiting key bytes, as a Uint8Array
// Standard output and error (the run-time error report) reach the page
// through Module.print and Module.printErr.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <emscripten.h>
#include <signal.h>
#include <unistd.h>

#include "console/escape_screen.h"
#include "console/run_time.h"
#include "console/terminal.h"

namespace {

/*** The page ***/

// The bytes are copied out of the memory at once: the terminal parses them
// later, when the buffer may hold the next frame.
EM_JS(void, host_write, (const void* data, int len), {
    Module.terminalHost.write(HEAPU8.slice(data, data + len));
});

EM_JS(int, host_cols, (), { return Module.terminalHost.cols; });
EM_JS(int, host_rows, (), { return Module.terminalHost.rows; });

EM_ASYNC_JS(int, host_wait_key, (int timeout_ms), {
    return (await Module.terminalHost.waitKey(timeout_ms)) ? 1 : 0;
});

// The next key byte, -1 when none waits.
EM_JS(int, host_take_key, (), {
    const keys = Module.terminalHost.takeKeys(1);
    return keys.length > 0 ? keys[0] : -1;
});

/*** The terminal ***/

struct page_sink final : byte_sink {
    void send(output_buffer& out) override
    {
        if (out.length > 0) host_write(out.data, static_cast<int>(out.length));
        out.length = 0;
        out.sent = 0;
    }
};

// The page's terminal: UTF-8, erases in the colours in force, one size.
page_sink sink;
escape_screen screen;
bool opened = false;
bool released = false;

// Ctrl+C, which a terminal's line discipline turns into an interrupt: the
// program gives the terminal back and ends at once, with no report and the
// status a shell shows for it.
constexpr std::uint8_t interrupt_key = 3;
constexpr int interrupted_status = 128 + SIGINT;

// From the first wait for a key on, the dialogue runs: the program's
// allocations from then on are counted, for the tests (none may come).
bool dialogue_started = false;
unsigned heap_calls_in_dialogue = 0;

} // namespace

terminal_status terminal_open(screen_size& size)
{
    screen.start(sink, terminal_traits{}, {host_cols(), host_rows()});
    size = screen.size();
    opened = true;
    return terminal_status::ok;
}

screen_device& terminal_screen() { return screen; }

void terminal_flush()
{
    if (opened && !released) screen.flush();
}

void terminal_release()
{
    if (!opened || released) return;
    released = true;
    screen.finish();
}

bool terminal_input_is_tty() { return true; }

const std::array<std::uint8_t, 128>* terminal_typed_high() { return nullptr; }

read_status terminal_read_byte(std::uint8_t& byte, int timeout_ms)
{
    dialogue_started = true;
    int key = host_take_key();
    if (key < 0) {
        terminal_flush();
        if (!host_wait_key(timeout_ms)) return read_status::timeout;
        key = host_take_key();
        if (key < 0) return read_status::interrupted;
    }
    if (key == interrupt_key) {
        terminal_release();
        _exit(interrupted_status);
    }
    byte = static_cast<std::uint8_t>(key);
    return read_status::byte;
}

void terminal_hang_up()
{
    terminal_release();
    _exit(129);
}

/*** What the run-time services take from the platform ***/

// The offset in the module file where wasm frame number `frame` (0 the
// innermost) stands, from the engine's stack trace ("wasm-function[7]:0x1a2b");
// 0 when there is none. A frame the optimizer inlined into its caller has no
// line of its own: the outermost wasm frame, the program's entry, stands in
// for it. No backslashes: EM_JS bodies pass through the preprocessor's
// stringizing, which trips over them.
EM_JS(std::uint32_t, wasm_frame_offset, (int frame), {
    const offsets = [];
    for (const line of new Error().stack.split(String.fromCharCode(10))) {
        const at = line.indexOf("]:0x");
        if (line.includes("wasm-function[") && at >= 0) offsets.push(parseInt(line.slice(at + 4), 16));
    }
    return offsets[Math.min(frame, offsets.length - 1)] ?? 0;
});

// The run-time services count code addresses from this symbol of the Linux
// linker; here it is a plain byte, and return addresses below come with its
// address added, so that the services' subtraction leaves module offsets.
extern "C" const char __executable_start = 0;

extern "C" {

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

// No signals and no alternate stack here: a fault arrives as a trap, which
// the page hands back through browser_fault below.
int sigaltstack(const stack_t*, stack_t*) { return 0; }

EMSCRIPTEN_KEEPALIVE unsigned heap_calls_after_start_up() { return heap_calls_in_dialogue; }

// After a trap the page calls this on the same instance, with the fault's
// run-time error number and the trap's offset in the module file: the
// run-time services end the program as after any fault, report included.
EMSCRIPTEN_KEEPALIVE void browser_fault(int number, std::uint32_t location)
{
    run_error(static_cast<std::uint16_t>(number), location);
}

} // extern "C"

/*** Allocations, counted for the tests ***/

// The programs' code allocates with new, if at all (it calls no C allocator).
// Emscripten's own runtime takes the save area of each sleep from the heap
// and gives it back at the wake; that is not the program's and is not
// counted.
void* operator new(std::size_t size)
{
    heap_calls_in_dialogue += dialogue_started;
    if (void* block = std::malloc(size > 0 ? size : 1)) return block;
    std::abort();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
