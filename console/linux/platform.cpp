// The Linux terminal as the session's console: the devices and their
// modes, the bytes written to it and read from it, the signals around them,
// the character set and what the terminal can do.
#include "console/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/linux/charset.h"

namespace {

/*** State ***/

// The terminal's devices: output, and key input when standard input is a
// terminal (-1 otherwise).
struct terminal_devices {
    int out = -1;
    int in = -1;
};

// The terminal's own modes, kept for every way out, and the program's.
struct terminal_modes {
    termios saved_out{};
    termios saved_in{};
    bool have_out = false;
    bool have_in = false;
    termios program_in{};
    // The shell's modes read whole lines: a line feed typed under them is
    // an Enter.
    bool saved_in_lines = false;
};

// The terminal is the user's again for good: a terminating signal takes
// its own course at once. The handlers read it; the main flow alone sets
// it.
volatile std::sig_atomic_t closed_for_good = 0;

// The session's give-back, for the abort handlers.
console_give_back give_back = nullptr;

// What the signal handlers noted for the main flow, which acts on it at the
// safe point.
struct signal_notes {
    std::atomic<int> end{0};   // the first terminating signal
    std::atomic<int> ends{0};  // how many came
    std::atomic<int> stop{0};
    std::atomic<int> continued{0};
    std::atomic<int> resized{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers only store lock-free atomics");

// Key input: bytes the terminal holds for us as far as we know, and how many
// of the next ones were typed under the shell's modes.
struct key_input {
    int waiting = 0;
    int cooked = 0;
    // The terminal went away under the key wait: the safe point ends the
    // program as a hang-up would.
    bool hung_up = false;
};

terminal_devices devices;
terminal_modes modes;
signal_notes notes;
key_input input;

bool anything_noted()
{
    return notes.end.load() || notes.stop.load() || notes.continued.load() || notes.resized.load() || input.hung_up;
}

/*** Writing ***/

// How long the terminal is waited for while it does not read: a second
// terminating signal gives up on the output (only what ends the sequence it
// cut still goes, then the restore sequence), a third on the terminal.
bool drop_output() { return notes.ends.load() >= 2; }
bool give_up_writing() { return notes.ends.load() >= 3; }

// Whether a write that came back with less should be tried again: after a
// signal, or when someone left the device non-blocking and it is full (then
// once it has room).
bool write_again(ssize_t n)
{
    if (give_up_writing()) return false;
    if (n >= 0 || errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // the terminal is gone
    pollfd p{devices.out, POLLOUT, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

/*** Modes ***/

// Async-signal-safe. Set from the background (a job continued with `bg`),
// the call stops the program until `fg`, whose continue cuts it short: it
// is made again then, unless the user has asked three times to end.
void set_modes(int fd, const termios& t)
{
    int saved_errno = errno;
    while (tcsetattr(fd, TCSANOW, &t) != 0 && errno == EINTR && !give_up_writing()) {
    }
    errno = saved_errno;
}

// Input key by key, no echo (the line editor echoes), Enter as 13, Ctrl+S,
// Ctrl+Z, Ctrl+V and Ctrl+O as characters; Ctrl+C interrupts.
termios raw_input(termios t)
{
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK | BRKINT);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void save_modes()
{
    modes.have_out = tcgetattr(devices.out, &modes.saved_out) == 0;
    modes.have_in = devices.in >= 0 && tcgetattr(devices.in, &modes.saved_in) == 0;
    if (modes.have_in) {
        modes.program_in = raw_input(modes.saved_in);
        modes.saved_in_lines = (modes.saved_in.c_lflag & ICANON) != 0;
    }
}

// The input's modes first, then output processing off on whatever the
// output device has then: the two may be one terminal under two names
// (standard input, and /dev/tty when standard output is redirected), and
// this way neither undoes the other.
void enter_program_modes()
{
    if (modes.have_in) set_modes(devices.in, modes.program_in);
    termios now{};
    if (modes.have_out && tcgetattr(devices.out, &now) == 0) {
        // Bytes go out as we send them, so we know where a line feed leaves
        // the cursor.
        now.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        set_modes(devices.out, now);
    }
}

// Bytes already waiting when the program takes the terminal were typed
// under the shell's modes, which turned Enter into a line feed.
void note_cooked_input()
{
    int n = 0;
    if (modes.have_in && modes.saved_in_lines && ioctl(devices.in, FIONREAD, &n) == 0) {
        input.cooked = n;
        input.waiting = 0;  // counted again at the next read
    }
}

bool read_size(int fd, screen_size& size)
{
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return false;
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    return true;
}

/*** Signals ***/

// Every signal whose default ends the program, faults aside (they have
// their own handler) and SIGPIPE (ignored).
constexpr int terminating_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ};

// The signals the handlers note: while the main flow looks at the notes or
// gives the terminal back, they wait.
sigset_t noted_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : terminating_signals) sigaddset(&set, sig);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
    return set;
}

void on_terminating_signal(int sig)
{
    if (closed_for_good) {
        // The terminal is back already and the program on its way out:
        // nothing is left for the main flow to finish, so the signal's own
        // end comes at once.
        signal(sig, SIG_DFL);
        raise(sig);  // delivered when the handler returns
        return;
    }
    int first = 0;
    notes.end.compare_exchange_strong(first, sig);
    // A second or third one tells a write the terminal does not read to
    // give up (drop_output, give_up_writing).
    notes.ends.fetch_add(1);
}

void on_stop_signal(int sig) { notes.stop = sig; }
void on_continue_signal(int) { notes.continued = 1; }
void on_window_signal(int) { notes.resized = 1; }

// No SA_RESTART: a blocked write or wait returns, and the main flow acts.
// The handlers only note, so none needs to keep another out.
void catch_signal(int sig, void (*handler)(int), int flags = 0)
{
    struct sigaction sa{};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// A signal the program was started with ignored (SIGHUP under nohup, SIGINT
// for a background job of a script) stays ignored.
void catch_unless_ignored(int sig, void (*handler)(int))
{
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    catch_signal(sig, handler);
}

// The signal does what it does by default (ends or stops the process);
// returns only if the process goes on.
void take_default_action(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig);
}

// Signals after which the program can't go on and whose handler never
// returns to the main flow: an abort (the hardened C library's checks, a
// failed assertion), a trap instruction, a forbidden system call. Like a
// fault, the handler acts itself: it gives the terminal back (again, with
// a prepared sequence only, should that be what aborts), then the signal
// ends the program.
constexpr int abort_signals[] = {SIGABRT, SIGTRAP, SIGSYS};

void on_abort_signal(int sig)
{
    give_back();
    take_default_action(sig);
    _exit(128 + sig);
}

void catch_signals()
{
    for (int sig : terminating_signals) catch_unless_ignored(sig, on_terminating_signal);
    catch_unless_ignored(SIGTSTP, on_stop_signal);
    catch_signal(SIGCONT, on_continue_signal);
    catch_signal(SIGWINCH, on_window_signal);
    // On the faults' own stack when there is one; entered again by an abort
    // in the middle of its own give-back.
    for (int sig : abort_signals) catch_signal(sig, on_abort_signal, SA_ONSTACK | SA_NODEFER);
}

/*** What the terminal can do ***/

// Whether the terminal erases in the colours in force, from the system's
// terminfo database for $TERM. The library is loaded only to ask this, so
// the programs build without its headers; a terminal it does not know is
// taken to erase in colour, as most do.
bool erases_in_colour(int fd)
{
    void* lib = nullptr;
    for (const char* name : {"libtinfo.so.6", "libtinfo.so.5", "libncursesw.so.6", "libncurses.so.6"}) {
        if ((lib = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) != nullptr) break;
    }
    if (!lib) return true;
    using setupterm_fn = int (*)(const char*, int, int*);
    using tigetflag_fn = int (*)(const char*);
    using del_curterm_fn = int (*)(void*);
    auto setupterm = reinterpret_cast<setupterm_fn>(dlsym(lib, "setupterm"));
    auto tigetflag = reinterpret_cast<tigetflag_fn>(dlsym(lib, "tigetflag"));
    auto del_curterm = reinterpret_cast<del_curterm_fn>(dlsym(lib, "del_curterm"));
    auto cur_term = static_cast<void**>(dlsym(lib, "cur_term"));
    bool result = true;
    int error = 0;
    if (setupterm && tigetflag && setupterm(nullptr, fd, &error) == 0) {
        result = tigetflag("bce") != 0;
        if (del_curterm && cur_term) del_curterm(*cur_term);
    }
    dlclose(lib);
    return result;
}

/*** Key input ***/

// Byte by byte, and only what is there: what follows the last answer stays
// in the terminal for the shell.
bool take_waiting_byte(std::uint8_t& byte, bool& closed)
{
    if (input.waiting <= 0) {
        int n = 0;
        input.waiting = ioctl(devices.in, FIONREAD, &n) == 0 ? n : 0;
    }
    if (input.waiting <= 0) return false;
    ssize_t n = ::read(devices.in, &byte, 1);
    if (n == 1) {
        --input.waiting;
        if (input.cooked > 0) {
            --input.cooked;
            if (byte == '\n') byte = '\r';
        }
        return true;
    }
    input.waiting = 0;
    closed = !(n < 0 && (errno == EINTR || errno == EAGAIN));
    return false;
}

// Waits until fd is ready for `events`, or a signal is noted: the signals
// are blocked while the notes are looked at and unblocked only inside the
// wait, so that one coming after the look still ends it. -1 with EINTR when
// a note is there, else what ppoll gives.
int wait_unless_noted(pollfd& p, int timeout_ms)
{
    const sigset_t noted = noted_signals();
    sigset_t others;
    sigprocmask(SIG_BLOCK, &noted, &others);
    int r = -1;
    if (anything_noted()) {
        errno = EINTR;
    } else {
        timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &wait, &others);
    }
    const int error = errno;
    sigprocmask(SIG_SETMASK, &others, nullptr);
    errno = error;
    return r;
}

} // namespace

/*** The platform's console ***/

console_opening platform_open(console_give_back session_give_back)
{
    console_opening opened;
    screen_size found{0, 0};
    devices.out = STDOUT_FILENO;
    if (!isatty(devices.out) || !read_size(devices.out, found)) {
        // Standard output leads elsewhere: draw on the controlling terminal.
        devices.out = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (devices.out < 0) {
            opened.status = console_status::no_handle;
            return opened;
        }
        if (!isatty(devices.out) || !read_size(devices.out, found)) {
            close(devices.out);
            devices.out = -1;
            opened.status = console_status::no_info;
            return opened;
        }
    }
    if (found.cols > 0 && found.rows > 0) opened.size = found;
    if (isatty(STDIN_FILENO)) devices.in = STDIN_FILENO;
    opened.keys = devices.in >= 0;

    give_back = session_give_back;
    save_modes();
    catch_signals();
    return opened;
}

void platform_take_modes()
{
    enter_program_modes();
    note_cooked_input();
}

// Async-signal-safe.
void platform_restore_modes()
{
    if (modes.have_out) set_modes(devices.out, modes.saved_out);
    if (modes.have_in) set_modes(devices.in, modes.saved_in);
}

// As much as the terminal takes. A signal that interrupts the write is
// acted on by the main flow at its next safe point: the write goes on, so
// that the sequence under way is finished, never cut. Only a second
// terminating signal while the terminal does not read cuts the output (the
// session finishes the piece it is in), and a third gives up on the
// terminal.
write_result platform_write(std::span<const char> bytes, write_need need)
{
    for (;;) {
        if (give_up_writing()) return {0, write_next::drop};
        if (need == write_need::drawing && drop_output()) return {0, write_next::finish_piece};
        const ssize_t n = ::write(devices.out, bytes.data(), bytes.size());
        if (n > 0) return {static_cast<std::size_t>(n), write_next::go_on};
        if (!write_again(n)) return {0, write_next::drop};  // the terminal is gone
    }
}

console_input platform_read_input(int timeout_ms)
{
    for (;;) {
        if (anything_noted()) return noted_input();
        std::uint8_t byte = 0;
        bool closed = false;
        if (take_waiting_byte(byte, closed)) return byte_input(byte);
        if (closed) break;
        if (timeout_ms == 0) return {};
        pollfd p{devices.in, POLLIN, 0};
        int r = wait_unless_noted(p, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) return {};
        if (!(p.revents & POLLIN)) break;  // hung up
        // A terminal that can't count what it holds is read a byte at a
        // time all the same.
        int n = 0;
        input.waiting = ioctl(devices.in, FIONREAD, &n) == 0 && n > 0 ? n : 1;
    }
    input.hung_up = true;
    return noted_input();
}

bool platform_wait_for_plain_input()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return !(wait_unless_noted(p, -1) < 0 && errno == EINTR);
}

