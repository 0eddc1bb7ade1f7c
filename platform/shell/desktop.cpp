#include <glib.h>

#include "platform/shell/desktop.h"

#include "platform/shell/desktopplugin.h"
#include "platform/shell/spawn.h"
#include "platform/shell/startupnotify.h"
#include "platform/shell/winheader.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Where the desktop plugin was looked for, and what came of loading it.
struct Loaded {
    TDesktop* desktop = nullptr;
    std::string path;
    std::string problem; // why it could not be loaded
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

// Why the open file `fd` is no plugin to load, or nothing: dlopen maps
// whatever it is given, and a file cut short maps pages past its end, whose
// first touch kills the launcher with SIGBUS.
const char* damage(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return "not a regular file";
    ElfW(Ehdr) header {};
    if (pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header)
        || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kElfClass
        || header.e_phentsize != sizeof(ElfW(Phdr)))
        return "not a shared library of this machine";
    const auto size = uint64_t(st.st_size);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment {};
        if (pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) != ssize_t(sizeof segment)
            || (segment.p_type == PT_LOAD
                && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)))
            return "cut short: a part to be loaded lies past the end of the file";
    }
    return nullptr;
}

Loaded load()
{
    Loaded l;
    l.path = executableFolder() + "/" + kDesktopPluginFile;
    // Without blocking: a FIFO of that name must not hold the request. The
    // file checked is the file loaded, through its descriptor.
    const int fd = open(l.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        l.problem = strerror(errno);
        return l;
    }
    if (const char* why = damage(fd)) {
        l.problem = why;
        close(fd);
        return l;
    }
    // Never closed: GIO's types cannot be unloaded.
    void* module = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    close(fd);
    if (!module) {
        l.problem = dlerror();
        return l;
    }
    using Factory = TDesktop* (*)(int);
    const auto factory = reinterpret_cast<Factory>(dlsym(module, kDesktopEntryPoint));
    if (!factory) {
        l.problem = dlerror();
        return l;
    }
    l.desktop = factory(kDesktopInterfaceVersion);
    if (!l.desktop)
        l.problem = "the plugin is of another version than the launcher";
    return l;
}

const Loaded& loaded()
{
    static const Loaded l = load();
    return l;
}

// The desktop plugin, loaded at the first call; null when it is missing or
// could not be loaded.
TDesktop* desktopPlugin()
{
    return loaded().desktop;
}

HINSTANCE codeForExec(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return SE_ERR_OOM;
    default:
        return ERROR_BAD_FORMAT;
    }
}

// The desktop plugin is missing or broken: nothing can be handed to the
// desktop, and only a new installation brings the plugin back.
Outcome withoutDesktop(const QString& name)
{
    const Loaded& plugin = loaded();
    return failure(SE_ERR_DLLNOTFOUND,
                   QStringLiteral("无法打开“%1”：启动器的组件“%2”缺失或无法载入，没有它就不能把文档、文件夹和网址"
                                  "交给桌面的应用程序打开。请重新安装软件包“quenvar”（apt-get install --reinstall "
                                  "quenvar），然后再试。\n（%3）")
                       .arg(name, QFile::decodeName(plugin.path.c_str()), QString::fromLocal8Bit(plugin.problem.c_str())));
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

WindowsHeader windowsHeaderOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    const WindowsHeader h = readWindowsHeader(fd);
    close(fd);
    return h;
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

} // namespace

Outcome failure(HINSTANCE code, QString text)
{
    return {code, std::move(text)};
}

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

int startAnnounced(const std::vector<std::string>& args, const std::string& folder, const std::string& name)
{
    std::unique_ptr<TLaunchFeedback> feedback;
    if (const std::optional<TLaunchScreen> screen = launchScreen()) {
        if (TDesktop* desktop = desktopPlugin())
            feedback = desktop->announce(*screen, name, displayBasename(args[0]));
    }
    const int err = startProgram(args, folder, startEnvironment(feedback ? feedback->id() : std::string()));
    if (err != 0 && feedback)
        feedback->failed();
    return err;
}

Outcome execFailure(int err, const Head& head, const QString& name)
{
    // The file is there: what the kernel did not find is its interpreter.
    if (err == ENOENT && head.script())
        return failure(ERROR_FILE_NOT_FOUND,
                       QStringLiteral("无法运行脚本“%1”：找不到它的第一行（#!）指定的解释程序“%2”。"
                                      "请安装这个解释程序，或者改正脚本的第一行。")
                           .arg(name, QFile::decodeName(head.interpreter().c_str())));
    return failure(codeForExec(err));
}

Outcome noExecutePermission(const QString& name)
{
    return failure(SE_ERR_ACCESSDENIED,
                   QStringLiteral("无法运行“%1”：拒绝访问。这个程序没有执行权限（文件的可执行位没有设置）。")
                       .arg(name));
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
