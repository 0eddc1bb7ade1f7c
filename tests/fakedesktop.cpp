/*
 * Runs one test binary in two roles. In the test's process, setUpDesktop() builds a temporary
 * desktop whose handlers are this same binary, then exports the marker's path, so that programs
 * started later inherit it. In such a started process, runAsFake() finds that variable, and
 * probeMain() writes down what the process was given and exits. The test side reads the record
 * back with readProbe() and verifyStarted(). The other functions make files of awkward kinds, take
 * away and give back permissions, and list leftover children; they share the three global paths,
 * which must be set first.
 */
#include "tests/fakedesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Stays empty until setUpDesktop() has made the folder, which tearDownDesktop() relies on.
QString g_desktop;
QString g_marker;
QString g_selfPath;

namespace {

// The lines of /proc/self/status that give the blocked and the ignored
// signals, as "SigBlk:\t... SigIgn:\t...".
std::string signalState()
{
    std::string out;
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0) {
                // The line end becomes a space, so the two lines join into one string that ends in
                // a space; verifyStarted() compares with that space included.
                line[strcspn(line, "\n")] = ' ';
                out += line;
            }
        }
        fclose(f);
    }
    return out;
}

// The record is a row of fields, each ended by a NUL, since a path or an argument can hold any
// other byte. Six fixed fields come first, then one for each argument; readProbe() takes them off
// in this same order, so a new field has to be added in both places.
int probeMain(const char* marker, int argc, char** argv)
{
    std::string rec = std::to_string(long(getsid(0)));
    rec += '\0';
    rec += std::to_string(long(geteuid()));
    rec += '\0';
    rec += signalState();
    rec += '\0';
    char cwd[4096];
    rec += getcwd(cwd, sizeof cwd) ? cwd : "?";
    rec += '\0';
    std::vector<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            // Skips "." and ".." and the descriptor that reads this very folder. The marker and
            // the log are opened later, so they do not show up in the list either.
            if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d))
                fds.push_back(atoi(e->d_name));
        }
        closedir(d);
    }
    // readdir() promises no order; sorted as numbers, the list is the same for the same
    // descriptors, with 10 after 2.
    std::sort(fds.begin(), fds.end());
    std::string fdList;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (i)
            fdList.push_back(' ');
        fdList.append(std::to_string(fds[i]));
    }
    rec += fdList;
    rec += '\0';
    const char* startupId = getenv("DESKTOP_STARTUP_ID");
    // The first character tells a variable that is set but empty ("=") from one that is not set
    // ("-").
    rec += startupId ? std::string("=") + startupId : std::string("-");
    rec += '\0';
    for (int i = 0; i < argc; ++i) {
        rec += argv[i];
        rec += '\0';
    }
    // Written under a name of its own and then renamed over the marker, so a reader finds either
    // the former record or the whole new one. The process ID keeps fakes that run at the same time
    // out of each other's files.
    const std::string tmp = std::string(marker) + ".tmp." + std::to_string(long(getpid()));
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f)
        return 1;
    fwrite(rec.data(), 1, rec.size(), f);
    fclose(f);
    if (rename(tmp.c_str(), marker) != 0)
        return 1;
    // Last, so that a line in the log means this fake has written all it
    // will; one short append per start, as many fakes may run at once.
    const std::string logLine = fdList + "\n";
    const int log = open((std::string(marker) + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0 || write(log, logLine.data(), logLine.size()) != ssize_t(logLine.size()))
        return 1;
    close(log);
    return 0;
}

} // namespace

bool withoutWindowsAssociation()
{
    return qEnvironmentVariableIsSet(kNoWindowsAssociationVar);
}

bool runAsFake(int argc, char** argv, int* rc)
{
    // Not set in the test's own process until the end of setUpDesktop(), so main() must ask before
    // that call. Without the variable `rc` is left as it was.
    const char* marker = getenv(kMarkerVar);
    if (!marker)
        return false;
    *rc = probeMain(marker, argc, argv);
    return true;
}

bool kernelRunsWindowsPrograms()
{
    return qEnvironmentVariableIsSet(kKernelRunsWindowsProgramsVar);
}

