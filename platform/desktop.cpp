#include "platform/desktop.h"

#include <climits>

#include <dlfcn.h>
#include <unistd.h>

namespace {

struct Loaded {
    TDesktop* desktop = nullptr;
    TDesktopPluginProblem problem;
};

// The folder of /proc/self/exe: a link to the file the kernel runs, which a
// user cannot point elsewhere.
std::string executableFolder()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    const std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/'));
}

Loaded load()
{
    Loaded l;
    l.problem.path = executableFolder() + "/" + kDesktopPluginFile;
    // Never closed: GIO's types cannot be unloaded.
    void* module = dlopen(l.problem.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        l.problem.reason = dlerror();
        return l;
    }
    using Factory = TDesktop* (*)(int);
    const auto factory = reinterpret_cast<Factory>(dlsym(module, kDesktopEntryPoint));
    if (!factory) {
        l.problem.reason = dlerror();
        return l;
    }
    l.desktop = factory(kDesktopInterfaceVersion);
    if (!l.desktop)
        l.problem.reason = "the plugin is of another version than the launcher";
    return l;
}

const Loaded& loaded()
{
    static const Loaded l = load();
    return l;
}

} // namespace

TDesktop* desktopPlugin()
{
    return loaded().desktop;
}

TDesktopPluginProblem desktopPluginProblem()
{
    return loaded().problem;
}
