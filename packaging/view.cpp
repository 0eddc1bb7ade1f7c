// The package's way in: starts the launcher beside this program in the
// user's own view of the suite folder (the current folder), where the
// course's programs can save. The view shows the suite's files as they are;
// every file a program creates or changes goes, copy-on-write, into the
// user's store ($XDG_DATA_HOME/quenvar/files), and nothing under the suite
// folder changes. fuse-overlayfs serves the view, mounted on the store's
// view/ through the setuid fusermount3, so no user namespace and no root is
// needed.
//
// This process stays as the reaper of everything the launcher starts, and
// unmounts the view once the last of it has ended (while another start's
// programs still use the view, fusermount3 finds it busy and leaves it to
// that start). Two locks in the store: "lock" is held while a start decides
// between joining the view and mounting it, or an end unmounts it;
// "view.lock" is handed to the fuse-overlayfs daemon and held by it until it
// has ended, so that no two daemons ever serve one store.
//
// Where the user may write the suite folder, the launcher starts there as it
// always did; where the view cannot be made, it starts there too, after one
// line on standard error, in the locale's language and encoding, saying why.

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr long fuseSuperMagic = 0x65735546;

// Why the view could not be made, in English and in Chinese: printf formats
// of one %s, the detail (a path, or the system's own words).
struct Reason {
    const char* english;
    const char* chinese;
    std::string detail;
};

bool chineseLocale()
{
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    return messages && std::strncmp(messages, "zh", 2) == 0;
}

// A text of ours, written in UTF-8, in the locale's encoding.
std::string inLocale(const char* utf8)
{
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0)
        return utf8;
    iconv_t cd = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    std::string out(std::strlen(utf8) * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8);
    size_t inLeft = std::strlen(utf8);
    char* to = out.data();
    size_t outLeft = out.size();
    const bool whole = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return whole ? out : std::string(utf8);
}

std::string formatted(const std::string& format, const std::string& detail)
{
    const int length = std::snprintf(nullptr, 0, format.c_str(), detail.c_str());
    std::string out(length > 0 ? length + 1 : 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), detail.c_str());
    out.resize(out.size() - 1);
    return out;
}

void sayWhy(const Reason& reason, const std::string& suite)
{
    const bool chinese = chineseLocale();
    const std::string why = formatted(inLocale(chinese ? reason.chinese : reason.english), reason.detail);
    const std::string line = formatted(
        inLocale(chinese ? "quenvar：在套件文件夹 %s 中启动，课程的程序无法在其中保存文件："
                         : "quenvar: starting in the suite folder %s, where the course's programs cannot save: "),
        suite);
    std::fprintf(stderr, "%s%s\n", line.c_str(), why.c_str());
}

Reason systemError(const char* english, const char* chinese, const std::string& path, int error)
{
    return {english, chinese, path + (chineseLocale() ? inLocale("：") : std::string(": ")) + std::strerror(error)};
}

void startLauncher(const std::string& launcher)
{
    execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "quenvar: %s: %s\n", launcher.c_str(), std::strerror(errno));
    _exit(127);
}

// The folder and those above it that are missing, made as XDG asks (0700).
bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool isView(int fd)
{
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == fuseSuperMagic;
}

void restoreSignals()
{
    for (int signal : {SIGHUP, SIGINT, SIGQUIT})
        std::signal(signal, SIG_DFL);
}

// Runs a program with the descriptors given as 3, 4, ... and its standard
// error into a pipe; returns its exit status and the last line it wrote.
int run(const char* const argv[], std::initializer_list<int> fds, std::string& lastLine)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        restoreSignals();
        // Moved out of the way first: a descriptor may already be one of
        // the numbers another goes to.
        int moved[8];
        int count = 0;
        for (int fd : fds)
            moved[count++] = fcntl(fd, F_DUPFD_CLOEXEC, 20);
        const int errorOut = fcntl(err[1], F_DUPFD_CLOEXEC, 20);
        for (int i = 0; i < count; ++i)
            dup2(moved[i], 3 + i);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errorOut, 2);
        // The daemon outlives this start: it must not hold a pipe of whoever
        // started it.
        closefrom(3 + count);
        execvp(argv[0], const_cast<char* const*>(argv));
        std::fprintf(stderr, "%s\n", std::strerror(errno));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(err[0]);
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    lastLine = text.substr(text.rfind('\n') + 1);
    return pid > 0 ? status : -1;
}

struct Store {
    std::string folder;
    int lock = -1;
};

