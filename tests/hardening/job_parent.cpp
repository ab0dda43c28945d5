// Runs a program as a job-control shell runs a foreground job: in a process
// group of its own that owns the terminal, with this process as its parent
// in the same session. Only then does a stop signal really stop it (a
// session leader's group is orphaned and the kernel drops such stops).
// The test plays the shell's `bg` with SIGUSR1 (the terminal back to this
// process, the job continued behind it) and its `fg` with SIGUSR2 (the
// terminal to the job, which is continued); a job stopped for touching the
// terminal from behind is reported as a shell reports it.
// Ends with the program's exit status, or by its signal.
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

void say(const char* text)
{
    std::size_t len = 0;
    while (text[len] != '\0') ++len;
    (void)!write(STDOUT_FILENO, text, len);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    signal(SIGTTOU, SIG_IGN);  // to hand the terminal over from here
    sigset_t asked;
    sigemptyset(&asked);
    sigaddset(&asked, SIGCHLD);
    sigaddset(&asked, SIGUSR1);
    sigaddset(&asked, SIGUSR2);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &asked, &before);
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    int status = 0;
    for (;;) {
        int sig = sigwaitinfo(&asked, nullptr);
        if (sig == SIGUSR1) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            kill(-child, SIGCONT);
        } else if (sig == SIGUSR2) {
            tcsetpgrp(STDIN_FILENO, child);
            kill(-child, SIGCONT);
        } else if (sig == SIGCHLD) {
            pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
            if (got == child && WIFSTOPPED(status)) {
                // Other stops are left alone: whoever stopped the job
                // continues it.
                if (WSTOPSIG(status) == SIGTTOU) say("\r\n[1]+  Stopped (tty output)\r\n");
            } else if (got == child) {
                break;
            }
        }
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
