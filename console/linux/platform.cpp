// The Linux terminal as the console's screen and keyboard: the devices,
// their modes, the signals around them, the character set and what the
// terminal can do. Cells become escape sequences through the shared
// encoder, key bytes become keys through the shared decoder.
#include "console/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/escape/keys.h"
#include "console/escape/screen.h"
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

// Where the run stands. The handlers read it; the main flow alone changes
// it.
struct run_state {
    volatile std::sig_atomic_t opened = 0;
    // Giving the terminal back: the way out under way, on which no signal
    // is acted.
    volatile std::sig_atomic_t releasing = 0;
    // The terminal has its own modes again.
    volatile std::sig_atomic_t released = 0;
    // The terminal's character set and capabilities are known.
    bool learnt = false;
};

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
run_state run;
signal_notes notes;
key_input input;
terminal_charset charset;
escape_screen screen;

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

// Sends the whole buffer, even when a signal interrupts the write: the
// sequence under way is finished, never cut, and nothing goes out twice.
// The main flow acts on the signal at its next safe point.
struct terminal_sink final : byte_sink {
    void send(output_buffer& out) override
    {
        while (out.sent < out.length) {
            // The terminal has not read what it was sent before a second
            // terminating signal: the rest is dropped, but for what ends the
            // piece the terminal is in the middle of.
            if (drop_output()) out.length = piece_end(out, out.sent);
            if (out.sent >= out.length) break;
            ssize_t n = ::write(devices.out, out.data + out.sent, out.length - out.sent);
            if (n > 0) out.sent = out.sent + static_cast<std::size_t>(n);
            if (out.sent < out.length && !write_again(n)) break;  // the terminal is gone, or given up
        }
        out.length = 0;
        out.sent = 0;
    }
};

terminal_sink sink;

// For the ways out that can't use the encoder: a prepared sequence, written
// as far as the terminal takes it. Async-signal-safe.
void write_directly(const char* data)
{
    std::size_t len = std::strlen(data);
    while (len > 0) {
        ssize_t n = ::write(devices.out, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
        } else if (!write_again(n)) {
            return;
        }
    }
}

/*** Modes ***/