// A missing or short record gives a default Probe, with sid 0, euid -1 and no arguments, rather
// than an error; the caller's comparisons then fail.
Probe readProbe(const QString& marker)
{
    QFile f(marker);
    Probe p;
    if (!f.open(QIODevice::ReadOnly))
        return p;
    QList<QByteArray> parts = f.readAll().split('\0');
    // Six fixed fields and the empty piece after the last NUL make seven, the least a whole record
    // can have. With one argument there are eight pieces, and one is left for argv.
    if (parts.size() < 7)
        return p;
    parts.removeLast(); // after the last NUL
    p.sid = parts.takeFirst().toLong();
    p.euid = parts.takeFirst().toLong();
    p.sigState = parts.takeFirst();
    p.cwd = parts.takeFirst();
    p.fds = parts.takeFirst();
    const QByteArray startupId = parts.takeFirst();
    // "=abc" gives "abc"; "-" leaves the field null.
    if (startupId.startsWith('='))
        p.startupId = startupId.mid(1);
    p.argv = parts;
    return p;
}

void verifyStarted(const QList<QByteArray>& argv, const QString& folder)
{
    // Reads at once and does not wait, so the caller first waits for the start's line in the log,
    // which is written after the marker is in place. A failed check returns from this function
    // only; the calling test runs on.
    const Probe p = readProbe(g_marker);
    QCOMPARE(p.argv, argv);
    // getcwd() gives a path without symbolic links, so the expected folder has to be resolved as
    // well.
    QCOMPARE(p.cwd, QFile::encodeName(QFileInfo(folder).canonicalFilePath()));
    QCOMPARE(p.fds, QByteArray("0 1 2"));
    QVERIFY(p.sid > 0);
    QVERIFY(p.sid != long(getsid(0)));
    QCOMPARE(p.startupId, QByteArray());
    // Nothing blocked, nothing ignored: the launcher's own signal state
    // (whatever it blocks or ignores) is not the program's.
    QCOMPARE(p.sigState, QByteArray("SigBlk:\t0000000000000000 SigIgn:\t0000000000000000 "));
    QCOMPARE(ourChildren(), QStringList());
}

// The text is unescaped twice, first as a key file's string and then as a quoted argument. For
// example a$b is written as "a\\$b", which the key file turns into "a\$b" and the quoting into
// a$b.
QByteArray execQuote(const QString& arg)
{
    QByteArray out = "\"";
    for (char c : QFile::encodeName(arg)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\"; // one backslash, itself escaped for the key file
        out += c;
    }
    return out + "\"";
}

bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions perms)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    // No permissions given means that the file keeps the mode it was created with.
    return perms == QFile::Permissions() || f.setPermissions(perms);
}

bool setUpDesktop(const char* argv0, const char* name)
{
    QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + '/' + name + "-desktop-XXXXXX";
    // mkdtemp() writes the six characters it chose over the X's, so tmpl holds the real folder
    // name from here on.
    if (!mkdtemp(tmpl.data()))
        return false;
    g_desktop = QString::fromLocal8Bit(tmpl);
    g_marker = g_desktop + "/marker";
    g_selfPath = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    char self[4096];
    // Preferred over argv[0], which may be a bare name found through PATH. readlink() adds no NUL,
    // hence the length passed on below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        g_selfPath = QString::fromLocal8Bit(self, n);

    const QString config = g_desktop + "/config";
    const QString data = g_desktop + "/data";
    const QString sysData = g_desktop + "/sysdata";
    const QString sysConfig = g_desktop + "/sysconfig";
    const QString modules = g_desktop + "/gio-modules";
    // sysConfig and modules stay empty: the variables set below point there, so that no
    // system-wide settings or GIO modules are picked up.
    for (const QString& d : {config, data + "/applications", sysData, sysConfig, modules})
        QDir().mkpath(d);
    // The system's MIME database, but none of the system's applications.
    if (symlink("/usr/share/mime", QFile::encodeName(sysData + "/mime").constData()) != 0)
        return false;

    // The names on the right are those of the desktop files written below into data/applications;
    // rename them together.
    QByteArray mimeapps = "[Default Applications]\n"
                          "text/plain=fake-handler.desktop\n"
                          "inode/directory=fake-handler.desktop\n"
                          "x-scheme-handler/https=fake-url-handler.desktop\n"
                          "x-scheme-handler/mailto=fake-url-handler.desktop\n";
    // The leaner desktop has no viewer for compiled help either.
    if (!withoutWindowsAssociation())
        mimeapps += "application/x-ms-dos-executable=fake-handler.desktop\n"
                    "application/vnd.ms-htmlhelp=fake-handler.desktop\n";
    const QByteArray self8 = execQuote(g_selfPath);
    // The word after the program tells the two handlers apart in the recorded arguments: opening a
    // text file gives this binary, "file" and the path, while the other handler gets "url" and the
    // address.
    const QByteArray fileHandler = "[Desktop Entry]\nType=Application\nName=Fake Handler\n"
                                   "Exec=" + self8 + " file %f\n";
    const QByteArray urlHandler = "[Desktop Entry]\nType=Application\nName=Fake URL Handler\n"
                                  "Exec=" + self8 + " url %u\n";
    if (!writeFile(config + "/mimeapps.list", mimeapps)
        || !writeFile(data + "/applications/fake-handler.desktop", fileHandler)
        || !writeFile(data + "/applications/fake-url-handler.desktop", urlHandler))
        return false;

    // GLib works out its XDG folders once and keeps them, so these have to be set before its first
    // use.
    auto set = [](const char* var, const QString& value) { qputenv(var, QFile::encodeName(value)); };
    set("XDG_CONFIG_HOME", config);
    set("XDG_DATA_HOME", data);
    set("XDG_CONFIG_DIRS", sysConfig);
    set("XDG_DATA_DIRS", sysData);
    set("GIO_MODULE_DIR", modules);
    qputenv("GIO_USE_VFS", "local");
    // No session bus: nothing reaches the tester's desktop session.
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + g_desktop + "/no-bus");
    // A desktop named here would have its own mimeapps list looked up before the plain one written
    // above.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // From here on, children of this process are fake programs and handlers.
    set(kMarkerVar, g_marker);
    return true;
}

