// The desktop shell: starts programs and hands everything else (documents,
// folders, URLs) to the desktop's opener.
//
// What a file is decides what happens to it, never its execute bit alone: a
// program is a Windows program (started through the desktop's association for
// it, or Wine), or an ELF executable or #! script whose name claims no
// document type. Archives and FAT file systems mark every file executable, so
// a document that is executable is still opened as a document.
//
// Nothing here goes through /bin/sh. Names are resolved by this file and then
// always passed on as absolute paths, so a name that starts with '-' or holds
// shell characters is only ever a name.
//
// `parameters` and `show` are accepted for the interface's sake and ignored:
// no caller passes parameters, and a started program or opener chooses its
// own window state.

#include <glib.h>

#include "platform/shell.h"

#include "platform/com.h"
#include "platform/desktop.h"
#include "platform/startupnotify.h"
#include "platform/winheader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr HINSTANCE kSuccess = 42;

TShellHook& shellHook()
{
    static TShellHook h;
    return h;
}

// Messages

QString reasonText(HINSTANCE code, const QString& name)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("找不到文件“%1”。请确定文件名是否正确，然后再试一次。").arg(name);
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("找不到路径“%1”。请确定路径是否正确，然后再试一次。").arg(name);
    case SE_ERR_ACCESSDENIED:
        return QStringLiteral("无法打开“%1”：拒绝访问。你没有打开此文件的权限。").arg(name);
    case SE_ERR_OOM:
        return QStringLiteral("内存或系统资源不足，无法打开“%1”。").arg(name);
    case ERROR_BAD_FORMAT:
        return QStringLiteral("“%1”不是有效的程序，无法运行。").arg(name);
    case SE_ERR_NOASSOC:
    default:
        return QStringLiteral("没有与“%1”关联的应用程序。请为这种文件指定一个默认的打开程序。").arg(name);
    }
}

// The outcome of one request: a code and, when it failed, the text to show
// (empty text: the standard one for the code).
struct Outcome {
    HINSTANCE code = kSuccess;
    QString text;
};

Outcome failure(HINSTANCE code, QString text = {})
{
    return {code, std::move(text)};
}

// Names and paths

bool isUrlShaped(const std::string& name)
{
    // ^[A-Za-z][A-Za-z0-9+.-]*:
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !alpha(name[0]))
        return false;
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ':')
            return true;
        if (!alpha(c) && !digit(c) && c != '+' && c != '.' && c != '-')
            return false;
    }
    return false;
}

std::string currentFolder()
{
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return std::string(buf.data());
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
}

// Joins a relative name to an absolute folder and drops "." segments and
// doubled slashes. ".." is kept: read lexically it would change the meaning
// of a path through a symbolic link.
std::string joinPath(const std::string& folder, const std::string& name)
{
    const std::string raw = name.empty() || name[0] != '/' ? folder + "/" + name : name;
    std::string out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t j = raw.find('/', i);
        if (j == std::string::npos)
            j = raw.size();
        const std::string seg = raw.substr(i, j - i);
        if (!seg.empty() && seg != ".") {
            out += '/';
            out += seg;
        }
        i = j + 1;
    }
    if (out.empty() || raw.back() == '/')
        out.push_back('/');
    return out;
}

std::string parentOf(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return p.substr(0, slash);
}

// The result of looking a name up: the absolute path and its status, or the
// errno that stopped the lookup.
struct Found {
    std::string path;
    struct stat st {};
    int err = ENOENT;
    bool folderMissing = false; // ENOENT with a folder on the way missing
};

