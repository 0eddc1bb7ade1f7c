#pragma once

// Starting a program the launcher never hears from again.

#include <csignal>
#include <string>
#include <vector>

// Starts the program args[0] with `args` in our current folder and the
// environment `env`, in a session of its own, with no descriptor but 0, 1 and
// 2, and not as our child: an intermediate child starts it and exits at once,
// and is reaped here. Returns 0, or the errno that kept it from starting.
// What the program does after its exec (a script's interpreter included) is
// its own.
int startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env);

// A started program's own signal state: default handlers, nothing blocked.
// Async-signal-safe, for a child between fork and exec (GIO's child setup
// too, which would pass on the launcher's).
inline void resetSignals()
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