screen_size platform_size()
{
    screen_size size{0, 0};
    read_size(devices.out, size);
    return size;
}

// Only a query would tell, and its answer would come among the typed keys.
int platform_cursor_row() { return -1; }

// The locale's character set, and from the system's terminfo database for
// $TERM whether the terminal erases in the colours in force.
terminal_traits platform_learn_terminal() { return {charset_of_locale(), erases_in_colour(devices.out)}; }

platform_notes platform_take_notes()
{
    platform_notes taken;
    taken.end = notes.end.load();
    // The terminal went away: as a hang-up ends a terminal program.
    if (taken.end == 0 && input.hung_up) taken.end = SIGHUP;
    taken.stop = notes.stop.exchange(0);
    taken.continued = notes.continued.exchange(0) != 0;
    taken.resized = notes.resized.exchange(0) != 0;
    return taken;
}

// Stopped from outside (Ctrl+Z is a plain key here, but kill can still send
// SIGTSTP). Not stopped at all where no shell could continue the program
// (its process group orphaned, as under ssh -t or a terminal's -e): it goes
// on at once.
void platform_stop(int sig)
{
    take_default_action(sig);  // stopped here until continued
    catch_signal(sig, on_stop_signal);
    notes.continued = 0;  // the stop's own continue, taken with it
}

// By the noted signal: its handler is ours, so its default action ends the
// program. A terminal gone ends it as a hang-up does, or, started with
// hang-ups ignored (nohup), with the status a shell gives a hang-up.
void platform_end(int sig)
{
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) take_default_action(sig);
    _exit(128 + sig);
}

void platform_close()
{
    closed_for_good = 1;
    // A signal came meanwhile: it ends the program as it would have.
    if (int sig = notes.end.load()) take_default_action(sig);
}
