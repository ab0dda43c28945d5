#include "console/terminal.h"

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

#include "console/charset.h"
#include "console/escape_screen.h"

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

// Where the run stands, as the signal handlers see it.
struct run_state {
    volatile std::sig_atomic_t opened = 0;
    volatile std::sig_atomic_t releasing = 0;
    volatile std::sig_atomic_t released = 0;
    // Bytes are being written: a terminating signal waits for the write to
    // tell how far it got, then the rest is sent.
    volatile std::sig_atomic_t sending = 0;
    volatile std::sig_atomic_t deferred_signal = 0;
    // The window's size changed: wakes a wait for a key.
    volatile std::sig_atomic_t resized = 0;
    // The terminal's character set and capabilities are known.
    bool learnt = false;
};

// Key input: bytes the terminal holds for us as far as we know, and how many
// of the next ones were typed under the shell's modes (counted by a continue
// handler, taken over by the reader, which alone counts them down).
struct key_input {
    int waiting = 0;
    int cooked = 0;
    volatile std::sig_atomic_t cooked_found = -1;
};

terminal_devices devices;
terminal_modes modes;
run_state run;
key_input input;
terminal_charset charset;
escape_screen screen;

/*** Writing ***/

// Whether a write that came back with less should be tried again: after a
// signal, or when someone left the device non-blocking and it is full (then
// once it has room).
bool write_again(ssize_t n)
{
    if (n >= 0 || errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // the terminal is gone
    pollfd p{devices.out, POLLOUT, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

void write_all(const char* data, std::size_t len)
{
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

void end_by_signal(int sig);

struct terminal_sink final : byte_sink {
    void send(output_buffer& out) override
    {
        run.sending = 1;
        while (out.sent < out.length) {
            ssize_t n = ::write(devices.out, out.data + out.sent, out.length - out.sent);
            if (n > 0) {
                out.sent = out.sent + static_cast<std::size_t>(n);
            } else if (!write_again(n)) {
                break;  // the terminal is gone; nothing more can be shown
            }
        }
        out.length = 0;
        out.sent = 0;
        run.sending = 0;
        if (int sig = run.deferred_signal) {
            run.deferred_signal = 0;
            end_by_signal(sig);
        }
    }
};

terminal_sink sink;

/*** Modes ***/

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
// this way neither undoes the other. Async-signal-safe.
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
// Async-signal-safe.
void note_cooked_input()
{
    int n = 0;
    if (modes.have_in && modes.saved_in_lines && ioctl(devices.in, FIONREAD, &n) == 0) input.cooked_found = n;
}

/*** Signals ***/

// Lets the signal a handler caught do what it does by default (end or stop
// the process); returns only if the process goes on, with the signal
// blocked again and handled by `handler` once more.
void take_default_action(int sig, void (*handler)(int))
{
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig);
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    sa.sa_handler = handler;
    sigaction(sig, &sa, nullptr);
}

void end_by_signal(int sig)
{
    // The main code may have been in the middle of a sequence.
    screen.distrust_terminal_state();
    terminal_release();
    take_default_action(sig, SIG_DFL);
}

// Every signal whose default ends the program, faults aside (they have
// their own handler) and SIGPIPE (ignored).
constexpr int terminating_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ};

void on_terminating_signal(int sig)
{
    int saved_errno = errno;
    if (run.sending) {
        // The write under way returns first and says how much of the buffer
        // is out; the rest follows, then the terminal is given back. A second
        // such signal ends the program at once, should the terminal never
        // read again.
        run.deferred_signal = sig;
        signal(sig, SIG_DFL);
    } else {
        end_by_signal(sig);
    }
    errno = saved_errno;
}

// The program's modes again and the window drawn again. Async-signal-safe.
void retake_terminal()
{
    if (!run.opened || run.released) return;
    enter_program_modes();
    note_cooked_input();
    screen.lose_picture();
}

// Stopped from outside (Ctrl+Z is a plain key here, but kill can still send
// SIGTSTP): the terminal is the user's while the program sleeps. The buffer
// is not touched: the main code may be in the middle of it.
void on_stop_signal(int sig)
{
    int saved_errno = errno;
    if (run.opened && !run.released) {
        const char* restore = screen.restore_sequence();
        write_all(restore, std::strlen(restore));
        restore_modes();
    }
    take_default_action(sig, on_stop_signal);  // stopped here until continued
    // Not stopped at all where no shell could continue the program (its
    // process group orphaned, as under ssh -t or a terminal's -e): it goes
    // on at once and takes the terminal back.
    retake_terminal();
    errno = saved_errno;
}

// Going on, however it was stopped (a stop that can't be caught included):
// the shell has put its own modes back meanwhile, and what it printed is on
// the screen.
void on_continue_signal(int)
{
    int saved_errno = errno;
    retake_terminal();
    errno = saved_errno;
}

bool read_size(int fd, screen_size& size)
{
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return false;
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    return true;
}

void on_window_signal(int)
{
    int saved_errno = errno;
    screen_size size{};
    if (read_size(devices.out, size) && size.cols > 0 && size.rows > 0) screen.report_size(size);
    run.resized = 1;
    errno = saved_errno;
}

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No handler interrupts another that writes to the terminal.
    for (int other : terminating_signals) sigaddset(&sa.sa_mask, other);
    sigaddset(&sa.sa_mask, SIGTSTP);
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

void catch_signals()
{
    for (int sig : terminating_signals) catch_unless_ignored(sig, on_terminating_signal);
    catch_unless_ignored(SIGTSTP, on_stop_signal);
    catch_signal(SIGCONT, on_continue_signal);
    catch_signal(SIGWINCH, on_window_signal);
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

} // namespace

terminal_status terminal_open(screen_size& size)
{
    screen_size found{0, 0};
    devices.out = STDOUT_FILENO;
    if (!isatty(devices.out) || !read_size(devices.out, found)) {
        // Standard output leads elsewhere: draw on the controlling terminal.
        devices.out = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (devices.out < 0) return terminal_status::no_handle;
        if (!isatty(devices.out) || !read_size(devices.out, found)) {
            close(devices.out);
            devices.out = -1;
            return terminal_status::no_info;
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
    return terminal_status::ok;
}

screen_device& terminal_screen() { return screen; }

// The locale's character set and the terminfo entry take a millisecond or
// two to read: they are read once the first screen (all ASCII, cleared) is on
// its way, before any key is decoded, and what they change is drawn then.
void learn_terminal()
{
    charset = charset_of_locale();
    screen.learn({charset, erases_in_colour(devices.out)});
}

void terminal_flush()
{
    if (!run.opened || run.released) return;
    screen.flush();
    if (!run.learnt) {
        run.learnt = true;
        learn_terminal();
        screen.flush();
    }
}

void terminal_release()
{
    if (!run.opened || run.released) return;
    if (run.releasing) {
        // A fault in the middle of giving the terminal back: the modes at
        // least.
        restore_modes();
        return;
    }
    // A signal that comes meanwhile waits until the terminal is back, then
    // ends the program as it would have.
    sigset_t ways_out, before;
    sigemptyset(&ways_out);
    for (int sig : terminating_signals) sigaddset(&ways_out, sig);
    sigaddset(&ways_out, SIGTSTP);
    sigprocmask(SIG_BLOCK, &ways_out, &before);
    run.releasing = 1;
    screen.finish();
    restore_modes();
    run.released = 1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool terminal_input_is_tty() { return devices.in >= 0; }

const std::array<std::uint8_t, 128>* terminal_typed_high() { return charset.typed_high; }

read_status terminal_read_byte(std::uint8_t& byte, int timeout_ms)
{
    if (!run.learnt) terminal_flush();  // before any key is decoded
    for (;;) {
        // Byte by byte, and only what is there: what follows the last answer
        // stays in the terminal for the shell.
        if (input.waiting <= 0) {
            int n = 0;
            input.waiting = ioctl(devices.in, FIONREAD, &n) == 0 ? n : 0;
        }
        if (input.cooked_found >= 0) {
            input.cooked = input.cooked_found;
            input.cooked_found = -1;
        }
        if (input.waiting > 0) {
            ssize_t n = ::read(devices.in, &byte, 1);
            if (n == 1) {
                --input.waiting;
                if (input.cooked > 0) {
                    --input.cooked;
                    if (byte == '\n') byte = '\r';
                }
                return read_status::byte;
            }
            input.waiting = 0;
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return read_status::closed;
        }
        // A continue or a resize that comes after the look at the flags must
        // still wake the wait: their handlers run only inside it.
        sigset_t wakers, others;
        sigemptyset(&wakers);
        sigaddset(&wakers, SIGCONT);
        sigaddset(&wakers, SIGWINCH);
        sigprocmask(SIG_BLOCK, &wakers, &others);
        if (run.resized) {
            run.resized = 0;
            sigprocmask(SIG_SETMASK, &others, nullptr);
            return read_status::interrupted;
        }
        terminal_flush();
        pollfd p{devices.in, POLLIN, 0};
        timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        int r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &wait, &others);
        sigprocmask(SIG_SETMASK, &others, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return read_status::closed;
        }
        if (r == 0) return read_status::timeout;
        if (p.revents & POLLIN) {
            // A terminal that can't count what it holds is read a byte at a
            // time all the same.
            int n = 0;
            input.waiting = ioctl(devices.in, FIONREAD, &n) == 0 && n > 0 ? n : 1;
            continue;
        }
        return read_status::closed;  // hung up
    }
}

void terminal_hang_up()
{
    terminal_release();
    // Started with hang-ups ignored: no signal, but the status a shell
    // gives a hang-up.
    struct sigaction old{};
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        signal(SIGHUP, SIG_DFL);
        raise(SIGHUP);
    }
    _exit(129);
}