void tearDownDesktop()
{
    // An empty path means the current folder to QDir, so without this check a set-up that made
    // nothing would have the current folder deleted.
    if (!g_desktop.isEmpty())
        QDir(g_desktop).removeRecursively();
}

// Goes through the processes in /proc and keeps those whose parent is this one. An ended child
// that was not waited for is still listed there, with the state Z.
QStringList ourChildren()
{
    QStringList out;
    const long me = long(getpid());
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        it.fileName().toLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        // A process may end between the listing and this open; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program's name stands in parentheses and may itself hold spaces and parentheses, so
        // the fields are counted from the last one. "42 (a) b) S 7 ..." leaves "S 7 ...": the
        // state, then the parent's ID.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLong() == me)
            out << it.fileName() + QLatin1Char(' ') + QString::fromLatin1(fields[0]);
    }
    return out;
}

NoDacOverride::NoDacOverride(unsigned alsoDropped)
{
    // Process ID 0 means the calling thread. This version of the interface splits the capabilities
    // over two structures, hence the arrays of two.
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header_, saved_) != 0)
        return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is 6 plus the caller's bits,
    // which can name capabilities 0 to 31. The permitted set is left alone; that is what lets the
    // destructor raise the effective bits again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | alsoDropped);
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
}

// Must run in the thread that made the object, as the call changes the calling thread. When the
// constructor could not lower anything, there is nothing to put back.
NoDacOverride::~NoDacOverride()
{
    if (active_)
        syscall(SYS_capset, &header_, saved_);
}

void restorePermissions(const QString& path)
{
    // Comes before the listing: a folder without read and search permission would show no entries
    // to go through.
    chmod(QFile::encodeName(path).constData(), 0700);
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        // Links are left out, since chmod() and the recursion would follow them to files that may
        // lie outside `path`.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            restorePermissions(it.filePath());
        else if (!it.fileInfo().isSymLink())
            chmod(QFile::encodeName(it.filePath()).constData(), 0600);
    }
}

