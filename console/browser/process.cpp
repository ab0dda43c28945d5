// The process in the browser: standard output and error (the run-time error
// report) reach the page through Module.print and Module.printErr; faults
// arrive as traps, which the page hands back; report addresses are offsets
// in the module file.
#include <cstddef>
#include <cstdint>

#include <emscripten.h>
#include <unistd.h>

#include "console/process.h"

namespace {

fault_reporter reporter = nullptr;

// The offset in the module file where wasm frame number `frame` (0 the
// innermost) stands, from the engine's stack trace ("wasm-function[7]:0x1a2b");
// 0 when there is none. An engine that names only the function
// ("wasm-function[7]", JavaScriptCore) gives the function's start, which the
// page finds in the module (Module.functionStart). A frame the optimizer
// inlined into its caller has no line of its own: the outermost wasm frame,
// the program's entry, stands in for it. No backslashes: EM_JS bodies pass
// through the preprocessor's stringizing, which trips over them.
EM_JS(std::uint32_t, wasm_frame_offset, (int frame), {
    const offsets = [];
    for (const line of new Error().stack.split(String.fromCharCode(10))) {
        const name = line.indexOf("wasm-function[");
        if (name < 0) continue;
        const at = line.indexOf("]:0x", name);
        if (at >= 0) offsets.push(parseInt(line.slice(at + 4), 16));
        else if (Module.functionStart) offsets.push(Module.functionStart(parseInt(line.slice(name + 14), 10)));
    }
    return offsets[Math.min(frame, offsets.length - 1)] ?? 0;
});

// The page's own source of randomness, which every engine has.
EM_JS(std::uint32_t, page_random_seed, (), { return crypto.getRandomValues(new Uint32Array(1))[0]; });

} // namespace

std::int32_t process_write(int handle, const std::uint8_t* data, std::int32_t len)
{
    ssize_t n = ::write(handle, data, static_cast<std::size_t>(len));
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

std::int32_t process_read(int handle, std::uint8_t* data, std::int32_t len)
{
    ssize_t n = ::read(handle, data, static_cast<std::size_t>(len));
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

// A fault is a trap of the WebAssembly machine: the page catches it and
// calls browser_fault below, which reports it here.
void process_catch_faults(fault_reporter report) { reporter = report; }
void process_release_faults() { reporter = nullptr; }

// Return addresses below are offsets in the module file already.
std::uintptr_t process_image_base() { return 0; }

std::uint32_t process_random_seed() { return page_random_seed(); }

void process_exit(int status) { _exit(status); }

extern "C" {

// What __builtin_return_address(level) compiles to. Emscripten's own version
// needs its offset converter (a second parse of the module at every start)
// and, with Asyncify, which wraps every import in a JavaScript function,
// counts one frame short. Frame 0 is this function, 1 the one asking, 2 the
// one it returns to.
void* emscripten_return_address(int level)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(wasm_frame_offset(level + 2)));
}

// After a trap the page calls this on the same instance, with the fault's
// run-time error number and the trap's offset in the module file (an
// address, the image base being 0): the run-time services end the program
// as after any fault, report included.
EMSCRIPTEN_KEEPALIVE void browser_fault(int number, std::uint32_t location)
{
    if (reporter) reporter(static_cast<std::uint16_t>(number), reinterpret_cast<const void*>(std::uintptr_t{location}));
    _exit(number);  // faults no longer caught: past the report already
}

} // extern "C"