// Mounts the view on the store's view/ unless it is mounted already, and
// returns it open, with the store's lock held; or fills in why not.
int openView(const std::string& suite, Store& store, Reason& why)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (dataHome && dataHome[0] == '/')
        base = dataHome;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else {
        why = {"no home folder for the store: %s is not set", "没有存放文件的主文件夹：未设置 %s", "HOME"};
        return -1;
    }
    store.folder = base + "/quenvar";
    const std::string files = store.folder + "/files", work = store.folder + "/work", view = store.folder + "/view";
    for (const std::string& folder : {files, work, view}) {
        if (!makeFolders(folder)) {
            why = systemError("cannot make the folder %s", "无法建立文件夹 %s", folder, errno);
            return -1;
        }
    }
    const std::string lockPath = store.folder + "/lock";
    store.lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (store.lock < 0 || flock(store.lock, LOCK_EX) != 0) {
        why = systemError("cannot lock %s", "无法锁定 %s", lockPath, errno);
        return -1;
    }
    int viewFd = open(view.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (viewFd >= 0 && isView(viewFd))
        return viewFd;
    std::string said;
    if (viewFd < 0 && errno == ENOTCONN) {
        // A view whose daemon was killed, as a logout that ends every process
        // of the user's does: unmounted here, and mounted anew below.
        const char* const unmount[] = {"fusermount3", "-u", "-q", view.c_str(), nullptr};
        run(unmount, {}, said);
    }
    if (viewFd >= 0)
        close(viewFd);

    const std::string daemonLockPath = store.folder + "/view.lock";
    const int daemonLock = open(daemonLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (daemonLock < 0) {
        why = systemError("cannot lock %s", "无法锁定 %s", daemonLockPath, errno);
        return -1;
    }
    if (flock(daemonLock, LOCK_EX | LOCK_NB) != 0) {
        close(daemonLock);
        why = {"the store %s is in use by a view of another session (on another computer?)",
               "存放文件的文件夹 %s 正被另一个会话的视图使用（在另一台计算机上？）", store.folder};
        return -1;
    }
    // The folders go by descriptor, so that no character of their paths
    // can change the options fuse-overlayfs parses.
    const int lower = open(suite.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int upper = open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int workFd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string options = "lowerdir=/proc/self/fd/3,upperdir=/proc/self/fd/4,workdir=/proc/self/fd/5,squash_to_uid="
        + std::to_string(getuid()) + ",squash_to_gid=" + std::to_string(getgid());
    const char* const argv[] = {"fuse-overlayfs", "-o", options.c_str(), view.c_str(), nullptr};
    const int status = lower < 0 || upper < 0 || workFd < 0 ? -1 : run(argv, {lower, upper, workFd, daemonLock}, said);
    for (int fd : {lower, upper, workFd, daemonLock})
        if (fd >= 0)
            close(fd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        why = {"cannot run fuse-overlayfs: %s", "无法运行 fuse-overlayfs：%s", said};
        return -1;
    }
    if (status != 0) {
        why = {"fuse-overlayfs could not mount the view: %s", "fuse-overlayfs 无法挂载视图：%s", said};
        return -1;
    }
    viewFd = open(view.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (viewFd < 0 || !isView(viewFd)) {
        why = {"fuse-overlayfs mounted no view on %s", "fuse-overlayfs 未在 %s 上挂载视图", view};
        return -1;
    }
    return viewFd;
}

// Once every program of this start has ended: the view is unmounted unless
// another start's programs still use it, and the daemon's end awaited.
void closeView(const Store& store)
{
    flock(store.lock, LOCK_EX);
    const std::string view = store.folder + "/view";
    const char* const argv[] = {"fusermount3", "-u", "-q", view.c_str(), nullptr};
    std::string said;
    if (run(argv, {}, said) == 0) {
        const int daemonLock = open((store.folder + "/view.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (daemonLock >= 0) {
            flock(daemonLock, LOCK_EX);
            close(daemonLock);
        }
    }
    flock(store.lock, LOCK_UN);
}

} // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("quenvar: /proc/self/exe");
        return 127;
    }
    std::string launcher(self, length);
    launcher = launcher.substr(0, launcher.rfind('/') + 1) + "quenvar";
    if (access(".", W_OK) == 0)
        startLauncher(launcher);

    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        startLauncher(launcher);
    const std::string suite = cwd;
    Store store;
    Reason why;
    const int view = openView(suite, store, why);
    if (view < 0) {
        sayWhy(why, suite);
        startLauncher(launcher);
    }

    // A terminal's Ctrl+C or hang-up ends the launcher, not the reaper that
    // unmounts the view after it.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT})
        std::signal(signal, SIG_IGN);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t child = fork();
    if (child < 0)
        std::perror("quenvar: fork");
    if (child == 0) {
        restoreSignals();
        if (fchdir(view) != 0) {
            std::perror("quenvar: the view");
            _exit(127);
        }
        startLauncher(launcher);
    }
    // The child's descriptor keeps the view busy until it is in it.
    close(view);
    flock(store.lock, LOCK_UN);

    int code = 127;
    for (;;) {
        int status;
        const pid_t ended = wait(&status);
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended < 0)
            break;
        if (ended == child)
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    closeView(store);
    return code;
}