// The entries are made in order, and the first that fails ends this function with the test marked
// as failed; the calling test itself runs on.
void createFixtures(const QString& work, const QList<QByteArray>& entries)
{
    for (const QByteArray& entry : entries) {
        // Only the first space separates, so the path may hold more: "program cwd/ prog " gives
        // "program" and "cwd/ prog ".
        const qsizetype space = entry.indexOf(' ');
        QVERIFY(space > 0);
        QByteArray kind = entry.left(space);
        // path keeps the bytes as given, while qpath has been decoded and may not name the same
        // file if they are not UTF-8. The kinds made through qpath therefore need names that are.
        const QByteArray path = QFile::encodeName(work) + '/' + entry.mid(space + 1);
        const QString qpath = QFile::decodeName(path);
        const bool readOnly = kind.endsWith("-ro");
        const bool executeOnly = kind.endsWith("-xo");
        // Both endings are three characters long: "doc-ro" becomes "doc".
        if (readOnly || executeOnly)
            kind.chop(3);
        QVERIFY(QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/')))));
        if (kind == "program") {
            // Through the bytes, as a document: a name that is not UTF-8.
            QFile self(g_selfPath);
            QVERIFY(self.open(QIODevice::ReadOnly));
            const QByteArray image = self.readAll();
            FILE* f = fopen(path.constData(), "wb");
            QVERIFY2(f, path.constData());
            QVERIFY(fwrite(image.constData(), 1, size_t(image.size()), f) == size_t(image.size()));
            // Closed before any test starts it, because the kernel refuses to run a file that is
            // still open for writing.
            QVERIFY(fclose(f) == 0);
            QVERIFY(chmod(path.constData(), 0755) == 0);
        } else if (kind == "script") {
            // The shell unescapes once, not twice, so each doubled backslash from execQuote() is
            // made single again. The fake gets the script's own path as its argument.
            QVERIFY(writeFile(qpath, "#!/bin/sh\nexec " + execQuote(g_selfPath).replace("\\\\", "\\") + " \"$0\"\n",
                              kExecutable));
        } else if (kind == "interpreted") {
            // The kernel ends the interpreter's path at the first space, which
            // the checkout's path may hold: a link in the work folder names it.
            const QByteArray interpreter = QFile::encodeName(work) + "/interpreter";
            // Fails when the link is already there, so a work folder can have one entry of this
            // kind.
            QVERIFY(QFile::link(g_selfPath, QFile::decodeName(interpreter)));
            QVERIFY(writeFile(qpath, "#!" + interpreter + "\n", kExecutable));
        } else if (kind == "setuid") {
            // Another user's program that runs as that user: root only.
            QVERIFY(geteuid() == 0);
            QVERIFY2(QFile::copy(g_selfPath, qpath), path.constData());
            // The owner changes first, because chown() clears the set-user-ID bit.
            QVERIFY(chown(path.constData(), 65534, 65534) == 0 && chmod(path.constData(), 04711) == 0);
        } else if (kind == "doc" || kind == "locked") {
            // Through the bytes: a name that is not UTF-8 has no QString.
            FILE* f = fopen(path.constData(), "wb");
            QVERIFY2(f, path.constData());
            fputs("Some text for the reader.\n", f);
            fclose(f);
            QVERIFY(chmod(path.constData(), kind == "doc" ? 0644 : 0) == 0);
        } else if (kind == "dir") {
            QVERIFY(QDir().mkpath(qpath));
        } else if (kind == "pic") {
            QVERIFY(writeFile(qpath, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"), kReadable));
        } else if (kind.startsWith("winprog") || kind == "dosprog") {
            // A DOS header whose e_lfanew (at 0x3c) points past the first
            // 256 bytes, as real linkers place it, then the new header:
            // "winprog" a 32-bit program like the course's, "winprog64",
            // "winprog16" (NE) and "winprogarm" (ARM64); "dosprog" none.
            QByteArray bytes("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);
            bytes += QByteArray(0x400 - bytes.size(), '\0');
            // The offset is stored low byte first: 0x00 and 0x02 make 0x200, or 512, which is
            // where the new header is put below, inside the 1024 bytes.
            bytes[0x3c] = char(0x00);
            bytes[0x3d] = char(0x02);
            // The lengths are given because the bytes hold NULs, at which a plain string would
            // end.
            const QByteArray kinds[][2] = {{"winprog", QByteArray("PE\0\0\x4c\x01", 6)},
                                           {"winprog64", QByteArray("PE\0\0\x64\x86", 6)},
                                           {"winprog16", QByteArray("NE\x05\x3c", 4)},
                                           {"winprogarm", QByteArray("PE\0\0\x64\xaa", 6)},
                                           {"dosprog", QByteArray("\xcd\x21\xb4\x4c", 4)}};
            // The branch takes whatever starts with "winprog"; a name that is neither in the table
            // nor the cut one fails the check below instead of giving a file without a header.
            bool known = false;
            for (const auto& k : kinds) {
                if (kind == k[0]) {
                    bytes.replace(0x200, k[1].size(), k[1]);
                    known = true;
                }
            }
            if (kind == "winprogcut") {
                // 48 bytes end before the offset at 0x3c (60), so the file has the signature but
                // no pointer to a new header.
                bytes.truncate(0x30);
                known = true;
            }
            QVERIFY2(known, kind.constData());
            QVERIFY(writeFile(qpath, bytes, kExecutable));
        } else if (kind == "elf32") {
            // The header of a 32-bit x86 program: a Wine loader of its own build.
            QByteArray header(52, '\0');
            // The literal is split because E is a hexadecimal digit and would be read as part of
            // the escape. The byte after "ELF" is 1 for 32-bit and 2 for 64-bit, and the headers
            // are 52 and 64 bytes long accordingly.
            header.replace(0, 7, "\x7f" "ELF\x01\x01\x01");
            header[16] = 2;
            header[18] = 3;
            header[20] = 1;
            QVERIFY(writeFile(qpath, header, kExecutable));
        } else if (kind == "armelf") {
            QByteArray header(64, '\0');
            header.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
            header[16] = 2;          // an executable
            header[18] = char(183); // for AArch64
            header[20] = 1;
            QVERIFY(writeFile(qpath, header, kExecutable));
        } else if (kind == "crlf") {
            // The kernel takes the carriage return as part of the interpreter's name and looks for
            // "/bin/sh\r".
            QVERIFY(writeFile(qpath, "#!/bin/sh\r\necho\r\n", kExecutable));
        } else if (kind == "badelf") {
            QVERIFY(writeFile(qpath, QByteArray("\x7f" "ELF", 4) + QByteArray(200, '\x01'), kExecutable));
        } else if (kind == "noshebang") {
            // If a shell runs the file after all, RAN_BY_SHELL appears in the work folder and
            // gives it away.
            QVERIFY(writeFile(qpath, "touch " + QFile::encodeName(work) + "/RAN_BY_SHELL\n", kExecutable));
        } else if (kind == "nointerp") {
            QVERIFY(writeFile(qpath, "#!" + QFile::encodeName(work) + "/no-such-interpreter\necho\n", kExecutable));
        } else if (kind == "closed") {
            QVERIFY(QDir().mkpath(qpath));
            QVERIFY(writeFile(qpath + "/inside.txt", "text\n", kReadable));
            // Last, since nothing could be put into the folder by an ordinary user afterwards.
            QVERIFY(chmod(path.constData(), 0) == 0);
        } else if (kind == "fifo") {
            QVERIFY(mkfifo(path.constData(), 0644) == 0);
        } else if (kind == "dangling") {
            QVERIFY(symlink("no-such-target", path.constData()) == 0);
        } else if (kind == "loop") {
            // Each link names the other, so following either one ends in an error and not at a
            // file.
            QVERIFY(symlink((path + ".other").constData(), path.constData()) == 0);
            QVERIFY(symlink(path.constData(), (path + ".other").constData()) == 0);
        } else {
            QFAIL(qPrintable("unknown kind " + QString::fromLatin1(kind)));
        }
        // Sets mode 0644, which also clears the execute bits that a program or script got above.
        if (readOnly)
            QVERIFY(QFile::setPermissions(qpath, kReadable));
        // Mode 0711 as another user's file: we are "others", who may only
        // execute it. Without the power to give it away, the owner's bits
        // are taken instead.
        if (executeOnly)
            QVERIFY(geteuid() == 0 ? chown(path.constData(), 65534, 65534) == 0 && chmod(path.constData(), 0711) == 0
                                   : chmod(path.constData(), 0111) == 0);
    }
}

SavedFolderAndPath::SavedFolderAndPath()
    : folder_(QDir::currentPath()), path_(qgetenv("PATH")), hadPath_(qEnvironmentVariableIsSet("PATH"))
{
}

SavedFolderAndPath::~SavedFolderAndPath()
{
    QDir::setCurrent(folder_);
    // A PATH that was not set is removed again rather than left empty, as the two can be searched
    // differently.
    if (hadPath_)
        qputenv("PATH", path_);
    else
        qunsetenv("PATH");
}
