#include "platform/shell/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the children report through the pipe: the errno that kept the
// program from starting, or that an interpreter runs instead of the file.
struct Report {
    int kind;
    int value;
};
constexpr int kErrno = 1;
constexpr int kInterpreter = 2;

// Everything the children use, made before the fork: after it only
// async-signal-safe calls are made.
struct Plan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* folder = nullptr; // null: ours
    int maxFd = 65536;            // the descriptors to close where close_range cannot
    bool itself = false;
    int report = -1;              // the pipe's end the children write to
};

Plan prepare(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env,
             bool itself)
{
    Plan plan;
    for (const std::string& a : args)
        plan.argv.push_back(const_cast<char*>(a.c_str()));
    plan.argv.push_back(nullptr);
    for (const std::string& e : env)
        plan.envp.push_back(const_cast<char*>(e.c_str()));
    plan.envp.push_back(nullptr);
    plan.folder = folder.empty() ? nullptr : folder.c_str();
    rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < (1u << 20))
        plan.maxFd = int(lim.rlim_cur);
    plan.itself = itself;
    return plan;
}

// From here to collect(), the children's part: async-signal-safe calls only.

void send(int fd, int kind, int value)
{
    const Report r {kind, value};
    while (write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void fail(const Plan& plan, int err)
{
    send(plan.report, kErrno, err);
    _exit(127);
}

// Waits for the program `child` to stop at its exec, reports when its first
// argument is no longer `file` (the kernel started an interpreter for it),
// and lets it go. A program that is not traced stops itself instead.
void watchExec(const Plan& plan, pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, WUNTRACED) < 0) {
        if (errno != EINTR)
            return;
    }
    if (!WIFSTOPPED(status))
        return;
    if (WSTOPSIG(status) == SIGTRAP) {
        char path[32] = "/proc/";
        char digits[16];
        int n = 0;
        for (unsigned v = unsigned(child); v; v /= 10)
            digits[n++] = char('0' + v % 10);
        size_t at = 6;
        while (n)
            path[at++] = digits[--n];
        memcpy(path + at, "/cmdline", 9);
        char first[4096];
        ssize_t got = -1;
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            got = read(fd, first, sizeof first);
            close(fd);
        }
        const char* file = plan.argv[0];
        const size_t want = strlen(file) + 1;
        if (got > 0 && (size_t(got) < want || memcmp(first, file, want) != 0))
            send(plan.report, kInterpreter, 0);
    }
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    kill(child, SIGCONT);
}

// Every descriptor but 0, 1, 2 and the report pipe, which closes at exec.
void closeDescriptors(const Plan& plan)
{
    const int wfd = plan.report;
    if (wfd > 3 && close_range(3, unsigned(wfd) - 1, 0) != 0) {
        for (int fd = 3; fd < wfd; ++fd)
            close(fd);
    }
    const unsigned from = unsigned(wfd < 3 ? 3 : wfd + 1);
    if (close_range(from, ~0u, 0) != 0) {
        for (int fd = int(from); fd < plan.maxFd; ++fd)
            close(fd);
    }
}

// The program's own signal state: default handlers, nothing blocked.
void resetSignals()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void runProgram(const Plan& plan)
{
    // Held at exec for the check of watchExec; without tracing, stopped
    // until it is let go all the same.
    if (plan.itself && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        raise(SIGSTOP);
    if (plan.folder && chdir(plan.folder) != 0)
        fail(plan, errno);
    closeDescriptors(plan);
    resetSignals();
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    fail(plan, errno);
}

// The intermediate child: a new session, the program's fork, and its exit.
[[noreturn]] void intermediate(const Plan& plan)
{
    setsid();
    const pid_t child = _Fork();
    if (child < 0)
        fail(plan, errno);
    if (child == 0)
        runProgram(plan);
    if (plan.itself)
        watchExec(plan, child);
    _exit(0);
}

// Reaps the intermediate child and reads what the children reported: each
// report is one write far below PIPE_BUF, read whole or not at all.
int collect(pid_t middle, int reports)
{
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int childErr = 0;
    for (;;) {
        Report r {};
        const ssize_t n = read(reports, &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.kind == kErrno)
            childErr = r.value;
        else if (r.kind == kInterpreter && childErr == 0)
            childErr = kInterpreterCannotRead;
    }
    close(reports);
    return childErr;
}

} // namespace

// A double fork, not posix_spawn nor g_spawn_async: the launcher never tracks
// what it starts or hears from it again, a posix_spawn child would be ours
// until reaped, and g_spawn_async runs a file without #! through /bin/sh.
int startProgram(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& env, bool itself)
{
    Plan plan = prepare(args, folder, env, itself);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    plan.report = report[1];

    // No signal handler of ours may run in a child before exec.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t middle = _Fork();
    if (middle == 0) {
        close(report[0]);
        intermediate(plan);
    }
    const int forkErr = middle < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(report[1]);
    if (middle < 0) {
        close(report[0]);
        return forkErr;
    }
    return collect(middle, report[0]);
}
