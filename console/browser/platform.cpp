// The browser back end of the terminal layer: the programs draw into the
// page's terminal emulator (xterm.js) through the same escape-sequence
// encoder as on Linux, and read its key input through the same decoder.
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

#include "console/escape/keys.h"
#include "console/escape/screen.h"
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

// Ctrl+C, which a terminal's line discipline turns into an interrupt: noted
// when the key wait reads it, and at the safe point the program gives the
// terminal back and ends, with no report and the status a shell shows for
// it.
constexpr std::uint8_t interrupt_key = 3;
bool interrupt_noted = false;

// From the first wait for a key on, the dialogue runs: the program's
// allocations from then on are counted, for the tests (none may come).
bool dialogue_started = false;
unsigned heap_calls_in_dialogue = 0;

/*** Key input ***/

class page_keyboard final : public terminal_input {
public:
    read_status read_byte(std::uint8_t& byte, int timeout_ms) override;
    // The page's terminal sends UTF-8.
    const key_charset* typed_charset() override { return nullptr; }
};

read_status page_keyboard::read_byte(std::uint8_t& byte, int timeout_ms)
{
    dialogue_started = true;
    // A wait with a time limit is the decoder's, inside a key's sequence. A
    // key has no bytes past its end: after a lone Esc the next key is a key
    // of its own, however soon it came, and nothing is waited for.
    if (timeout_ms >= 0 && host_key_ended()) return read_status::timeout;
    int key = host_take_key();
    if (key < 0) {
        platform_flush();
        if (!host_wait_key(timeout_ms)) return read_status::timeout;
        key = host_take_key();
        if (key < 0) return read_status::interrupted;
    }
    if (key == interrupt_key) {
        interrupt_noted = true;
        return read_status::interrupted;
    }
    byte = static_cast<std::uint8_t>(key);
    return read_status::byte;
}

page_keyboard keyboard;
constinit escape_keys keys{keyboard};

} // namespace

/*** The platform's console ***/

console_status platform_open(screen_size& size)
{
    screen.start(sink, terminal_traits{}, {host_cols(), host_rows()});
    size = screen.size();
    opened = true;
    return console_status::ok;
}

screen_device& platform_screen() { return screen; }

key_source* platform_keys() { return &keys; }

void platform_flush()
{
    if (opened && !released) screen.flush();
}

void platform_safe_point()
{
    if (!interrupt_noted) return;
    platform_release();
    _exit(128 + SIGINT);
}

// Every answer comes from the page's keyboard.
bool platform_wait_for_input() { return true; }

void platform_release()
{
    if (!opened || released) return;
    released = true;
    screen.finish();
}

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