Found statPath(const std::string& path)
{
    Found f;
    f.path = path;
    if (stat(path.c_str(), &f.st) == 0) {
        f.err = 0;
        return f;
    }
    f.err = errno;
    if (f.err == ENOENT) {
        struct stat parent {};
        if (stat(parentOf(path).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
            f.folderMissing = true;
    }
    return f;
}

// What looking up a relative name gives when the current folder has gone.
Found lostFolder()
{
    Found f;
    f.folderMissing = true;
    return f;
}

bool notThere(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

// The entries of PATH in order, empty ones kept; none when it is unset.
std::vector<std::string> pathFolders()
{
    std::vector<std::string> folders;
    const char* pathVar = getenv("PATH");
    if (!pathVar)
        return folders;
    const std::string path(pathVar);
    for (size_t i = 0;;) {
        const size_t j = std::min(path.find(':', i), path.size());
        folders.push_back(path.substr(i, j - i));
        if (j == path.size())
            break;
        i = j + 1;
    }
    return folders;
}

// Looks one spelling of a name up. A bare name is looked for in the current
// folder and then (unless `pathSearch` is false) in each folder of PATH; any
// other relative name is taken against `base`.
Found lookUp(const std::string& name, const std::string& cwd, const std::string& base, bool pathSearch)
{
    if (name[0] == '/')
        return statPath(joinPath("/", name));
    if (name.find('/') != std::string::npos) {
        if (base.empty())
            return lostFolder();
        return statPath(joinPath(base, name));
    }

    Found here = cwd.empty() ? lostFolder() : statPath(joinPath(cwd, name));
    if (here.err == 0 || !notThere(here.err) || !pathSearch)
        return here;
    for (const std::string& entry : pathFolders()) {
        // An empty entry is the current folder, which was searched first.
        if (!entry.empty() && (entry[0] == '/' || !cwd.empty())) {
            Found f = statPath(joinPath(joinPath(cwd, entry), name));
            if (f.err == 0 && !S_ISDIR(f.st.st_mode))
                return f;
            if (f.err == ENOMEM)
                return f;
        }
    }
    return here;
}

HINSTANCE codeForLookup(const Found& f)
{
    switch (f.err) {
    case ENOENT:
        return f.folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
        return SE_ERR_OOM;
    case ENAMETOOLONG: // no file can have such a name
    case ELOOP:
    default:
        return ERROR_FILE_NOT_FOUND;
    }
}

// Starting a program

// In the intermediate child (async-signal-safe calls only): waits for the
// program `child` to stop at its exec, tells `interpreted` when its first
// argument is no longer `file` (the kernel started an interpreter for it),
// and lets it go. A program that is not traced stops itself instead.
template<typename Report>
void watchExec(pid_t child, const char* file, Report interpreted)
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
        const size_t want = strlen(file) + 1;
        if (got > 0 && (size_t(got) < want || memcmp(first, file, want) != 0))
            interpreted();
    }
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    kill(child, SIGCONT);
}

// What the children report through the pipe: the errno that kept the
// program from starting, or that an interpreter runs instead of the file.
struct Report {
    int kind;
    int value;
};
constexpr int kErrno = 1;
constexpr int kInterpreter = 2;

// An errno of ours: the program started is not the file but an interpreter
// (for a #! script), which cannot read the file either.
constexpr int kInterpreterCannotRead = -1;

// Starts the program args[0] with `args` in `folder` (empty: ours) and the
// environment `env`, in a session of its own, with no descriptor but 0, 1 and
// 2, and not as our child: an intermediate child starts it and exits at once,
// and is reaped here. Returns 0, or the errno that kept it from starting.
// With `itself`, the program that runs must be that file, not an
// interpreter the kernel chose for it (kInterpreterCannotRead).
int startProgram(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& env, bool itself = false)
{
    // Everything the children use is prepared here: after fork only
    // async-signal-safe calls are made.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envv;
    for (const std::string& e : env)
        envv.push_back(const_cast<char*>(e.c_str()));
    envv.push_back(nullptr);
    char** const envp = envv.data();
    const char* const dir = folder.empty() ? nullptr : folder.c_str();
    rlimit lim {};
    int maxFd = 65536;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < (1u << 20))
        maxFd = int(lim.rlim_cur);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;

    // No signal handler of ours may run in a child before exec.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);

    const pid_t middle = _Fork();
    if (middle == 0) {
        close(report[0]);
        const int wfd = report[1];
        auto send = [wfd](int kind, int value) {
            const Report r {kind, value};
            while (write(wfd, &r, sizeof r) < 0 && errno == EINTR) {
            }
        };
        auto fail = [&send](int err) {
            send(kErrno, err);
            _exit(127);
        };
        setsid();
        const pid_t child = _Fork();
        if (child < 0)
            fail(errno);
        if (child > 0) {
            if (itself)
                watchExec(child, argv[0], [&send] { send(kInterpreter, 0); });
            _exit(0);
        }
        // Held at exec for the check above; without tracing, stopped until
        // it is let go all the same.
        if (itself && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            raise(SIGSTOP);

        if (dir && chdir(dir) != 0)
            fail(errno);
        if (wfd > 3 && close_range(3, unsigned(wfd) - 1, 0) != 0) {
            for (int fd = 3; fd < wfd; ++fd)
                close(fd);
        }
        const unsigned from = unsigned(wfd < 3 ? 3 : wfd + 1);
        if (close_range(from, ~0u, 0) != 0) {
            for (int fd = int(from); fd < maxFd; ++fd)
                close(fd);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                sigaction(sig, &dfl, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp);
        fail(errno);
    }
    const int forkErr = middle < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(report[1]);
    if (middle < 0) {
        close(report[0]);
        return forkErr;
    }

    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // Each report is one write far below PIPE_BUF: read whole or not at all.
    int childErr = 0;
    for (;;) {
        Report r {};
        const ssize_t n = read(report[0], &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.kind == kErrno)
            childErr = r.value;
        else if (r.kind == kInterpreter && childErr == 0)
            childErr = kInterpreterCannotRead;
    }
    close(report[0]);
    return childErr;
}

HINSTANCE codeForExec(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return SE_ERR_OOM;
    default:
        return ERROR_BAD_FORMAT;
    }
}

// What a file is

// The first bytes of a file: enough for its signature and a #! line.
struct Head {
    bool read = false;
    std::string bytes;

    bool startsWith(const char* sig) const { return bytes.compare(0, strlen(sig), sig) == 0; }
    bool windowsProgram() const { return startsWith("MZ"); }
    bool elf() const { return startsWith("\x7f" "ELF"); }
    bool script() const { return startsWith("#!"); }

    // The interpreter a #! line names, as the kernel reads it.
    std::string interpreter() const
    {
        size_t i = 2;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < bytes.size() && bytes[j] != ' ' && bytes[j] != '\t' && bytes[j] != '\n' && bytes[j] != '\0')
            ++j;
        return bytes.substr(i, j - i);
    }
};

