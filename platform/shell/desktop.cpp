#include "platform/shell/desktop.h"

#include "platform/localetext.h"
#include "platform/shell/desktopplugin.h"
#include "platform/shell/spawn.h"
#include "platform/shell/startupnotify.h"
#include "platform/shell/winheader.h"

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
                       .arg(name, fromLocale(plugin.path.c_str()), fromLocale(plugin.problem)));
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
                                      "kchmviewer（Debian 软件包“kchmviewer”），然后再试。另一个查看程序 xchm"
                                      "（Debian 软件包“xchm”）可能把帮助的页面显示为 HTML 源代码，中文也会成为乱码。")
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

// The first bytes of an ELF file: its class, byte order and machine.
bool elfOf(const char* path, unsigned char elfClass, uint16_t machine)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char head[EI_NIDENT + 4]; // e_ident, e_type, e_machine
    const bool whole = pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    close(fd);
    return whole && memcmp(head, ELFMAG, SELFMAG) == 0 && head[EI_CLASS] == elfClass
        && head[EI_DATA] == ELFDATA2LSB && (head[EI_NIDENT + 2] | head[EI_NIDENT + 3] << 8) == machine;
}

// One half of Debian's Wine: its loader and the ntdll it loads, both ELF
// files of the half's machine (an empty, cut or foreign file is no half).
struct WineHalf {
    const char* loader;
    const char* ntdll;
    unsigned char elfClass;
    uint16_t machine;

    bool installed() const
    {
        return executable(loader) && elfOf(loader, elfClass, machine) && elfOf(ntdll, elfClass, machine);
    }
};
constexpr WineHalf kWine32 {"/usr/lib/wine/wine", "/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so", ELFCLASS32,
                            EM_386};
constexpr WineHalf kWine64 {"/usr/lib/wine/wine64", "/usr/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so",
                            ELFCLASS64, EM_X86_64};

// Debian's wine, a chain of links to its script, which picks the 32-bit
// loader, else the 64-bit one. Any other Wine is trusted to know.
bool debianWine(const std::string& wine)
{
    char* resolved = realpath(wine.c_str(), nullptr);
    const Head head = readHead(resolved ? resolved : wine);
    free(resolved);
    return head.script() && head.bytes.find(kWine32.loader) != std::string::npos;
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
                                  "为你建立的文件夹（~/.wine）会缺少 32 位部分，以后也无法使用。如果已经这样建立了，"
                                  "请在安装之后把它移开（Wine 在下次启动时会重新建立它）：\n\nmv ~/.wine ~/.wine.broken")
                       .arg(name, what));
}

// Why the Wine at `wine` cannot run a program of the kind given, or nothing.
// A 64-bit program needs the 64-bit half; 32-bit, 16-bit and DOS programs
// need the 32-bit half.
std::optional<Outcome> wineCannotRun(const std::string& wine, const WindowsHeader& h, const QString& name)
{
    if (h.kind == WindowsProgramKind::Bad || h.kind == WindowsProgramKind::OtherMachine)
        return failure(ERROR_BAD_FORMAT);
    const WineHalf& half = h.kind == WindowsProgramKind::Win64 ? kWine64 : kWine32;
    if (!debianWine(wine) || half.installed())
        return std::nullopt;
    return missingWineHalf(name, h.kind);
}

// Wine itself did not start: its fault, named by its path, not the program's.
Outcome wineFailed(const std::string& wine, int err, const QString& name)
{
    const QString winePath = fromLocale(wine.c_str());
    const Outcome why = execFailure(err, readHead(wine), winePath);
    const QString detail = why.text.isEmpty() ? reasonText(why.code, winePath) : why.text;
    return failure(ERROR_BAD_FORMAT, QStringLiteral("无法运行“%1”：它要由 Wine 运行，而 Wine（“%2”）无法启动。\n%3")
                                         .arg(name, winePath, detail));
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

int startAnnounced(const std::vector<std::string>& args, const std::string& name)
{
    std::unique_ptr<TLaunchFeedback> feedback;
    if (const std::optional<TLaunchScreen> screen = launchScreen()) {
        if (TDesktop* desktop = desktopPlugin())
            feedback = desktop->announce(*screen, name, displayBasename(args[0]));
    }
    const int err = startProgram(args, startEnvironment(feedback ? feedback->id() : std::string()));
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
                           .arg(name, fromLocale(head.interpreter().c_str())));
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

Outcome startWindowsProgram(const Found& f, const QString& shown)
{
    const std::string name = displayBasename(f.path);
    // Without the desktop plugin, no association is known: Wine is next.
    if (TDesktop* desktop = desktopPlugin()) {
        const std::optional<TLaunchScreen> screen = launchScreen();
        const TDesktopLaunch launch = desktop->openWindowsProgram(f.path, name, announcedOn(screen));
        if (launch.result != TDesktopLaunch::NoApplication)
            return launchOutcome(launch, shown);
    }
    const std::string wine = findProgramOnPath("wine");
    if (wine.empty())
        return failure(SE_ERR_NOASSOC,
                       QStringLiteral("无法运行“%1”：这是 Windows 程序，要在本系统上运行它，需要先安装 Wine"
                                      "（Debian 软件包“wine”）。")
                           .arg(shown));
    // A Wine that cannot run the program is not started at all: its first
    // start would make the user's Wine folder without the missing half.
    if (std::optional<Outcome> cannot = wineCannotRun(wine, windowsHeaderOf(f.path), shown))
        return *cannot;
    // Through Wine's own start, which shows the window normally: Wine gives
    // a 32-bit program no show command, and its C runtime then takes
    // SW_SHOWDEFAULT. Named by its Windows path, or a start.exe in the
    // current folder would run instead; "/d ." keeps the program in the
    // folder it is started in, not its own.
    const int err = startAnnounced({wine, "C:\\windows\\system32\\start.exe", "/d", ".", "/unix", f.path}, name);
    return err == 0 ? Outcome {} : wineFailed(wine, err, shown);
}
