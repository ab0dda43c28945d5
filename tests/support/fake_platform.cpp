/*
 * Stands in for the console's platform calls with one file-scope fake_platform: each call is
 * counted there and returns what the test stored, while writes and reads go to the test's
 * functions when set. Without those functions, writes land whole in `written` and reads find
 * nothing. A test calls reset_fake_platform first so that counters and functions from the previous
 * test are gone. The process calls, by contrast, act on real descriptors.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <unistd.h>

#include "console/process.h"

namespace {

fake_platform fake;

} // namespace

write_result fake_platform::take(std::span<const char> bytes, std::size_t most)
{
    // Clips to `most`: 10 bytes with most 4 append 4, report 4 and ask the writer to go on.
    const std::size_t n = std::min(bytes.size(), most);
    written.append(bytes.data(), n);
    return {n, write_next::go_on};
}

fake_platform& reset_fake_platform()
{
    fake = fake_platform{};
    return fake;
}

fake_platform& the_fake_platform() { return fake; }

console_opening platform_open(console_give_back give_back)
{
    fake.give_back = give_back;
    return fake.opening;
}

void platform_take_modes() { ++fake.modes_taken; }
void platform_restore_modes() { ++fake.modes_restored; }

write_result platform_write(std::span<const char> bytes, write_need need)
{
    ++fake.writes;
    if (fake.write) return fake.write(bytes, need);
    return fake.take(bytes);
}

console_input platform_read_input(int timeout_ms)
{
    ++fake.reads;
    // A poll with limit 0 counts as a read but not as a wait.
    if (timeout_ms != 0) ++fake.waits;
    if (fake.read) return fake.read(timeout_ms);
    return {};
}
bool platform_wait_for_plain_input() { return true; }

screen_size platform_size()
{
    ++fake.size_looks;
    return fake.size;
}

// Gives -1 when the test set no cursor_row function.
int platform_cursor_row() { return fake.cursor_row ? fake.cursor_row() : -1; }

terminal_traits platform_learn_terminal()
{
    ++fake.learnt;
    return fake.traits;
}

// The exchange hands the notes over once, so the next look finds empty notes unless the test sets
// them again.
platform_notes platform_take_notes() { return std::exchange(fake.notes, platform_notes{}); }

void platform_stop(int) { ++fake.stops; }

// Throwing lets a test catch the end code where a real end would stop the process.
void platform_end(int end) { throw platform_ended{end}; }

void platform_close() { fake.closed = true; }

/*** The process, on the real descriptors ***/

std::int32_t process_write(int handle, const std::uint8_t* data, std::int32_t len)
{
    const ssize_t n = ::write(handle, data, static_cast<std::size_t>(len));
    // Errors and end of file both come back as 0 bytes.
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

std::int32_t process_read(int handle, std::uint8_t* data, std::int32_t len)
{
    const ssize_t n = ::read(handle, data, static_cast<std::size_t>(len));
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

void process_catch_faults(fault_reporter) {}
void process_release_faults() {}
std::uintptr_t process_image_base() { return 0; }
std::uint32_t process_random_seed() { return 0; }
// _Exit skips atexit handlers and stdio flushing.
void process_exit(int status) { std::_Exit(status); }