Head readHead(const std::string& path)
{
    Head h;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return h;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (n < 0)
        return h;
    h.read = true;
    h.bytes.assign(buf, size_t(n));
    return h;
}

// True when the file's name gives a document type, as the desktop's type
// database reads names: "作业说明.txt", "zomeral.chm". A name of no known
// type ("mirelo") or of a program type ("mirelo.exe", "run.sh") claims none.
bool nameClaimsDocument(const std::string& path)
{
    // More than one type for the name is no claim: the desktop could not tell.
    static const QMimeDatabase types;
    const QList<QMimeType> claimed = types.mimeTypesForFileName(QFile::decodeName(path.c_str()));
    if (claimed.size() != 1)
        return false;
    const QMimeType& type = claimed.first();
    return !type.isDefault() && !type.inherits(QStringLiteral("application/x-executable"))
        && !type.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

bool executable(const std::string& path)
{
    return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string displayBasename(const std::string& path)
{
    gchar* name = g_filename_display_basename(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}

// Looks `name` up in the absolute folders of PATH, as an executable file.
std::string findProgramOnPath(const std::string& name)
{
    for (const std::string& folder : pathFolders()) {
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = joinPath(folder, name);
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && executable(candidate))
            return candidate;
    }
    return {};
}

// Starting a program, announced

// Why a file whose first bytes are `head` did not start, with errno `err`.
Outcome execFailure(int err, const Head& head, const QString& name)
{
    if (err == ENOEXEC && head.elf())
        return failure(ERROR_BAD_FORMAT,
                       QStringLiteral("“%1”不是适用于本系统的程序：它是为其他处理器或操作系统编译的，"
                                      "或者文件已经损坏。")
                           .arg(name));
    if (err == ENOENT && head.script()) {
        std::string interp = head.interpreter();
        if (!interp.empty() && interp.back() == '\r') {
            interp.pop_back();
            return failure(ERROR_BAD_FORMAT,
                           QStringLiteral("无法运行脚本“%1”：它的第一行（#!%2）以回车符结尾，这是 Windows 的换行方式，"
                                          "系统因此找不到解释程序。请把文件改为 Unix 换行（LF）后再试。")
                               .arg(name, QFile::decodeName(interp.c_str())));
        }
        return failure(ERROR_FILE_NOT_FOUND,
                       QStringLiteral("无法运行脚本“%1”：找不到它的第一行（#!）指定的解释程序“%2”。"
                                      "请安装这个解释程序，或者改正脚本的第一行。")
                           .arg(name, QFile::decodeName(interp.c_str())));
    }
    if (err == ENOENT && head.elf())
        return failure(ERROR_BAD_FORMAT,
                       QStringLiteral("无法运行“%1”：找不到它所需的程序加载器（动态链接器），"
                                      "它可能是为其他系统编译的。")
                           .arg(name));
    return failure(codeForExec(err));
}

Outcome noExecutePermission(const QString& name)
{
    return failure(SE_ERR_ACCESSDENIED,
                   QStringLiteral("无法运行“%1”：拒绝访问。这个程序没有执行权限（文件的可执行位没有设置）。")
                       .arg(name));
}

// Starts `args`, announced as the start of `name` (UTF-8); the announcement
// is withdrawn at once when the program did not start. Off X11, or without
// the desktop plugin, nothing is announced.
int startAnnounced(const std::vector<std::string>& args, const std::string& folder, const std::string& name,
                   bool itself = false)
{
    std::unique_ptr<TLaunchFeedback> feedback;
    if (const std::optional<TLaunchScreen> screen = launchScreen()) {
        if (TDesktop* desktop = desktopPlugin())
            feedback = desktop->announce(*screen, name, displayBasename(args[0]));
    }
    const int err = startProgram(args, folder, startEnvironment(feedback ? feedback->id() : std::string()), itself);
    if (err != 0 && feedback)
        feedback->failed();
    return err;
}

// The desktop's applications

// The desktop plugin is missing or broken: nothing can be handed to the
// desktop, and only a new installation brings the plugin back.
Outcome withoutDesktop(const QString& name)
{
    const TDesktopPluginProblem problem = desktopPluginProblem();
    return failure(SE_ERR_DLLNOTFOUND,
                   QStringLiteral("无法打开“%1”：启动器的组件“%2”缺失或无法载入，没有它就不能把文档、文件夹和网址"
                                  "交给桌面的应用程序打开。请重新安装软件包“quenvar”（apt-get install --reinstall "
                                  "quenvar），然后再试。\n（%3）")
                       .arg(name, QFile::decodeName(problem.path.c_str()), QString::fromLocal8Bit(problem.reason.c_str())));
}

// What the desktop's answer means to the user; `file` for a file whose type
// has no application.
Outcome launchOutcome(const TDesktopLaunch& launch, const QString& name, bool file = false)
{
    switch (launch.result) {
    case TDesktopLaunch::Started:
        return {};
    case TDesktopLaunch::AccessDenied:
        return failure(SE_ERR_ACCESSDENIED);
    case TDesktopLaunch::NotFound:
        return failure(ERROR_FILE_NOT_FOUND);
    case TDesktopLaunch::OutOfMemory:
        return failure(SE_ERR_OOM);
    case TDesktopLaunch::LaunchFailed: {
        QString text = QStringLiteral("无法打开“%1”：与它关联的应用程序“%2”无法启动。")
                           .arg(name, QString::fromStdString(launch.application));
        if (!launch.error.empty())
            text += QLatin1Char('\n') + QString::fromStdString(launch.error);
        return failure(SE_ERR_NOASSOC, text);
    }
    case TDesktopLaunch::NoApplication:
        break;
    }
    if (file && launch.compiledHelp)
        return failure(SE_ERR_NOASSOC,
                       QStringLiteral("没有可以打开“%1”的应用程序：这是编译的帮助文件（CHM）。请安装帮助查看程序 "
                                      "kchmviewer（Debian 软件包“kchmviewer”）或 xchm（Debian 软件包“xchm”），"
                                      "然后再试。")
                           .arg(name));
    return failure(SE_ERR_NOASSOC);
}

// The screen a launch is announced on, or none.
const TLaunchScreen* announcedOn(const std::optional<TLaunchScreen>& screen)
{
    return screen ? &*screen : nullptr;
}

Outcome openPath(const std::string& path, const QString& name)
{
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return failure(SE_ERR_ACCESSDENIED);
    TDesktop* desktop = desktopPlugin();
    if (!desktop)
        return withoutDesktop(name);
    const std::optional<TLaunchScreen> screen = launchScreen();
    return launchOutcome(desktop->openFile(path, displayBasename(path), announcedOn(screen)), name, true);
}

Outcome openUrl(const std::string& url, const QString& name)
{
    TDesktop* desktop = desktopPlugin();
    if (!desktop)
        return withoutDesktop(name);
    const std::optional<TLaunchScreen> screen = launchScreen();
    return launchOutcome(desktop->openUrl(url, name.toStdString(), announcedOn(screen)), name);
}

// Windows programs

WindowsHeader windowsHeaderOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    const WindowsHeader h = readWindowsHeader(fd);
    close(fd);
    return h;
}

bool regularFile(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A loader counts only as a regular file we may execute, as Debian's wine
// script tests it (a loader hidden by /dev/null is neither).
bool loaderFile(const std::string& path)
{
    return regularFile(path.c_str()) && executable(path);
}

// Which kinds of Windows program a Wine can run, told from the files it
// loads: a few stat calls, no package database.
struct WineHalves {
    bool bits32 = true; // 32-bit and 16-bit programs
    bool bits64 = true;
};

WineHalves wineHalves(const std::string& wine)
{
    // Debian's wine is a chain of links to its script.
    char* resolved = realpath(wine.c_str(), nullptr);
    const std::string target = resolved ? resolved : wine;
    free(resolved);
    const Head head = readHead(target);
    WineHalves halves;
    if (head.script() && head.bytes.find("/usr/lib/wine/wine") != std::string::npos) {
        // Debian's script picks /usr/lib/wine/wine, else wine64; each loader
        // needs its own half of Wine's libraries. A Wine built for the new
        // WoW64 mode runs 32-bit programs from its 64-bit half.
        halves.bits64 = loaderFile("/usr/lib/wine/wine64")
            && regularFile("/usr/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so");
        halves.bits32 = (loaderFile("/usr/lib/wine/wine")
                         && regularFile("/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so"))
            || (halves.bits64 && regularFile("/usr/lib/x86_64-linux-gnu/wine/i386-windows/ntdll.dll"));
    } else if (head.elf() && head.bytes.size() > 4 && head.bytes[4] == 1) {
        // A 32-bit loader of its own build: 64-bit programs need wine64 beside it.
        halves.bits64 = loaderFile(parentOf(target) + "/wine64");
    }
    // Any other Wine (a 64-bit loader, another wrapper) is trusted to know.
    return halves;
}

Outcome missingWineHalf(const QString& name, WindowsProgramKind kind)
{
    if (kind == WindowsProgramKind::Win64)
        return failure(SE_ERR_NOASSOC,
                       QStringLiteral("无法运行“%1”：这是 64 位 Windows 程序，而本系统上 Wine 的 64 位部分没有安装。"
                                      "请让管理员执行：\n\napt-get install wine64\n\n然后再试。")
                           .arg(name));
    const QString what = kind == WindowsProgramKind::Win16 ? QStringLiteral("16 位 Windows 程序")
        : kind == WindowsProgramKind::Dos                  ? QStringLiteral("DOS 程序")
                                                           : QStringLiteral("32 位 Windows 程序");
    return failure(SE_ERR_NOASSOC,
                   QStringLiteral("无法运行“%1”：这是 %2，运行它需要 Wine 的 32 位部分，而本系统上没有安装。"
                                  "请让管理员执行：\n\ndpkg --add-architecture i386\napt-get update\n"
                                  "apt-get install wine32:i386\n\n然后再试。请务必在安装之后再启动这些程序：否则 Wine "
                                  "为你建立的文件夹（~/.wine）会缺少 32 位部分，以后也无法使用。")
                       .arg(name, what));
}

// Why the Wine at `wine` cannot run a program of the kind given, or nothing.
std::optional<Outcome> wineCannotRun(const std::string& wine, const WindowsHeader& h, const QString& name)
{
    switch (h.kind) {
    case WindowsProgramKind::Bad:
        return failure(ERROR_BAD_FORMAT,
                       QStringLiteral("“%1”不是有效的 Windows 程序：它的文件头不完整或已损坏。").arg(name));
    case WindowsProgramKind::OtherMachine:
        return failure(ERROR_BAD_FORMAT,
                       QStringLiteral("无法运行“%1”：这是为 %2 处理器编译的 Windows 程序，Wine 在本机上无法运行它。")
                           .arg(name, QString::fromStdString(windowsMachineName(h.machine))));
    case WindowsProgramKind::Win64:
        if (!wineHalves(wine).bits64)
            return missingWineHalf(name, h.kind);
        return std::nullopt;
    case WindowsProgramKind::Dos: {
        // Wine's 32-bit half hands DOS programs to DOSBox.
        const bool half = wineHalves(wine).bits32;
        const bool dosbox = !findProgramOnPath("dosbox").empty();
        if (half && dosbox)
            return std::nullopt;
        if (!half && !dosbox)
            return failure(SE_ERR_NOASSOC,
                           missingWineHalf(name, h.kind).text
                               + QStringLiteral("\n此外还需要 DOSBox（Debian 软件包“dosbox”）：apt-get install dosbox"));
        if (!half)
            return missingWineHalf(name, h.kind);
        return failure(SE_ERR_NOASSOC,
                       QStringLiteral("无法运行“%1”：这是 DOS 程序，Wine 要借助 DOSBox 运行它，而本系统上没有安装 DOSBox。"
                                      "请让管理员执行：\n\napt-get install dosbox\n\n然后再试。")
                           .arg(name));
    }
    case WindowsProgramKind::Win16:
    case WindowsProgramKind::Win32:
        if (!wineHalves(wine).bits32)
            return missingWineHalf(name, h.kind);
        return std::nullopt;
    }
    return std::nullopt;
}

// The interpreter of the kernel's enabled binfmt_misc entry for the "MZ"
// signature (as wine-binfmt sets up), or nothing when the kernel has none.
std::string kernelWindowsInterpreter()
{
    auto readAll = [](const std::string& path) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
            return std::string();
        std::string text(contents, length);
        g_free(contents);
        return text;
    };
    const std::string dir = "/proc/sys/fs/binfmt_misc";
    if (readAll(dir + "/status").rfind("enabled", 0) != 0)
        return {};
    GDir* entries = g_dir_open(dir.c_str(), 0, nullptr);
    if (!entries)
        return {};
    std::string interpreter;
    while (const char* entry = g_dir_read_name(entries)) {
        const std::string text = readAll(dir + "/" + entry);
        if (text.rfind("enabled\n", 0) == 0 && text.find("\noffset 0\n") != std::string::npos
            && text.find("\nmagic 4d5a") != std::string::npos) {
            const size_t at = text.find("\ninterpreter ");
            if (at != std::string::npos) {
                const size_t from = at + 13;
                interpreter = text.substr(from, text.find('\n', from) - from);
            }
            break;
        }
    }
    g_dir_close(entries);
    return interpreter;
}

// Wine itself did not start: its fault, named by its path, not the program's.
Outcome wineFailed(const std::string& wine, int err, const QString& name)
{
    const QString winePath = QFile::decodeName(wine.c_str());
    Outcome why = err == EACCES && !executable(wine) ? noExecutePermission(winePath)
                                                     : execFailure(err, readHead(wine), winePath);
    const QString detail = why.text.isEmpty() ? reasonText(why.code, winePath) : why.text;
    return failure(why.code == SE_ERR_OOM ? SE_ERR_OOM : ERROR_BAD_FORMAT,
                   QStringLiteral("无法运行“%1”：它要由 Wine 运行，而 Wine（“%2”）无法启动。\n%3")
                       .arg(name, winePath, detail));
}

// The first regular file named "wine" in the absolute folders of PATH that
// we may execute; else the first we may not (its fault to report); else none.
std::string findWine()
{
    const std::string found = findProgramOnPath("wine");
    if (!found.empty())
        return found;
    for (const std::string& folder : pathFolders()) {
        if (!folder.empty() && folder[0] == '/' && regularFile(joinPath(folder, "wine").c_str()))
            return joinPath(folder, "wine");
    }
    return {};
}

Outcome startWindowsProgram(const Found& f, const std::string& runFolder, const QString& shown)
{
    const std::string name = displayBasename(f.path);
    const WindowsHeader header = windowsHeaderOf(f.path);
    // A Wine that cannot run the program is not started at all: its first
    // start would make the user's Wine folder without the missing half.
    std::optional<Outcome> refused;
    if (executable(f.path)) {
        const std::string interpreter = kernelWindowsInterpreter();
        if (!interpreter.empty()) {
            refused = wineCannotRun(interpreter, header, shown);
            if (!refused) {
                const int err = startAnnounced({f.path}, runFolder, name);
                if (err == 0)
                    return {};
                if (codeForExec(err) == SE_ERR_OOM)
                    return failure(SE_ERR_OOM);
                if (err == ENOENT || err == EACCES || err == ENOEXEC)
                    refused = wineFailed(interpreter, err, shown);
            }
        }
    }
    // Without the desktop plugin, no association is known: Wine is next.
    if (TDesktop* desktop = desktopPlugin()) {
        const std::optional<TLaunchScreen> screen = launchScreen();
        const TDesktopLaunch launch = desktop->openWindowsProgram(f.path, name, announcedOn(screen));
        if (launch.result != TDesktopLaunch::NoApplication)
            return launchOutcome(launch, shown);
    }
    const std::string wine = findWine();
    if (!wine.empty()) {
        if (std::optional<Outcome> cannot = wineCannotRun(wine, header, shown))
            return *cannot;
        const int err = startAnnounced({wine, f.path}, runFolder, name);
        if (err == 0)
            return {};
        return codeForExec(err) == SE_ERR_OOM ? failure(SE_ERR_OOM) : wineFailed(wine, err, shown);
    }
    if (refused)
        return *refused;
    return failure(SE_ERR_NOASSOC,
                   QStringLiteral("无法运行“%1”：这是 Windows 程序，要在本系统上运行它，需要先安装 Wine"
                                  "（Debian 软件包“wine”）。")
                       .arg(shown));
}

// The request

Outcome openFound(const Found& f, const std::string& runFolder, const QString& name)
{
    // A name that claims a document type opens as that document, whatever
    // the file begins with and whether or not it may be read.
    if (!S_ISREG(f.st.st_mode) || nameClaimsDocument(f.path))
        return openPath(f.path, name);
    const Head head = readHead(f.path);
    if (head.windowsProgram())
        return startWindowsProgram(f, runFolder, name);

    const bool canRun = executable(f.path);
    // A file that cannot be read is judged by its permission alone.
    const bool program = head.read ? head.elf() || head.script() : canRun;
    if (!program)
        return openPath(f.path, name);
    if (!canRun)
        return noExecutePermission(name);

    // Only a program the kernel runs itself can run unread: a script's
    // interpreter would have to read it.
    const int err = startAnnounced({f.path}, runFolder, displayBasename(f.path), !head.read);
    if (err == 0)
        return {};
    if (err == kInterpreterCannotRead)
        return failure(SE_ERR_ACCESSDENIED,
                       QStringLiteral("无法运行“%1”：拒绝访问。它要由另一个程序（例如脚本的解释程序）读取后运行，"
                                      "而你没有读取它的权限。")
                           .arg(name));
    if (err == ENOEXEC && !head.read)
        return openPath(f.path, name);
    return execFailure(err, head, name);
}

// "C:\windows\notepad.exe", "d:/setup.exe", "C:": a drive letter, not a URL
// scheme.
bool isDrivePath(const std::string& name)
{
    return name.size() >= 2 && g_ascii_isalpha(name[0]) && name[1] == ':';
}

// A file: URL names a file of this computer only.
bool isLocalHost(const char* host)
{
    return !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0
        || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

// Where a name that was not found was looked for, so that a launcher
// started in another folder than meant explains itself.
QString whereLooked(const std::string& name, const std::string& cwd, const std::string& base, bool pathSearch)
{
    const QString here = QFile::decodeName(cwd.c_str());
    if (!name.empty() && name[0] == '/')
        return QStringLiteral("它是完整路径，没有在别处查找。");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        if (base.empty())
            return QStringLiteral("启动器的当前文件夹已经不存在，无法查找相对路径。");
        return QStringLiteral("已在文件夹“%1”下查找过。").arg(QFile::decodeName(base.c_str()));
    }
    if (cwd.empty())
        return QStringLiteral("启动器的当前文件夹已经不存在。");
    if (!pathSearch)
        return QStringLiteral("已在当前文件夹“%1”中查找过。").arg(here);
    if (!getenv("PATH"))
        return QStringLiteral("已在当前文件夹“%1”中查找过（没有设置 PATH）。").arg(here);
    return QStringLiteral("已在当前文件夹“%1”和 PATH 列出的文件夹中查找过。").arg(here);
}

Outcome carryOut(const char* verb, const std::string& name, const char* directory, const QString& shown)
{
    if (verb && *verb && g_ascii_strcasecmp(verb, "open") != 0)
        return failure(SE_ERR_NOASSOC);

    // Empty when the current folder has gone: relative names then fail.
    const std::string cwd = currentFolder();

    std::string base = cwd;
    std::string runFolder;
    if (directory && *directory) {
        base = directory[0] == '/' || !cwd.empty() ? joinPath(cwd, directory) : std::string();
        struct stat st {};
        const bool there = !base.empty() && stat(base.c_str(), &st) == 0;
        if (!there || !S_ISDIR(st.st_mode)) {
            const int e = there ? ENOTDIR : base.empty() ? ENOENT : errno;
            const QString folder = QFile::decodeName(directory);
            if (e == EACCES)
                return failure(SE_ERR_ACCESSDENIED,
                               QStringLiteral("无法打开“%1”：拒绝访问文件夹“%2”。").arg(shown, folder));
            return failure(ERROR_PATH_NOT_FOUND,
                           QStringLiteral("无法打开“%1”：找不到文件夹“%2”。请确定路径是否正确，然后再试一次。")
                               .arg(shown, folder));
        }
        runFolder = base;
    }

    const bool drive = isDrivePath(name);
    const bool urlShaped = !drive && isUrlShaped(name);
    // A name holding a backslash is a path where it came from: it is never
    // looked for on PATH, where anyone who can write to a PATH folder could
    // plant a program of that name.
    const bool backslash = name.find('\\') != std::string::npos;
    const bool pathSearch = !urlShaped && !backslash;
    Found f = lookUp(name, cwd, base, pathSearch);
    if (f.err != 0 && backslash) {
        std::string slashed = name;
        for (char& c : slashed)
            if (c == '\\')
                c = '/';
        Found g = lookUp(slashed, cwd, base, pathSearch);
        if (g.err == 0 || notThere(f.err))
            f = g;
    }
    if (f.err != 0 && drive && notThere(f.err))
        return failure(ERROR_PATH_NOT_FOUND,
                       QStringLiteral("找不到“%1”：这是 Windows 的路径（驱动器“%2:”），本系统上没有这个位置。"
                                      "请使用本系统的路径，例如相对于当前文件夹的路径。")
                           .arg(shown, QChar::fromLatin1(name[0]).toUpper()));
    if (f.err != 0 && urlShaped) {
        // Not a file by that name: a URL. "file:" URLs name local files.
        if (g_ascii_strncasecmp(name.c_str(), "file:", 5) != 0)
            return openUrl(name, shown);
        gchar* host = nullptr;
        gchar* local = g_filename_from_uri(name.c_str(), &host, nullptr);
        const bool here = isLocalHost(host);
        g_free(host);
        if (!local || !here) {
            g_free(local);
            if (!here)
                return failure(ERROR_FILE_NOT_FOUND,
                               QStringLiteral("找不到文件“%1”：它在另一台计算机上，这里只能打开本机的文件。").arg(shown));
            return failure(ERROR_FILE_NOT_FOUND);
        }
        f = statPath(local);
        g_free(local);
    }
    if (f.err != 0) {
        const HINSTANCE code = codeForLookup(f);
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return failure(code);
        return failure(code, reasonText(code, shown) + QLatin1Char('\n') + whereLooked(name, cwd, base, pathSearch));
    }
    return openFound(f, runFolder, shown);
}

} // namespace

