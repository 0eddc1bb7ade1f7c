#include "platform/shell/spawn.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Everything the children use, made before the fork: after it only
// async-signal-safe calls are made.
struct Plan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    int maxFd = 65536;            // the descriptors to close where close_range cannot
    int report = -1;              // the pipe's end the children write to
};

Plan prepare(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    Plan plan;
    for (const std::string& a : args)
        plan.argv.push_back(const_cast<char*>(a.c_str()));
    plan.argv.push_back(nullptr);
    for (const std::string& e : env)
        plan.envp.push_back(const_cast<char*>(e.c_str()));
    plan.envp.push_back(nullptr);
    rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < (1u << 20))
        plan.maxFd = int(lim.rlim_cur);
    return plan;
}

// From here to collect(), the children's part: async-signal-safe calls only.

// The errno that kept the program from starting: one write far below
// PIPE_BUF, read whole or not at all.
[[noreturn]] void fail(const Plan& plan, int err)
{
    while (write(plan.report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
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

[[noreturn]] void runProgram(const Plan& plan)
{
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
    _exit(0);
}

// Reaps the intermediate child and reads the errno a child reported, if any:
// the pipe closes at the program's exec.
int collect(pid_t middle, int reports)
{
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int childErr = 0;
    ssize_t n;
    while ((n = read(reports, &childErr, sizeof childErr)) < 0 && errno == EINTR) {
    }
    close(reports);
    return n == ssize_t(sizeof childErr) ? childErr : 0;
}

} // namespace

// A double fork, not posix_spawn nor g_spawn_async: the launcher never tracks
// what it starts or hears from it again, a posix_spawn child would be ours
// until reaped, and g_spawn_async runs a file without #! through /bin/sh.
int startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    Plan plan = prepare(args, env);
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
