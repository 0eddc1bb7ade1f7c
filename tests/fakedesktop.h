#pragma once

// A made-up desktop for tests that let the shell really run: a test binary
// doubles as the fake program and the fake file handler, and the XDG
// variables point at a temporary folder whose only applications are that
// fake handler (for text, folders, help files and, unless told otherwise,
// Windows programs) and a fake URL handler (https, mailto).
//
// Such a test's main() is fakeDesktopMain<TheTest>(): runAsFake() first, then
// setUpDesktop() before anything of GLib or Qt runs, tearDownDesktop() at the end.

#include "platform/messagebox.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>

#include <linux/capability.h>

// The environment variable that makes the binary act as the fake.
constexpr const char* kMarkerVar = "QUENVAR_FAKE_MARKER";

extern QString g_desktop;  // the made-up desktop's folder
extern QString g_marker;   // where the fake program and handler write
extern QString g_selfPath; // this binary

// Set for a run whose made-up desktop has no application for Windows
// programs, as on a stock desktop with Wine installed.
constexpr const char* kNoWindowsAssociationVar = "QUENVAR_FAKE_NO_WINDOWS_ASSOCIATION";
bool withoutWindowsAssociation();

// Set for a run in a private binfmt_misc instance whose handler for the "MZ"
// signature is this binary, as wine-binfmt registers Wine.
constexpr const char* kKernelRunsWindowsProgramsVar = "QUENVAR_TEST_KERNEL_RUNS_WINDOWS_PROGRAMS";
bool kernelRunsWindowsPrograms();

// When started as the fake (kMarkerVar set), writes down its session, folder,
// open descriptors, DESKTOP_STARTUP_ID and arguments into the marker (replacing it at once), then
// adds a line with its descriptors to the marker's ".log" file, and returns
// true with its exit code in `rc`.
bool runAsFake(int argc, char** argv, int* rc);

// A message box the shell would have shown, as the test's hook saw it.
struct Box {
    HWND owner;
    QString text;
    QString caption;
    unsigned type;
};

// What the fake wrote down.
struct Probe {
    long sid = 0;
    long euid = -1;
    QByteArray sigState; // the blocked and ignored signals, from /proc/self/status
    QByteArray cwd;
    QByteArray fds; // "0 1 2"
    QByteArray startupId; // DESKTOP_STARTUP_ID, null when unset
    QList<QByteArray> argv;
};
Probe readProbe(const QString& marker);

// What every program the shell starts must have, as the fake wrote it into
// g_marker: the arguments and the folder expected, only descriptors 0, 1 and
// 2 open, a session of its own (it must not die with the launcher's terminal
// or on its Ctrl+C), no signal blocked or ignored, no startup ID (offscreen
// nothing is announced, and the launcher's own ID stays its own), and no
// child of this process left.
// Fails the running test at the first that does not hold.
void verifyStarted(const QList<QByteArray>& argv, const QString& folder);

// Sets the made-up desktop up and the environment to use it; false when it
// could not be made. `name` is used for the folder's name.
bool setUpDesktop(const char* argv0, const char* name);
void tearDownDesktop();

// `arg` quoted for an Exec line of a desktop entry.
QByteArray execQuote(const QString& arg);
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions perms = {});

// This process's child processes, as "pid state": after a launch there must
// be none (no zombie, and nothing that would become one).
QStringList ourChildren();

// Takes away this thread's power to read or search what its permissions
// forbid (root has it), and the capabilities in `alsoDropped` (bits of
// CAP_*), for as long as it lives.
class NoDacOverride {
public:
    explicit NoDacOverride(unsigned alsoDropped = 0);
    ~NoDacOverride();
    NoDacOverride(const NoDacOverride&) = delete;
    NoDacOverride& operator=(const NoDacOverride&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_ {};
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

// Makes everything under `path` removable again.
void restorePermissions(const QString& path);

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Creates what a case needs under the folder `work`. Each entry is
// "kind relative/path" in the bytes of the file system: program (a copy of
// the fake program), script (#! to it), interpreted (a script whose #!
// names the fake program itself), setuid (the fake program, set-user-ID to
// nobody, mode 4711; root only), doc (text), dir, pic (a PNG header),
// winprog (a Windows program, +x), armelf (a program for another processor),
// badelf, crlf (a script with Windows line ends), noshebang (a script without
// #!), nointerp (a missing interpreter), locked (text without any
// permission), closed (a folder without any, with a file inside), fifo,
// dangling (a link to nothing), loop (two links to each other). A kind with
// "-ro" added is made read-only afterwards.
void createFixtures(const QString& work, const QList<QByteArray>& entries);

// The process's current folder and PATH, put back as they were when it goes.
class SavedFolderAndPath {
public:
    SavedFolderAndPath();
    ~SavedFolderAndPath();

private:
    QString folder_;
    QByteArray path_;
    bool hadPath_;
};

template <class Test>
int fakeDesktopMain(int argc, char** argv, const char* name)
{
    int fakeRc = 0;
    if (runAsFake(argc, argv, &fakeRc))
        return fakeRc;
    if (!setUpDesktop(argv[0], name)) {
        fprintf(stderr, "%s: cannot set up the test desktop\n", name);
        return 1;
    }
    int rc;
    {
        QApplication qt(argc, argv);
        Test test;
        rc = QTest::qExec(&test, argc, argv);
    }
    tearDownDesktop();
    return rc;
}