// Async-signal-safe.
void restore_modes()
{
    if (modes.have_out) tcsetattr(devices.out, TCSANOW, &modes.saved_out);
    if (modes.have_in) tcsetattr(devices.in, TCSANOW, &modes.saved_in);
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
    if (modes.have_in) tcsetattr(devices.in, TCSANOW, &modes.program_in);
    termios now{};
    if (modes.have_out && tcgetattr(devices.out, &now) == 0) {
        // Bytes go out as we send them, so we know where a line feed leaves
        // the cursor.
        now.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(devices.out, TCSANOW, &now);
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
    if (run.released) {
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
    platform_release();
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

/*** Giving the terminal back ***/

// The one way the terminal gets its own state back, for an end and for a
// stop: what was drawn goes out with the cursor in its place (unless a
// second signal dropped the output: then the restore sequence alone), then
// its colours, auto-wrap and character set, then its modes.
void hand_back_terminal()
{
    screen.finish();
    if (drop_output()) write_directly(screen.restore_sequence());
    restore_modes();
}

// Giving the terminal back ends the program by the noted signal.
[[noreturn]] void end_by_signal(int sig)
{
    platform_release();
    _exit(128 + sig);
}

// The terminal went away under the program: it ends as a hang-up ends a
// terminal program. Started with hang-ups ignored: no signal, but the
// status a shell gives a hang-up.
[[noreturn]] void end_by_hang_up()
{
    platform_release();
    struct sigaction old{};
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) take_default_action(SIGHUP);
    _exit(128 + SIGHUP);
}

// The program's modes again, and the window drawn again at the next flush:
// the shell had the terminal meanwhile and printed over the window.
void retake_terminal()
{
    enter_program_modes();
    note_cooked_input();
    screen.lose_picture();
}

// Stopped from outside (Ctrl+Z is a plain key here, but kill can still send
// SIGTSTP): the terminal is the user's while the program sleeps.
void stop_by_signal(int sig)
{
    hand_back_terminal();
    take_default_action(sig);  // stopped here until continued
    catch_signal(sig, on_stop_signal);
    // Not stopped at all where no shell could continue the program (its
    // process group orphaned, as under ssh -t or a terminal's -e): it goes
    // on at once and takes the terminal back.
    retake_terminal();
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

// The locale's character set and the terminfo entry take a millisecond or
// two to read: they are read once the first screen (all ASCII, cleared) is on
// its way, before any key is decoded, and what they change is drawn then.
void learn_terminal()
{
    charset = charset_of_locale();
    screen.learn({charset, erases_in_colour(devices.out)});
}

/*** Key input ***/

class terminal_keyboard final : public terminal_input {
public:
    read_status read_byte(std::uint8_t& byte, int timeout_ms) override;
    const key_charset* typed_charset() override { return charset.typed_high; }
};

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
    // Sending may have met a continue, whose window drawn again is still to
    // go.
    if (anything_noted() || screen.has_unsent()) {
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

read_status terminal_keyboard::read_byte(std::uint8_t& byte, int timeout_ms)
{
    if (!run.learnt) platform_flush();  // before any key is decoded
    for (;;) {
        if (anything_noted()) return read_status::interrupted;
        bool closed = false;
        if (take_waiting_byte(byte, closed)) return read_status::byte;
        if (closed) break;
        platform_flush();
        pollfd p{devices.in, POLLIN, 0};
        int r = wait_unless_noted(p, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) return read_status::timeout;
        if (!(p.revents & POLLIN)) break;  // hung up
        // A terminal that can't count what it holds is read a byte at a
        // time all the same.
        int n = 0;
        input.waiting = ioctl(devices.in, FIONREAD, &n) == 0 && n > 0 ? n : 1;
    }
    input.hung_up = true;
    return read_status::closed;
}

terminal_keyboard keyboard;
constinit escape_keys keys{keyboard};

} // namespace

/*** The platform's console ***/

console_status platform_open(screen_size& size)
{
    screen_size found{0, 0};
    devices.out = STDOUT_FILENO;
    if (!isatty(devices.out) || !read_size(devices.out, found)) {
        // Standard output leads elsewhere: draw on the controlling terminal.
        devices.out = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (devices.out < 0) return console_status::no_handle;
        if (!isatty(devices.out) || !read_size(devices.out, found)) {
            close(devices.out);
            devices.out = -1;
            return console_status::no_info;
        }
    }
    if (found.cols <= 0 || found.rows <= 0) found = {80, 25};
    if (isatty(STDIN_FILENO)) devices.in = STDIN_FILENO;

    screen.start(sink, terminal_traits{}, found);
    size = screen.size();

    save_modes();
    // Open before the modes change: a signal in between must still put the
    // terminal back.
    run.opened = 1;
    catch_signals();
    enter_program_modes();
    note_cooked_input();
    return console_status::ok;
}

screen_device& platform_screen() { return screen; }

key_source* platform_keys() { return devices.in >= 0 ? &keys : nullptr; }

void platform_flush()
{
    if (!run.opened || run.releasing) return;
    screen.flush();
    if (!run.learnt) {
        run.learnt = true;
        learn_terminal();
        screen.flush();
    }
}

void platform_safe_point()
{
    if (!run.opened || run.releasing) return;
    if (int sig = notes.end.load()) end_by_signal(sig);
    if (input.hung_up) end_by_hang_up();
    if (int sig = notes.stop.exchange(0)) {
        stop_by_signal(sig);
        notes.continued = 0;  // the stop's own continue, handled with it
    }
    if (notes.continued.exchange(0)) retake_terminal();
    if (notes.resized.exchange(0)) {
        screen_size size{};
        if (read_size(devices.out, size) && size.cols > 0 && size.rows > 0) screen.report_size(size);
    }
}

bool platform_wait_for_input()
{
    if (!run.opened || run.releasing) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return !(wait_unless_noted(p, -1) < 0 && errno == EINTR);
}

void platform_release()
{
    if (!run.opened || run.released) return;
    if (run.releasing) {
        // Entered again before the first call is through: from the handler
        // of a fault or an abort in the middle of it. The encoder may be what
        // failed: the prepared sequence and the modes alone.
        write_directly(screen.restore_sequence());
        restore_modes();
        run.released = 1;
        return;
    }
    run.releasing = 1;
    // A terminating signal meanwhile lets the rest go out; a second one,
    // should the terminal not read it, drops it, a third stops waiting.
    hand_back_terminal();
    run.released = 1;
    // A signal came meanwhile: it ends the program as it would have.
    if (int sig = notes.end.load()) take_default_action(sig);
}