void shellReportFailure(HWND owner, HINSTANCE code, const String& name)
{
    MessageBox(owner, reasonText(code, name), name, MB_OK | MB_ICONERROR);
}

void setShellHook(TShellHook hook)
{
    shellHook() = std::move(hook);
}

HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show)
{
    coCheckApartment("ShellExecuteA");
    const QString shown = file ? QFile::decodeName(file) : QString();

    if (shellHook()) {
        const TShellRequest request {owner,
                                     verb ? QString::fromLocal8Bit(verb) : QString(),
                                     shown,
                                     parameters && *parameters,
                                     directory && *directory,
                                     show};
        if (!shellHook()(request))
            return kSuccess;
    }

    if (!file || !*file)
        return ERROR_FILE_NOT_FOUND;

    Outcome out;
    try {
        out = carryOut(verb, std::string(file), directory, shown);
    } catch (const std::bad_alloc&) {
        out = failure(SE_ERR_OOM);
    }
    if (out.code > 32)
        return out.code;

    try {
        const QString text = out.text.isEmpty() ? reasonText(out.code, shown) : out.text;
        MessageBox(owner, text, shown, MB_OK | MB_ICONERROR);
    } catch (const std::bad_alloc&) {
    }
    return out.code;
}

void ShellOpen(HWND owner, const String& file)
{
    const QByteArray name = QFile::encodeName(file);
    // A typed or pasted NUL would end the name early and open another file;
    // no file's name holds one.
    if (name.contains('\0')) {
        shellReportFailure(owner, ERROR_FILE_NOT_FOUND, file);
        return;
    }
    ShellExecuteA(owner, "open", name.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}
