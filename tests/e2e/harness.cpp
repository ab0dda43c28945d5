/*
 * Runs a program under a pseudo-terminal and replays every byte it writes through a libvterm
 * emulator, so tests can read the screen, cursor, colours and scrolled-off rows as a user would
 * see them. pty_session::spawn opens the master and slave, sets size and modes, then forks and
 * execs with standard streams on the slave or on pipes and files. pump_once polls the master and
 * the child's process descriptor, passing each read through feed into the emulator and the
 * emulator's replies back to the master, and calls reap once the child ends. wait_until,
 * wait_for_text, wait_for_prompt and wait_exit all drive pump_once until their condition holds or
 * a deadline passes.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

extern char** environ;

namespace e2e {

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Encodes a code point as one to four UTF-8 bytes; for example 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6)
// then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int colour_index(const VTermColor& c, bool is_default)
{
    if (is_default) return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // Negative but unlike default_colour, so it can equal neither the default nor any palette
    // index.
    return -2;  // a colour given as RGB: the programs never send one
}

cell to_cell(const VTermScreenCell& c)
{
    cell out;
    // Joins the base character and any combining marks, stopping at the first 0; an empty cell
    // becomes one blank so text_of can trim it as trailing space.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out.chars, c.chars[i]);
    if (out.chars.empty()) out.chars = " ";
    out.fg = colour_index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    out.bg = colour_index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    out.reverse = c.attrs.reverse != 0;
    return out;
}

int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // Yields -1 on failure or where the headers lack the call; pump_once then looks for the end
    // every 10 ms instead.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Takes syscw from /proc/<pid>/io and the first schedstat field (nanoseconds on the CPU); nullopt
// if either file can't be opened, and write_calls stays -1 if no syscw line matched.
std::optional<process_stats> read_stats(pid_t pid)
{
    process_stats out;
    std::string dir = "/proc/" + std::to_string(pid) + "/";
    FILE* io = std::fopen((dir + "io").c_str(), "r");
    if (!io) return std::nullopt;
    char line[128];
    while (std::fgets(line, sizeof line, io)) std::sscanf(line, "syscw: %ld", &out.write_calls);
    std::fclose(io);
    FILE* sched = std::fopen((dir + "schedstat").c_str(), "r");
    if (!sched) return std::nullopt;
    long long ns = 0;
    if (std::fscanf(sched, "%lld", &ns) == 1) out.cpu = std::chrono::nanoseconds(ns);
    std::fclose(sched);
    return out;
}

// Control bytes and bytes above 126 as escapes, so a dump stays readable.
std::string escaped(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // Also a real line break, so a dump shows the output line by line.
            out += "\\n\n";
        } else if (c < 32 || c > 126) {
            char buf[8];
            // Eight bytes hold the four characters of the escape and the terminating NUL.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// This process's environment with the locale and terminal of the options.
std::vector<std::string> environment(const spawn_options& options)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        bool replaced = false;
        // LANG and LC_CTYPE are dropped too, so only the options' LC_ALL chooses the locale.
        for (std::string_view name : {"LC_ALL=", "LC_CTYPE=", "LANG=", "TERM="}) replaced |= entry.starts_with(name);
        if (!replaced) out.emplace_back(entry);
    }
    out.push_back("LC_ALL=" + options.locale);
    // An empty term leaves TERM out of the environment altogether.
    if (!options.term.empty()) out.push_back("TERM=" + options.term);
    for (const std::string& e : options.env) out.push_back(e);
    return out;
}

} // namespace

emulator::emulator(int cols, int rows, bool utf8) : rows_(rows), cols_(cols)
{
    // libvterm takes rows before columns, the reverse of this class's order.
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    // Static so the table outlives the constructor; only sb_pushline is set, to capture rows
    // scrolling off the top.
    static VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = &emulator::on_pushline;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Hard reset, so the screen starts blank in the default pen before any byte arrives.
    vterm_screen_reset(screen_, 1);
}

emulator::~emulator() { vterm_free(vt_); }

// Called for each row leaving the top of the screen; copies its cells, so scrollback_ stays in
// order, oldest first.
int emulator::on_pushline(int cols, const VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<emulator*>(user);
    row_cells row;
    row.reserve(static_cast<std::size_t>(cols));
    for (int i = 0; i < cols; ++i) row.push_back(to_cell(cells[i]));
    self->scrollback_.push_back(std::move(row));
    return 1;
}

void emulator::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string emulator::take_replies()
{
    std::string out;
    char reply[256];
    // Drains libvterm's output buffer in 256-byte pieces until a read returns nothing.
    for (std::size_t n; (n = vterm_output_read(vt_, reply, sizeof reply)) > 0;) out.append(reply, n);
    return out;
}

void emulator::resize(int cols, int rows)
{
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

cell emulator::cell_at(int col, int row) const
{
    VTermScreenCell c{};
    // Converts 1-based column and row to libvterm's 0-based row then column: (1, 1) becomes {0,
    // 0}.
    VTermPos pos{row - 1, col - 1};
    vterm_screen_get_cell(screen_, pos, &c);
    return to_cell(c);
}

row_cells emulator::screen_row(int row) const
{
    row_cells out;
    for (int col = 1; col <= cols_; ++col) out.push_back(cell_at(col, row));
    return out;
}

std::string emulator::row_text(int row) const { return text_of(screen_row(row)); }

bool emulator::screen_contains(std::string_view text) const
{
    for (int row = 1; row <= rows_; ++row) {
        if (row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

position emulator::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

// Reads the pen libvterm will use for the next text, not any cell already on the screen.
bool emulator::pen_is_default() const
{
    const VTermState* state = vterm_obtain_state(vt_);
    VTermValue fg{}, bg{}, reverse{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) && !reverse.boolean;
}

// Trailing blank rows are dropped but blank rows between text are kept, so a ten-row screen whose
// dialogue scrolled ends at its last written row.
std::vector<row_cells> emulator::transcript_cells() const
{
    std::vector<row_cells> out = scrollback_;
    for (int row = 1; row <= rows_; ++row) out.push_back(screen_row(row));
    while (!out.empty() && text_of(out.back()).empty()) out.pop_back();
    return out;
}

std::vector<std::string> emulator::transcript() const
{
    std::vector<std::string> out;
    for (const row_cells& row : transcript_cells()) out.push_back(text_of(row));
    return out;
}

// The emulator is built before spawn runs, since spawn reads rows() and cols() from it; "C.UTF-8"
// turns on UTF-8 decoding, "C" does not.
pty_session::pty_session(const std::string& program, const spawn_options& options)
    : terminal_(options.cols, options.rows, options.locale.find("UTF-8") != std::string::npos)
{
    spawn(program, options);
}

pty_session::~pty_session()
{
    // A child still running is killed and reaped with a blocking wait before the descriptors are
    // closed.
    if (!exit_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (stdin_writer_ >= 0) close(stdin_writer_);
    if (master_ >= 0) close(master_);
}

void pty_session::spawn(const std::string& program, const spawn_options& options)
{
    // O_NOCTTY keeps the test process from taking the terminal as its own controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slave_name_ = name;
    // Opened in the parent so size and modes are set before the child exists, and the program sees
    // them from its first instruction.
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("open slave");

    winsize ws{};
    // With size_unknown the terminal reports 0 by 0 while the emulator still shows rows by cols.
    ws.ws_row = static_cast<unsigned short>(options.size_unknown ? 0 : rows());
    ws.ws_col = static_cast<unsigned short>(options.size_unknown ? 0 : cols());
    if (ioctl(slave, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
    termios modes{};
    if (tcgetattr(slave, &modes) != 0) fail("tcgetattr");
    modes.c_iflag |= IUTF8;  // as a terminal emulator sets it up
    if (tcsetattr(slave, TCSANOW, &modes) != 0) fail("tcsetattr");
    // Taken after IUTF8 is set, so modes_before_ is the state the program found.
    if (tcgetattr(slave, &modes_before_) != 0) fail("tcgetattr");

    int in_pipe[2] = {-1, -1};
    // The whole text is written before the fork; closing the write end then gives the program end
    // of input after it.
    if (options.stdin_text) {
        if (pipe2(in_pipe, O_CLOEXEC) != 0) fail("pipe");
        // Answers are short: they fit the pipe without a reader.
        const std::string& text = *options.stdin_text;
        if (write(in_pipe[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("write pipe");
        if (options.stdin_kept_open) stdin_writer_ = in_pipe[1];
        else close(in_pipe[1]);
    }
    int out_file = -1;
    if (options.stdout_path) {
        out_file = open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out_file < 0) fail("open " + *options.stdout_path);
    }
    // Its read end is closed at once, so the program's writes to standard output meet a pipe with
    // no reader (SIGPIPE, or EPIPE if ignored).
    if (options.stdout_to_closed_pipe) {
        int out_pipe[2];
        if (pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe");
        close(out_pipe[0]);
        out_file = out_pipe[1];
    }

    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment(options);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Set before fork, so measured times include the program's start-up.
    started_ = clock::now();
    last_output_ = started_;
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(in_pipe[0] >= 0 ? in_pipe[0] : slave, 0);
        dup2(out_file >= 0 ? out_file : slave, 1);
        // Standard error always goes to the terminal, whatever the options do with the other two.
        dup2(slave, 2);
        // Every other descriptor is close-on-exec.
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails; _exit skips exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // The parent's copy is closed so that once the program and its children let go, reads on the
    // master end (0 or EIO) and pump_once marks it closed.
    close(slave);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_file >= 0) close(out_file);
    pidfd_ = open_pidfd(pid_);
}

void pty_session::hold_output(bool held)
{
    // The parent closed its slave in spawn, so a fresh one is opened for tcflow.
    int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("open slave");
    if (tcflow(slave, held ? TCOOFF : TCOON) != 0) fail("tcflow");
    close(slave);
}

void pty_session::feed(const char* data, std::size_t len)
{
    // Every byte is kept in raw_ before the emulator sees it, for raw() and dump.
    raw_.append(data, len);
    last_output_ = clock::now();
    terminal_.feed({data, len});
    // The terminal's answers to queries go back as the user's side.
    const std::string replies = terminal_.take_replies();
    // Replies such as cursor-position reports go back through the master, where the program reads
    // them as typed input.
    if (replies.empty()) return;
    // Lost with a program that has gone, which would not read them.
    [[maybe_unused]] ssize_t written = write(master_, replies.data(), replies.size());
}

void pty_session::reap(bool block)
{
    // Seen ended but not yet reaped: its figures are still readable.
    siginfo_t info{};
    int r;
    do {
        // WNOWAIT leaves the child a zombie, so its /proc figures stay readable until waitpid
        // below reaps it.
        r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (r < 0 && errno == EINTR);
    // With WNOHANG and no end yet, waitid returns 0 with si_pid 0, so both checks are needed.
    if (r != 0 || info.si_pid != pid_) return;
    std::optional<process_stats> stats = read_stats(pid_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_info e;
    if (stats) e.stats = *stats;
    e.signaled = WIFSIGNALED(status);
    // The code stays 0 when a signal ended the program.
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    e.signal = e.signaled ? WTERMSIG(status) : 0;
    exit_ = e;
}

bool pty_session::pump_once(clock::time_point deadline)
{
    // Nothing more can come once the master is closed and the end is recorded.
    if (!master_open_ && exit_) return false;
    auto now = clock::now();
    if (now >= deadline) return false;
    // One millisecond is added so a deadline less than a millisecond away gives a timeout of 1,
    // not 0; 0.4 ms left becomes 1.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;

    pollfd fds[2];
    nfds_t count = 0;
    int master_slot = -1;
    int pid_slot = -1;
    if (master_open_) {
        master_slot = static_cast<int>(count);
        fds[count++] = {master_, POLLIN, 0};
    }
    if (!exit_ && pidfd_ >= 0) {
        pid_slot = static_cast<int>(count);
        fds[count++] = {pidfd_, POLLIN, 0};
    }
    // Without a process descriptor the end is looked for between polls.
    int timeout = static_cast<int>(pidfd_ >= 0 || exit_ ? left : std::min<long long>(left, 10));
    int r = poll(fds, count, timeout);
    if (r < 0 && errno != EINTR) fail("poll");
    // POLLHUP and POLLERR also lead to a read, so the end of the terminal is seen through its 0 or
    // error result.
    if (master_slot >= 0 && (fds[master_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            master_open_ = false;  // EIO: no one holds the terminal any more
        }
    }
    // Without a process-descriptor slot the child is checked without blocking on every round.
    if (!exit_ && (pid_slot < 0 || (fds[pid_slot].revents & POLLIN))) reap(false);
    return true;
}

pid_t pty_session::foreground_group() const { return master_open_ ? tcgetpgrp(master_) : -1; }

bool pty_session::wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    auto end = clock::now() + deadline;
    while (!done()) {
        // done() is tested once more after the last round, so output fed in that round still
        // counts.
        if (!pump_once(end)) return done();
    }
    return true;
}

bool pty_session::wait_for_text(std::string_view text, std::chrono::milliseconds deadline)
{
    return wait_until([&] { return screen_contains(text); }, deadline);
}

bool pty_session::wait_for_prompt(std::string_view text, position cursor_at, std::chrono::milliseconds deadline)
{
    return wait_until([&] { return screen_contains(text) && cursor() == cursor_at; }, deadline);
}

std::optional<exit_info> pty_session::wait_exit(std::chrono::milliseconds deadline)
{
    auto end = clock::now() + deadline;
    // Both the end and the closed master are awaited, so output sent just before the end is on the
    // screen; past the deadline exit_ is returned as it is, possibly empty.
    while (!(exit_ && !master_open_)) {
        if (!pump_once(end)) break;
    }
    return exit_;
}

std::optional<process_stats> pty_session::stats() const
{
    // After the end the /proc entry is gone; the figures are then in exit_info.
    if (exit_) return std::nullopt;
    return read_stats(pid_);
}

void pty_session::type(std::string_view keys)
{
    const char* p = keys.data();
    std::size_t left = keys.size();
    // Partial writes continue from where they stopped; EINTR retries the same write.
    while (left > 0) {
        ssize_t n = write(master_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("type");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void pty_session::resize_reported(int cols, int rows)
{
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // Changing the size on the master makes the kernel send SIGWINCH to the terminal's foreground
    // process group.
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
}

void pty_session::resize(int cols, int rows)
{
    // The emulator is resized before the size is reported, so output sent after SIGWINCH lands on
    // the new screen.
    terminal_.resize(cols, rows);
    resize_reported(cols, rows);
}

void pty_session::shell_writes(std::string_view text)
{
    // A separate open of the slave: the text passes the terminal's output modes, as the program's
    // own output does.
    int fd = open(slave_name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("open " + slave_name_);
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("write " + slave_name_);
    close(fd);
}

void pty_session::set_modes(const termios& t)
{
    if (tcsetattr(master_, TCSANOW, &t) != 0) fail("tcsetattr");
}

void pty_session::close_terminal()
{
    if (master_ >= 0) close(master_);
    // master_ becomes -1 so the destructor doesn't close it again, and pump_once stops polling it.
    master_ = -1;
    master_open_ = false;
}

termios pty_session::modes_now() const
{
    // On the master side these calls reach the slave's modes.
    termios t{};
    if (tcgetattr(master_, &t) != 0) fail("tcgetattr");
    return t;
}

std::string pty_session::dump() const
{
    std::string out = "--- screen " + std::to_string(cols()) + "x" + std::to_string(rows()) + ", " +
                      std::to_string(scrollback().size()) + " rows scrolled off ---\n";
    for (int row = 1; row <= rows(); ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "%3d|", row);
        out += label + row_text(row) + "\n";
    }
    position c = cursor();
    out += "cursor at column " + std::to_string(c.col) + ", row " + std::to_string(c.row) + "\n";
    if (exit_) out += "program ended: " + describe(*exit_) + "\n";
    constexpr std::size_t tail = 600;
    // Keeps the last 600 bytes: of 1000 sent, bytes 400 to 999 are shown as "last 600 of 1000".
    std::size_t from = raw_.size() > tail ? raw_.size() - tail : 0;
    out += "--- last " + std::to_string(raw_.size() - from) + " of " + std::to_string(raw_.size()) +
           " bytes sent ---\n" + escaped(std::string_view(raw_).substr(from)) + "\n";
    return out;
}

std::string text_of(const row_cells& cells)
{
    std::string out;
    for (const cell& c : cells) out += c.chars;
    std::size_t end = out.find_last_not_of(' ');
    // An all-blank row gives npos, and erase(0) leaves an empty string.
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

// The four flag words then each c_cc byte in hex, colon-separated; same_modes compares only these,
// not the line speeds.
std::string stty_form(const termios& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
    std::string out = buf;
    for (cc_t c : t.c_cc) {
        std::snprintf(buf, sizeof buf, ":%x", c);
        out += buf;
    }
    return out;
}

bool same_modes(const termios& a, const termios& b) { return stty_form(a) == stty_form(b); }

std::string describe(const exit_info& e)
{
    // strsignal gives the system's name for the signal alongside its number.
    if (e.signaled) return std::string("killed by signal ") + std::to_string(e.signal) + " (" + strsignal(e.signal) + ")";
    return "exit status " + std::to_string(e.code);
}

} // namespace e2e
