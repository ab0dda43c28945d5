// The browser as the session's console: the page's terminal emulator
// (xterm.js), which draws the bytes of the shared escape-sequence encoder
// and sends its keys' bytes for the shared decoder, as a terminal does.
// The page hands the program a terminal host (Module.terminalHost):
//   cols, rows     the terminal's size when the program starts
//   write(bytes)   bytes for the terminal, one call per flush
//   waitKey(ms)    a promise of true when key bytes wait, false when ms
//                  (>= 0) passed first; the program sleeps in it (Asyncify)
//   takeKeys(max)  up to max waiting key bytes, as a Uint8Array
//   keyEnded()     whether the last byte taken was the last of its key (the
//                  page hands each key's bytes over in one piece)
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <emscripten.h>
#include <signal.h>
#include <unistd.h>

#include "console/platform.h"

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

EM_JS(int, host_key_ended, (), { return Module.terminalHost.keyEnded() ? 1 : 0; });

/*** The terminal ***/

// The page's terminal: UTF-8, erases in the colours in force, one size.
screen_size size{80, 25};

// Ctrl+C, which a terminal's line discipline turns into an interrupt: noted
// when a read of the keys meets it, and at the safe point the program gives
// the terminal back and ends, with no report and the status a shell shows
// for it.
constexpr std::uint8_t interrupt_key = 3;
bool interrupt_noted = false;

// From the first read of the keys on, the dialogue runs: the program's
// allocations from then on are counted, for the tests (none may come).
bool dialogue_started = false;
unsigned heap_calls_in_dialogue = 0;

} // namespace

/*** The platform's console ***/

console_opening platform_open(console_give_back)
{
    size = {host_cols(), host_rows()};
    console_opening opened;
    opened.size = size;
    opened.keys = true;
    return opened;
}

// The page's terminal has no modes of its own to take or give back.
void platform_take_modes() {}
void platform_restore_modes() {}

write_result platform_write(std::span<const char> bytes, write_need)
{
    if (!bytes.empty()) host_write(bytes.data(), static_cast<int>(bytes.size()));
    return {bytes.size(), write_next::go_on};
}

console_input platform_read_input(int timeout_ms)
{
    dialogue_started = true;
    int key = host_take_key();
    if (key < 0) {
        if (timeout_ms == 0 || !host_wait_key(timeout_ms)) return {};
        key = host_take_key();
        if (key < 0) return noted_input();
    }
    if (key == interrupt_key) {
        interrupt_noted = true;
        return noted_input();
    }
    // The page hands each key's bytes over whole: after a lone Esc the next
    // key is a key of its own, however soon it came.
    return byte_input(static_cast<std::uint8_t>(key), host_key_ended() != 0);
}

// Every answer comes from the page's keyboard: there is no plain input to
// wait for.
bool platform_wait_for_plain_input() { return true; }

screen_size platform_size() { return size; }

int platform_cursor_row() { return -1; }

terminal_traits platform_learn_terminal() { return {}; }

platform_notes platform_take_notes()
{
    platform_notes taken;
    if (interrupt_noted) taken.end = SIGINT;
    return taken;
}

// Nothing stops a program in the page.
void platform_stop(int) {}

void platform_end(int end) { _exit(128 + end); }

void platform_close() {}

extern "C" EMSCRIPTEN_KEEPALIVE unsigned heap_calls_after_start_up() { return heap_calls_in_dialogue; }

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
