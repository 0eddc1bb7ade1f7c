// Tests of the desktop shell (platform/shell/shell.cpp) against real files.
//
// The test binary doubles as the fake program and the fake file handler of a
// made-up desktop (tests/fakedesktop.h), and copies itself under the names a
// case needs.

#include "platform/com.h"
#include "platform/messagebox.h"
#include "platform/shell/shell.h"
#include "tests/fakedesktop.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/mount.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// GLib's own idea of the XDG folders, to prove the made-up desktop is the one
// in use (GLib reads the variables once, at its first use).
extern "C" const char* g_get_user_config_dir(void);
// Declared by hand so that GLib's headers, whose names can clash with Qt's macros, are not needed
// here. The return types must match GLib's own; the strings belong to GLib and are not freed.
extern "C" const char* g_get_user_data_dir(void);
// A null-terminated list in order of preference. initTestCase() looks at entry 0 alone, the folder
// that comes first when GLib looks for shared data.
extern "C" const char* const* g_get_system_data_dirs(void);

// Qt Test runs the private slots: initTestCase() and cleanupTestCase() once around the whole run,
// init() and cleanup() around each data row, and a slot ending in _data once before the rows of
// the slot it is named after. A typical case creates its files, sets PATH, calls the shell, then
// judges by the returned code, the message boxes caught in m_boxes and the marker file g_marker,
// which shows that the fake program ran.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsPrograms_data();
    void startsPrograms();
    void opensWithTheDesktop_data();
    void opensWithTheDesktop();
    void hostileNames_data();
    void hostileNames();
    void localeNames_data();
    void localeNames();
    void failures_data();
    void failures();
    void windowsPrograms_data();
    void windowsPrograms();
    void wineHalves_data();
    void wineHalves();
    void helpWithoutViewer();
    void executeOnlyProgram_data();
    void executeOnlyProgram();
    void withoutDesktopPlugin_data();
    void withoutDesktopPlugin();
    void emptyName_data();
    void emptyName();
    void hook_data();
    void hook();
    void refusesOtherThreads();

private:
    // Creates what a case needs under the work folder. Each entry is
    // "kind relative/path": program (a copy of the fake program), script (a
    // #!/bin/sh script that runs the fake program), doc (text), dir, pic (a
    // PNG name), winprog (a Windows program, +x), badelf (broken ELF bytes,
    // +x), armelf (an ELF header for another processor, +x), noshebang (a +x
    // script without #! whose command would leave RAN_BY_SHELL), nointerp (a
    // +x script whose interpreter is missing), crlf (a +x script with Windows
    // line ends), locked (a file without any permission), closed (a folder
    // without any permission). A kind ending in "-ro" is made without any
    // execute bit.
    void create(const QStringList& entries);
    // Needs m_work, which exists just between init() and cleanup(). The _data slots run before
    // init(), so they must not call this; they write the placeholder @W or a relative name, and
    // the test body resolves it later.
    QString work(const QString& rel) const { return m_work->path() + QLatin1Char('/') + rel; }
    // Replaces each @W by the work folder's path: "@W/other/prog" becomes the absolute name of
    // other/prog. It works on bytes because file names reach the shell as bytes. A null array has
    // to come back null, since callers use isNull() to decide between passing a null pointer and
    // passing a string.
    QByteArray expand(QByteArray s) const { return s.replace("@W", QFile::encodeName(m_work->path())); }
    void setPath(const QString& spec);
    // Tells whether text from a file name or a script was run by a shell, judged by the files such
    // a run would leave behind.
    bool injected() const;

    // Null outside a case. Everything a case creates lies in here, apart from the marker and the
    // folder that executeOnlyProgram() makes for itself.
    std::unique_ptr<QTemporaryDir> m_work;
    // A widget needs a living QApplication, so the application object must exist before this class
    // is constructed. It serves as the owner passed to the shell, and the tests check that the
    // same pointer comes back in the message box and in the hook's request.
    QWidget m_owner;
    // Filled by the message box hook and emptied in init(), so its size is the number of messages
    // the current case has caused.
    QList<Box> m_boxes;
    // Filled before a case changes the current folder and PATH, and dropped in cleanup(). Nothing
    // else in this class puts those two back.
    std::optional<SavedFolderAndPath> m_saved;
    std::vector<int> m_bait; // descriptors a started program must not inherit
};

// Checks first that the made-up desktop is really in use, since otherwise the cases would consult
// the user's own file associations. Then it spoils the process state that a child inherits, namely
// descriptors and signals, for the whole run, so that each started program is also a test of how
// well the shell shields it.
void ShellTest::initTestCase()
{
    QVERIFY2(!g_desktop.isEmpty(), "the made-up desktop was not set up");
    QCOMPARE(QString::fromLocal8Bit(g_get_user_config_dir()), g_desktop + "/config");
    QCOMPARE(QString::fromLocal8Bit(g_get_user_data_dir()), g_desktop + "/data");
    QCOMPARE(QString::fromLocal8Bit(g_get_system_data_dirs()[0]), g_desktop + "/sysdata");
    QVERIFY2(QFile::exists(g_desktop + "/sysdata/mime/mime.cache"), "shared-mime-info's database is missing");

    CoInitialize();
    // With the hook in place a message is recorded instead of waiting for a click. It captures
    // this, so cleanupTestCase() takes it away before the test object goes.
    setMessageBoxHook([this](HWND owner, const String& text, const String& caption, unsigned type) {
        m_boxes.append({owner, text, caption, type});
    });

    // Descriptors open without close-on-exec, as other code may leave them.
    for (int i = 0; i < 3; ++i)
        m_bait.push_back(::open("/dev/null", O_RDONLY));
    // Pipe ends are added to the /dev/null descriptors, because an inherited pipe end has visible
    // effects: a reader sees no end of file as long as some process still holds the write end.
    int p[2];
    QVERIFY(::pipe(p) == 0);
    m_bait.push_back(p[0]);
    m_bait.push_back(p[1]);
    // A copy at the high number 200, well apart from the low ones handed out in sequence, so
    // closing just the first few descriptors would not be enough. If dup2 fails it returns -1,
    // which the check fd > 2 below catches.
    m_bait.push_back(::dup2(p[0], 200));
    for (int fd : m_bait) {
        // 0, 1 and 2 are the standard streams, which a started program may have. Bait among them
        // could not be told from a proper inheritance.
        QVERIFY(fd > 2);
        // Proves that the bait is live: with close-on-exec set, the kernel would close it by
        // itself and the cases would pass without the shell doing anything.
        QCOMPARE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    // A blocked and an ignored signal, as other code may leave them: a
    // started program must get neither.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // The signal mask and the ignored state of a signal both survive fork and exec, unlike a
    // handler function, which exec resets to the default. A launcher therefore has to undo both in
    // the child. SIGUSR1 stands for the blocked kind and SIGUSR2, below, for the ignored kind.
    QCOMPARE(pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);
    QVERIFY(signal(SIGUSR2, SIG_IGN) != SIG_ERR);
}

void ShellTest::cleanupTestCase()
{
    // Undoes initTestCase() step by step: signals, message hook, descriptors, then the counterpart
    // of CoInitialize().
    signal(SIGUSR2, SIG_DFL);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    setMessageBoxHook({});
    for (int fd : m_bait)
        ::close(fd);
    CoUninitialize();
}

// Gives each data row a fresh work folder and a known state, so that rows do not depend on their
// order.
void ShellTest::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // The roles are fixed: cwd becomes the current folder, pathA and pathB are the folders a case
    // may put on PATH, and other is neither, so a file in it is to be found just by a name that
    // leads there.
    for (const char* d : {"cwd", "pathA", "pathB", "other"})
        QVERIFY(QDir().mkpath(work(QLatin1String(d))));
    // Has to come before setCurrent(), so that what it holds is the state from before the case.
    m_saved.emplace();
    QVERIFY(QDir::setCurrent(work("cwd")));
    // The cases wait until this file exists. One left over from an earlier row would end the wait
    // at once and be read as the new program's report.
    QFile::remove(g_marker);
    m_boxes.clear();
    setShellHook({});
    // As if a desktop entry had started the launcher: that ID is the
    // launcher's own, never a started program's.
    qputenv("DESKTOP_STARTUP_ID", "quenvar-own-start_TIME1");
}

// The order matters. The hook goes first, as it may hold references to locals of a finished test.
// The saved folder and PATH come back before the work folder is deleted, because the process is
// still standing inside it. Permissions are restored before the deletion, because a folder without
// any permission could not be emptied.
void ShellTest::cleanup()
{
    setShellHook({});
    m_saved.reset();
    QFile::remove(g_marker);
    qunsetenv("DESKTOP_STARTUP_ID");
    restorePermissions(m_work->path());
    m_work.reset();
}

// Turns the entries into the bytes a file name has on disk and leaves the making to
// createFixtures(). localeNames() calls createFixtures() directly, since its names are in the
// encoding of another locale and must not pass through this conversion.
void ShellTest::create(const QStringList& entries)
{
    QList<QByteArray> bytes;
    for (const QString& entry : entries)
        bytes << QFile::encodeName(entry);
    createFixtures(m_work->path(), bytes);
}

// "-" leaves PATH unset; otherwise ':'-separated folders relative to the work
// folder, an empty entry staying empty.
void ShellTest::setPath(const QString& spec)
{
    if (spec == QLatin1String("-")) {
        qunsetenv("PATH");
        return;
    }
    // Example: ":pathA::pathB:" splits into "", "pathA", "", "pathB", "". The two names get the
    // work folder in front, the three empty entries stay as they are, and joining puts the colons
    // back where they were. An empty spec gives a PATH that is set but empty, which differs from
    // the unset PATH of "-".
    QStringList parts = spec.split(QLatin1Char(':'));
    for (QString& p : parts)
        if (!p.isEmpty())
            p = work(p);
    qputenv("PATH", QFile::encodeName(parts.join(QLatin1Char(':'))));
}

// The hostile names run "touch INJECTED" with a relative name, so the file would appear in the
// folder where a shell was running: cwd in the normal case, or the work folder itself.
// RAN_BY_SHELL is what the script without #! would leave.
bool ShellTest::injected() const
{
    return QFile::exists(work("INJECTED")) || QFile::exists(work("cwd/INJECTED"))
        || QFile::exists(work("RAN_BY_SHELL"));
}


void ShellTest::startsPrograms_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QString>("program"); // what must run, relative to the work folder
    QTest::addColumn<QString>("runsIn");
    // True when the fake is reached through a script, which puts the fake's own path in front of
    // the expected arguments.
    QTest::addColumn<bool>("script");

    // The same name in the current folder and on PATH, so that the path reported by the program
    // tells which of the two was chosen.
    const QStringList both = {"program cwd/prog", "program pathA/prog"};
    // Both files match the pattern "a?", so expanding it could pick a1 or give two names. Just the
    // literal reading leads to cwd/a? for certain.
    QTest::newRow("question mark names the file called so")
        << QStringList{"program cwd/a?", "program cwd/a1"} << "pathA" << QByteArray("a?") << QByteArray() << "cwd/a?"
        << "cwd" << false;
    // A folder really named "~" lies in cwd. Expansion to the home folder, as a shell does it,
    // would miss the program.
    QTest::newRow("tilde is not the home folder")
        << QStringList{"program cwd/~/prog"} << "pathA" << QByteArray("~/prog") << QByteArray() << "cwd/~/prog"
        << "cwd" << false;
    QTest::newRow("bare name: current folder before PATH")
        << both << "pathA" << QByteArray("prog") << QByteArray() << "cwd/prog" << "cwd" << false;
    QTest::newRow("bare name: only on PATH")
        << QStringList{"program pathB/prog"} << "pathA:pathB" << QByteArray("prog") << QByteArray() << "pathB/prog"
        << "cwd" << false;
    QTest::newRow("bare name: first PATH folder wins")
        << QStringList{"program pathA/prog", "program pathB/prog"} << "pathA:pathB" << QByteArray("prog")
        << QByteArray() << "pathA/prog" << "cwd" << false;
    // By old Unix custom an empty PATH entry means the current folder. Here the entries at the
    // start, in the middle and at the end must neither stop the search nor spoil the folders after
    // them; pathB, the fourth of five entries, still has to be reached.
    QTest::newRow("bare name: empty PATH entries")
        << QStringList{"program pathB/prog"} << ":pathA::pathB:" << QByteArray("prog") << QByteArray()
        << "pathB/prog" << "cwd" << false;
    // A folder normally carries execute bits, so a search that asks for execute permission alone
    // would stop at pathA/prog. It has to ask for a regular file as well.
    QTest::newRow("bare name: a folder of that name on PATH is passed over")
        << QStringList{"dir pathA/prog", "program pathB/prog"} << "pathA:pathB" << QByteArray("prog")
        << QByteArray() << "pathB/prog" << "cwd" << false;
    // A working folder is ignored, as no caller passes one: names are taken
    // against the current folder, where programs run.
    QTest::newRow("bare name with a working folder: runs in ours")
        << QStringList{"program cwd/prog"} << "-" << QByteArray("prog") << QByteArray("../other") << "cwd/prog"
        << "cwd" << false;
    // A name with a slash is not searched on PATH, even though pathA/sub/prog would fit.
    QTest::newRow("relative name")
        << QStringList{"program cwd/sub/prog", "program pathA/sub/prog"} << "pathA" << QByteArray("sub/prog")
        << QByteArray() << "cwd/sub/prog" << "cwd" << false;
    QTest::newRow("relative name: dot")
        << QStringList{"program cwd/prog"} << "-" << QByteArray("./prog") << QByteArray() << "cwd/prog" << "cwd"
        << false;
    QTest::newRow("relative name with a working folder: against ours")
        << QStringList{"program cwd/sub/prog", "program other/sub/prog"} << "-" << QByteArray("sub/prog")
        << QByteArray("@W/other") << "cwd/sub/prog" << "cwd" << false;
    QTest::newRow("a missing working folder is no fault")
        << QStringList{"program cwd/prog"} << "-" << QByteArray("prog") << QByteArray("nosuchdir") << "cwd/prog"
        << "cwd" << false;
    // The C++ literal is the name sub\prog. No file of that literal name exists, so the backslash
    // is taken as a separator and cwd/sub/prog runs.
    QTest::newRow("backslash form")
        << QStringList{"program cwd/sub/prog"} << "-" << QByteArray("sub\\prog") << QByteArray() << "cwd/sub/prog"
        << "cwd" << false;
    QTest::newRow("absolute name")
        << QStringList{"program other/prog"} << "-" << QByteArray("@W/other/prog") << QByteArray() << "other/prog"
        << "cwd" << false;
    // "run:fast" also has the form of a URL with the scheme "run". An existing file of that name
    // takes precedence.
    QTest::newRow("name with a colon that exists")
        << QStringList{"program cwd/run:fast"} << "-" << QByteArray("run:fast") << QByteArray() << "cwd/run:fast"
        << "cwd" << false;
    QTest::newRow("non-ASCII name")
        << QStringList{"program cwd/计算器"} << "-" << QByteArray("计算器") << QByteArray() << "cwd/计算器" << "cwd"
        << false;
    QTest::newRow("#! script")
        << QStringList{"script cwd/tool.sh"} << "-" << QByteArray("tool.sh") << QByteArray() << "cwd/tool.sh"
        << "cwd" << true;
    QTest::newRow("#! script on PATH")
        << QStringList{"script pathB/tool"} << "pathA:pathB" << QByteArray("tool") << QByteArray() << "pathB/tool"
        << "cwd" << true;
    // The ending .exe does not make it a Windows program. The contents start with #!, so it runs
    // directly, without an association or Wine.
    QTest::newRow("#! script named as a Windows program")
        << QStringList{"script cwd/mirelo.exe"} << "-" << QByteArray("mirelo.exe") << QByteArray() << "cwd/mirelo.exe"
        << "cwd" << true;
}

// A row passes when the call reports success, no message appears, no child of ours remains, and
// the fake reports the expected arguments and folder. The name of the program that ran is expected
// as an absolute path even where the row gave a bare or relative name.
void ShellTest::startsPrograms()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, path);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, directory);
    QFETCH(QString, program);
    QFETCH(QString, runsIn);
    QFETCH(bool, script);
    create(setup);
    setPath(path);
    file = expand(file);
    directory = expand(directory);

    // A null directory is passed as a null pointer, so rows without a folder really use the call's
    // "none given" form instead of an empty string.
    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", file.constData(), nullptr,
                                       directory.isNull() ? nullptr : directory.constData(), SW_SHOWNORMAL);
    // ShellExecute's convention is that values above 32 mean success and values up to 32 are error
    // codes.
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);
    // Checked straight after the call, without waiting: once the call returns, the program must no
    // longer be a child of this process, or someone would have to reap it when it ends.
    QCOMPARE(ourChildren(), QStringList());

    // The program runs on its own after the call has returned, so its report arrives at some later
    // moment. The limit of 10 seconds is there for slow machines; a quick start ends the wait
    // early.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    // Example for "tool.sh": the script hands over to the fake, so the arguments are the fake's
    // own path followed by cwd/tool.sh in absolute form. For a program started directly, the list
    // is just its absolute path.
    QList<QByteArray> expected {QFile::encodeName(work(program))};
    if (script)
        expected.prepend(QFile::encodeName(g_selfPath));
    verifyStarted(expected, work(runsIn));
}

void ShellTest::opensWithTheDesktop_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("file");
    // Says in which of two ways the fake handler was called, with a local path or with a URL. It
    // is the handler's first argument.
    QTest::addColumn<QByteArray>("handlerKind"); // "file" or "url"
    QTest::addColumn<QByteArray>("given");       // what the handler must get

    QTest::newRow("document") << QStringList{"doc cwd/readme.txt"} << QByteArray("readme.txt")
                              << QByteArray("file") << QByteArray("@W/cwd/readme.txt");
    // Both names exist, so decoding %20 in a plain file name would open the wrong document without
    // any error. Percent signs have a meaning in URLs alone.
    QTest::newRow("%20 is not a space") << QStringList{"doc cwd/my file.txt", "doc cwd/my%20file.txt"}
                                        << QByteArray("my%20file.txt") << QByteArray("file")
                                        << QByteArray("@W/cwd/my%20file.txt");
    QTest::newRow("document on the way to a folder")
        << QStringList{"doc cwd/help/doc.chm"} << QByteArray("help/doc.chm") << QByteArray("file")
        << QByteArray("@W/cwd/help/doc.chm");
    QTest::newRow("document in backslash form")
        << QStringList{"doc cwd/help/doc.chm"} << QByteArray("help\\doc.chm") << QByteArray("file")
        << QByteArray("@W/cwd/help/doc.chm");
    // Here both readings of the backslash lead to a file. The literal name, which is a legal one
    // on Linux, goes first; the reading as a separator is for names that do not exist as written.
    QTest::newRow("document whose name holds a backslash")
        << QStringList{"doc cwd/a\\b.txt", "doc cwd/a/b.txt"} << QByteArray("a\\b.txt") << QByteArray("file")
        << QByteArray("@W/cwd/a\\b.txt");
    QTest::newRow("document by absolute name") << QStringList{"doc other/readme.txt"}
                                               << QByteArray("@W/other/readme.txt") << QByteArray("file")
                                               << QByteArray("@W/other/readme.txt");
    // Counterpart of "run:fast" for documents: an existing file is not mistaken for a URL with the
    // scheme "note".
    QTest::newRow("document named like a URL") << QStringList{"doc cwd/note:1.txt"} << QByteArray("note:1.txt")
                                               << QByteArray("file") << QByteArray("@W/cwd/note:1.txt");
    QTest::newRow("folder") << QStringList{"dir cwd/docs"} << QByteArray("docs") << QByteArray("file")
                            << QByteArray("@W/cwd/docs");
    QTest::newRow("folder with execute permission, by absolute name")
        << QStringList{"dir other/tools"} << QByteArray("@W/other/tools") << QByteArray("file")
        << QByteArray("@W/other/tools");
    // The execute bit is set and the contents could run, yet the ending .txt marks a document.
    // Files copied from media without Unix permissions often have execute bits throughout, so the
    // bit alone is no sign of a program.
    QTest::newRow("executable text document")
        << QStringList{"script cwd/作业说明.txt"} << QByteArray("作业说明.txt") << QByteArray("file")
        << QByteArray("@W/cwd/作业说明.txt");
    QTest::newRow("program named as a text document")
        << QStringList{"program cwd/notes.txt"} << QByteArray("notes.txt") << QByteArray("file")
        << QByteArray("@W/cwd/notes.txt");
    // The planted file's whole name is help\zomeral.chm, backslash included. As the requested name
    // has no slash, a PATH search that takes it for a bare name would find and start the planted
    // program. The name must lead to cwd/help/zomeral.chm and be opened as a document.
    QTest::newRow("executable help file, a program of its name planted on PATH")
        << QStringList{"script cwd/help/zomeral.chm", "program pathA/help\\zomeral.chm"}
        << QByteArray("help\\zomeral.chm") << QByteArray("file") << QByteArray("@W/cwd/help/zomeral.chm");
    QTest::newRow("Windows program bytes in a text note")
        << QStringList{"winprog cwd/说明.txt"} << QByteArray("说明.txt") << QByteArray("file")
        << QByteArray("@W/cwd/说明.txt");
    QTest::newRow("Windows program bytes in a help file")
        << QStringList{"winprog cwd/help/zomeral.chm"} << QByteArray("help\\zomeral.chm") << QByteArray("file")
        << QByteArray("@W/cwd/help/zomeral.chm");
    // The kernel refuses such a file with ENOEXEC, upon which execvp() and shells run it with
    // /bin/sh. The shell under test must not do so; RAN_BY_SHELL, checked through injected(),
    // would reveal it.
    QTest::newRow("executable script without #!")
        << QStringList{"noshebang cwd/install"} << QByteArray("install") << QByteArray("file")
        << QByteArray("@W/cwd/install");
    // The URL holds characters a command line would act on: ?, & and $(...). It has to reach the
    // handler unchanged as a single argument.
    QTest::newRow("https URL") << QStringList{} << QByteArray("https://example.invalid/a?b=1&c=$(touch INJECTED)")
                               << QByteArray("url")
                               << QByteArray("https://example.invalid/a?b=1&c=$(touch INJECTED)");
    QTest::newRow("mailto URL") << QStringList{} << QByteArray("mailto:someone@example.invalid") << QByteArray("url")
                                << QByteArray("mailto:someone@example.invalid");
    QTest::newRow("file URL") << QStringList{"doc other/readme.txt"} << QByteArray("file://@W/other/readme.txt")
                              << QByteArray("file") << QByteArray("@W/other/readme.txt");
    QTest::newRow("file URL of this computer")
        << QStringList{"doc other/readme.txt"} << QByteArray("file://localhost@W/other/readme.txt")
        << QByteArray("file") << QByteArray("@W/other/readme.txt");
}

// Like startsPrograms(), but what must run is the desktop's handler, with exactly two arguments:
// the kind and the resolved name.
void ShellTest::opensWithTheDesktop()
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, handlerKind);
    QFETCH(QByteArray, given);
    create(setup);
    // PATH is set in each row so that a wrong PATH search for a document would have a folder to
    // look in.
    setPath(QStringLiteral("pathA"));
    file = expand(file);

    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", file.constData(), nullptr, nullptr, SW_SHOWNORMAL);
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);
    // The handler too must not remain as a child of this process.
    QCOMPARE(ourChildren(), QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    QVERIFY(!injected());
    verifyStarted({QFile::encodeName(g_selfPath), handlerKind, expand(given)}, work("cwd"));
}

void ShellTest::hostileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("program");

    // Not one of these names holds a slash, so each can be a real file name in cwd. Two begin with
    // a dash, which a command could take for options; the rest hold characters that a shell splits
    // at, expands or runs.
    const QList<QPair<const char*, QByteArray>> names = {
        {"leading dash", "-rf"},
        {"double dash", "--help"},
        {"semicolon", "a;touch INJECTED"},
        {"command substitution", "$(touch INJECTED)"},
        {"backquotes", "`touch INJECTED`"},
        {"single quote", "it's'; touch INJECTED; '"},
        {"double quote", "say \"hi\" \"; touch INJECTED; \""},
        {"spaces", "two  words and more"},
        {"newline", "first\ntouch INJECTED"},
        {"pipe and ampersand", "x | touch INJECTED & y"},
        {"glob", "*"},
    };
    // Each name is used twice, once as a program and once with .txt added as a document, because
    // the two take different ways: a direct start, and a handler's command line built by the
    // desktop.
    for (const auto& [label, name] : names) {
        QTest::newRow(qPrintable(QStringLiteral("program: %1").arg(QLatin1String(label)))) << name << true;
        QTest::newRow(qPrintable(QStringLiteral("document: %1").arg(QLatin1String(label))))
            << QByteArray(name + ".txt") << false;
    }
}

// Compares the complete argument list, so a name that was split, unquoted, shortened or expanded
// shows up even when nothing was injected.
void ShellTest::hostileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, program);
    const QString decoded = QFile::decodeName(name);
    create({(program ? QStringLiteral("program cwd/") : QStringLiteral("doc cwd/")) + decoded});
    setPath(QStringLiteral("pathA"));

    // The verb is a null pointer here, where most other cases pass "open"; it has to mean the same
    // default action.
    const HINSTANCE rc = ShellExecuteA(&m_owner, nullptr, name.constData(), nullptr, nullptr, SW_SHOWNORMAL);
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    const Probe p = readProbe(g_marker);
    // The expected argument is the absolute path, which is also why a leading dash does no harm:
    // what the program or handler receives begins with a slash.
    const QByteArray abs = QFile::encodeName(work(QStringLiteral("cwd/") + decoded));
    if (program)
        QCOMPARE(p.argv, QList<QByteArray>{abs});
    else
        QCOMPARE(p.argv, (QList<QByteArray>{QFile::encodeName(g_selfPath), "file", abs}));
    QCOMPARE(ourChildren(), QStringList());
    QVERIFY(!injected());
}

// A name typed in the window is a name in the user's locale: under
// zh_CN.GB18030 a file whose name is stored in GB18030 bytes is the one
// opened, and a name not found is shown as typed.
void ShellTest::localeNames_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("name");
    // "none" creates nothing and expects a message instead of a start.
    QTest::addColumn<QByteArray>("kind"); // program, doc, or none: not there
    // The UTF-8 locale is the control: the same names must work where the user's encoding is the
    // usual one.
    for (const char* locale : {"zh_CN.GB18030", "zh_CN.UTF-8"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: program").arg(QLatin1String(locale))))
            << QByteArray(locale) << QStringLiteral("齿轮计算") << QByteArray("program");
        QTest::newRow(qPrintable(QStringLiteral("%1: document").arg(QLatin1String(locale))))
            << QByteArray(locale) << QStringLiteral("说明书.txt") << QByteArray("doc");
        QTest::newRow(qPrintable(QStringLiteral("%1: not there").arg(QLatin1String(locale))))
            << QByteArray(locale) << QStringLiteral("没有这个程序") << QByteArray("none");
    }
}

void ShellTest::localeNames()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, name);
    QFETCH(QByteArray, kind);
    // Asks whether the locale is installed without changing the locale of the test process, which
    // setlocale() would do.
    const locale_t installed = newlocale(LC_CTYPE_MASK, locale.constData(), locale_t(nullptr));
    // In an ordinary run an uninstalled locale is skipped. Where CI is "true" it fails, so that an
    // incomplete build machine cannot quietly drop these cases.
    if (!installed) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable("the locale " + locale + " is not installed"));
        QSKIP("the locale is not installed");
    }
    // The copy into a QByteArray has to be made before freelocale(), as the returned string
    // belongs to the locale object.
    const QByteArray codeset = nl_langinfo_l(CODESET, installed);
    freelocale(installed);
    // Gives the name as it is stored on disk under that locale. Under GB18030 the bytes differ
    // from the UTF-8 ones, so a shell that encodes the typed name as UTF-8 would look for a file
    // that does not exist.
    const QByteArray bytes = QStringEncoder(codeset.constData()).encode(name);
    QVERIFY(!bytes.isEmpty());
    if (kind != "none")
        createFixtures(m_work->path(), {kind + " cwd/" + bytes});
    setPath(QStringLiteral("pathA"));
    const QByteArray before = qgetenv("LC_ALL");
    // The check macros leave the function on failure, so the old value is put back by a guard and
    // not by a last line that might not be reached.
    const auto restore = qScopeGuard([&] { qputenv("LC_ALL", before); });
    qputenv("LC_ALL", locale);

    // This entry point takes a QString, as typed text, where ShellExecuteA() takes bytes. The
    // conversion to the user's encoding is thus part of what is tested, and LC_ALL must already be
    // set.
    ShellOpen(&m_owner, name);
    // Joined as bytes: work() and encodeName() for the whole path would encode the last part in
    // the wrong way.
    const QByteArray abs = QFile::encodeName(work("cwd")) + '/' + bytes;
    if (kind == "none") {
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(QStringLiteral("找不到文件“%1”").arg(name)), qPrintable(m_boxes[0].text));
        return;
    }
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes[0].text));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    if (kind == "program")
        verifyStarted({abs}, work("cwd"));
    else
        QCOMPARE(readProbe(g_marker).argv, (QList<QByteArray>{QFile::encodeName(g_selfPath), "file", abs}));
}

// Each row gives a request that must fail, the exact code, and a part of the message. The reasons
// are fragments, so a row can pin down as little as the kind of fault or as much as the folders
// named in the text.
void ShellTest::failures_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<bool>("unprivileged"); // without root's power to read anything
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");

    const QString notFound = QStringLiteral("找不到文件");
    const QString noPath = QStringLiteral("找不到路径");
    const QString denied = QStringLiteral("拒绝访问");
    const QString noAssoc = QStringLiteral("没有与");
    // A null array: as a verb it makes failures() pass "open", as a directory a null pointer.
    const QByteArray none;

    QTest::newRow("missing file") << QStringList{} << "pathA" << none << QByteArray("nosuch.txt") << none << false
                                  << int(ERROR_FILE_NOT_FOUND) << notFound;
    // The file a.txt would match, so success here would mean that the pattern had been expanded.
    QTest::newRow("a pattern is not expanded") << QStringList{"doc cwd/a.txt"} << "pathA" << none << QByteArray("*.txt")
                                               << none << false << int(ERROR_FILE_NOT_FOUND) << notFound;
    // Opening a pipe for reading blocks until a writer comes, so a shell that opens files to look
    // at their contents has to check the file's type first or hang here.
    QTest::newRow("fifo") << QStringList{"fifo cwd/pipe"} << "-" << none << QByteArray("pipe") << none << false
                          << int(SE_ERR_NOASSOC) << noAssoc;
    QTest::newRow("dangling link") << QStringList{"dangling cwd/gone"} << "-" << none << QByteArray("gone") << none
                                   << false << int(ERROR_FILE_NOT_FOUND) << notFound;
    // The system reports a loop differently from a dangling link (ELOOP against ENOENT), but for
    // the user both are a file that cannot be found.
    QTest::newRow("link loop") << QStringList{"loop cwd/loop"} << "-" << none << QByteArray("loop") << none << false
                               << int(ERROR_FILE_NOT_FOUND) << notFound;
    QTest::newRow("missing bare name, PATH searched")
        << QStringList{"program pathB/other"} << "pathA:pathB" << none << QByteArray("nosuchprog") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("已在当前文件夹“@W/cwd”和 PATH 列出的文件夹中查找过");
    QTest::newRow("missing Windows program: where it was looked for")
        << QStringList{} << "pathA" << none << QByteArray("mirelo.exe") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("找不到文件“mirelo.exe”。请确定文件名是否正确，然后再试一次。\n已在当前文件夹“@W/cwd”和 PATH");
    QTest::newRow("bare name on no PATH: PATH unset")
        << QStringList{"program pathA/prog"} << "-" << none << QByteArray("prog") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("已在当前文件夹“@W/cwd”和 PATH 列出的文件夹中查找过");
    QTest::newRow("bare name not looked for in the working folder")
        << QStringList{"program other/prog"} << "-" << none << QByteArray("prog") << QByteArray("@W/other") << false
        << int(ERROR_FILE_NOT_FOUND) << notFound;
    // Since cwd/sub does not exist, the fault is the path and not the file, and the fitting
    // program in pathA must not be used in its place.
    QTest::newRow("relative name not looked for on PATH")
        << QStringList{"program pathA/sub/prog"} << "pathA" << none << QByteArray("sub/prog") << none << false
        << int(ERROR_PATH_NOT_FOUND) << noPath;
    QTest::newRow("missing folder") << QStringList{} << "-" << none << QByteArray("nosuchdir/x") << none << false
                                    << int(ERROR_PATH_NOT_FOUND) << noPath;
    QTest::newRow("missing folder, backslash form")
        << QStringList{} << "-" << none << QByteArray("nosuchdir\\x.chm") << none << false
        << int(ERROR_PATH_NOT_FOUND) << noPath;
    // Pairs with the two rows above for absent folders: here cwd/help exists and just the file is
    // absent, so the code changes from "path" to "file" not found. The message names the current
    // folder from which the relative name was taken.
    QTest::newRow("missing file in a folder that exists")
        << QStringList{"dir cwd/help"} << "-" << none << QByteArray("help\\x.chm") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("已在文件夹“@W/cwd”下查找过");
    QTest::newRow("a file taken for a folder")
        << QStringList{"doc cwd/readme.txt"} << "-" << none << QByteArray("readme.txt/x") << none << false
        << int(ERROR_PATH_NOT_FOUND) << noPath;
    // 300 bytes exceed the 255 that Linux file systems commonly allow for one name, so the lookup
    // fails with an error of its own kind, which must still come out as an ordinary "not found".
    QTest::newRow("name too long") << QStringList{} << "-" << none << QByteArray(300, 'n') << none << false
                                   << int(ERROR_FILE_NOT_FOUND) << notFound;
    QTest::newRow("non-ASCII missing name") << QStringList{} << "-" << none << QByteArray("报告.txt") << none
                                            << false << int(ERROR_FILE_NOT_FOUND) << notFound;
    QTest::newRow("missing hostile name") << QStringList{} << "pathA" << none
                                          << QByteArray("-rf;$(touch INJECTED)") << none << false
                                          << int(ERROR_FILE_NOT_FOUND) << notFound;
    QTest::newRow("document of a type without a handler")
        << QStringList{"pic cwd/picture.png"} << "-" << none << QByteArray("picture.png") << none << false
        << int(SE_ERR_NOASSOC) << noAssoc;
    const QString notAProgram = QStringLiteral("不是有效的程序");
    QTest::newRow("executable picture, a type without a handler")
        << QStringList{"script cwd/photo.jpg"} << "-" << none << QByteArray("photo.jpg") << none << false
        << int(SE_ERR_NOASSOC) << noAssoc;
    QTest::newRow("broken ELF program") << QStringList{"badelf cwd/blob"} << "-" << none << QByteArray("blob") << none
                                        << false << int(ERROR_BAD_FORMAT) << notAProgram;
    QTest::newRow("program for another processor")
        << QStringList{"armelf cwd/tool"} << "-" << none << QByteArray("tool") << none << false
        << int(ERROR_BAD_FORMAT) << notAProgram;
    const QString noExec = QStringLiteral("没有执行权限");
    // The contents show a program, so the useful answer is that the execute bit is absent, and not
    // that no application is associated with it.
    QTest::newRow("program without its execute bit")
        << QStringList{"program-ro cwd/tool"} << "-" << none << QByteArray("tool") << none << false
        << int(SE_ERR_ACCESSDENIED) << noExec;
    QTest::newRow("script named as a program without its execute bit")
        << QStringList{"script-ro cwd/mirelo.exe"} << "-" << none << QByteArray("mirelo.exe") << none << false
        << int(SE_ERR_ACCESSDENIED) << noExec;
    QTest::newRow("script without its execute bit")
        << QStringList{"script-ro cwd/tool"} << "-" << none << QByteArray("tool") << none << false
        << int(SE_ERR_ACCESSDENIED) << noExec;
    // The planted program's whole name again contains the backslash. Here cwd has no folder
    // "help", so the right answer is an error about the path, and not a start from PATH.
    QTest::newRow("backslash name never looked for on PATH")
        << QStringList{"program pathA/help\\zomeral.chm"} << "pathA" << none << QByteArray("help\\zomeral.chm")
        << none << false << int(ERROR_PATH_NOT_FOUND) << noPath;
    // "C:" could be read as a URL scheme with one letter. It has to be taken as a path whose
    // folder is not there.
    QTest::newRow("Windows drive path")
        << QStringList{} << "-" << none << QByteArray("C:\\windows\\notepad.exe") << none << false
        << int(ERROR_PATH_NOT_FOUND) << noPath;
    // The same path exists on this computer, so ignoring the host part would open a local file
    // under another computer's name. Compare the row with localhost in opensWithTheDesktop_data(),
    // which succeeds.
    QTest::newRow("file URL of another computer")
        << QStringList{"doc other/readme.txt"} << "-" << none << QByteArray("file://otherhost@W/other/readme.txt")
        << none << false << int(ERROR_FILE_NOT_FOUND) << notFound;
    // No such file exists and the form is that of a URL, so the answer is "no association" instead
    // of "file not found".
    QTest::newRow("URL of a scheme without a handler")
        << QStringList{} << "-" << none << QByteArray("nosuchscheme:foo") << none << false << int(SE_ERR_NOASSOC)
        << noAssoc;
    QTest::newRow("verb other than open") << QStringList{"doc cwd/readme.txt"} << "-" << QByteArray("print")
                                          << QByteArray("readme.txt") << none << false << int(SE_ERR_NOASSOC)
                                          << noAssoc;
    QTest::newRow("script whose interpreter is missing")
        << QStringList{"nointerp cwd/broken.sh"} << "-" << none << QByteArray("broken.sh") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("找不到它的第一行（#!）指定的解释程序");
    // The kernel takes the rest of the first line as the interpreter's name, carriage return
    // included, so it looks for "/bin/sh\r". The message shows that name, because the script
    // itself plainly exists.
    QTest::newRow("script with Windows line ends: its interpreter is not found")
        << QStringList{"crlf cwd/tool"} << "-" << none << QByteArray("tool") << none << false
        << int(ERROR_FILE_NOT_FOUND) << QStringLiteral("找不到它的第一行（#!）指定的解释程序“/bin/sh\r”");
    QTest::newRow("file without any permission")
        << QStringList{"locked cwd/locked.txt"} << "-" << none << QByteArray("locked.txt") << none << true
        << int(SE_ERR_ACCESSDENIED) << denied;
    // A file we may execute but not read: the name rule holds all the same.
    QTest::newRow("execute-only document")
        << QStringList{"doc-xo cwd/secret.txt"} << "-" << none << QByteArray("secret.txt") << none << true
        << int(SE_ERR_ACCESSDENIED) << denied;
    QTest::newRow("folder without any permission on the way")
        << QStringList{"closed cwd/closed"} << "-" << none << QByteArray("closed/inside.txt") << none << true
        << int(SE_ERR_ACCESSDENIED) << denied;
}

// Besides the code, this checks that there is exactly one message with the right owner, caption
// and text, and that nothing was started, neither the requested program nor something hidden in
// its name.
void ShellTest::failures()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, path);
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, directory);
    QFETCH(bool, unprivileged);
    QFETCH(int, code);
    QFETCH(QString, reason);
    create(setup);
    setPath(path);
    file = expand(file);
    directory = expand(directory);

    // Declared outside the block, so that the result outlives the lowered privileges and the
    // checks below run with the normal ones.
    HINSTANCE rc;
    {
        // Root may read files regardless of their permission bits, which would make the permission
        // rows succeed. Ownership by a pointer lets the lowering depend on the row and end with
        // the block, also when a check inside it leaves the function.
        std::unique_ptr<NoDacOverride> lowered;
        if (unprivileged) {
            lowered = std::make_unique<NoDacOverride>();
            // The case means nothing if this process can still look inside.
            const QByteArray probe = work(QFile::decodeName(file).startsWith("closed") ? "cwd/closed/inside.txt"
                                                                                        : "cwd/" + QFile::decodeName(file))
                                         .toLocal8Bit();
            const int fd = ::open(probe.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            // errno still comes from open(), as close() runs just when open() has succeeded.
            // Asking for EACCES in particular tells a real refusal from a fixture that was not
            // created.
            QVERIFY2(fd < 0 && errno == EACCES, "the test cannot take away its own permissions");
        }
        rc = ShellExecuteA(&m_owner, verb.isNull() ? "open" : verb.constData(), file.constData(), nullptr,
                           directory.isNull() ? nullptr : directory.constData(), SW_SHOWNORMAL);
    }
    QCOMPARE(int(rc), code);
    QCOMPARE(m_boxes.size(), 1);
    const Box& box = m_boxes.first();
    const QString shown = QFile::decodeName(file);
    QCOMPARE(box.owner, &m_owner);
    // The caption and the quoted name in the text are the name as it was requested, with @W
    // expanded, and not a resolved or absolute form.
    QCOMPARE(box.caption, shown);
    QCOMPARE(box.type, unsigned(MB_OK | MB_ICONERROR));
    QVERIFY2(box.text.contains(QStringLiteral("“") + shown + QStringLiteral("”")), qPrintable(box.text));
    // The reason may hold @W, which expand() replaces in bytes, hence the way from text to bytes
    // and back.
    QVERIFY2(box.text.contains(QFile::decodeName(expand(QFile::encodeName(reason)))), qPrintable(box.text));
    QCOMPARE(ourChildren(), QStringList());
    QVERIFY(!QFile::exists(g_marker));
    QVERIFY(!injected());
}

// The order for a Windows program: the desktop's association, then Wine on
// PATH, then a message. The made-up desktop of this run either has an
// application for Windows programs or (in a run of its own) has none.
void ShellTest::windowsPrograms_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("started"); // what must run; empty: nothing
    QTest::addColumn<int>("code");                  // when nothing runs
    QTest::addColumn<QString>("reason");            // the message when nothing runs

    const QByteArray file = "mirelo.exe";
    const QString wine = QStringLiteral("program pathA/wine");
    // Which rows exist depends on the environment of the run. With an association the slot returns
    // early, after two rows if the kernel can run Windows programs and after four otherwise; the
    // Wine rows below are built just when there is no association.
    if (!withoutWindowsAssociation()) {
        // A fake Wine lies on PATH in these rows as well, so the arguments reported by the handler
        // prove that the association was preferred.
        const QList<QByteArray> handler {QFile::encodeName(g_selfPath), "file", "@W/cwd/mirelo.exe"};
        if (kernelRunsWindowsPrograms()) {
            // The kernel's handler (this binary, given the file's path alone)
            // is not asked: the desktop's association is.
            QTest::newRow("the desktop's association, though the kernel could run it")
                << QStringList{"winprog cwd/mirelo.exe", wine} << "pathA" << file << handler << 0 << QString();
            QTest::newRow("no execute bit: the desktop's association")
                << QStringList{"winprog-ro cwd/mirelo.exe", wine} << "pathA" << file << handler << 0 << QString();
            return;
        }
        QTest::newRow("the desktop's association before Wine")
            << QStringList{"winprog cwd/mirelo.exe", wine} << "pathA" << file << handler << 0 << QString();
        QTest::newRow("the desktop's association, no execute bit")
            << QStringList{"winprog-ro cwd/mirelo.exe", wine} << "pathA" << file << handler << 0 << QString();
        QTest::newRow("the desktop's association, whatever the name")
            << QStringList{"winprog cwd/setup", wine} << "pathA" << QByteArray("setup")
            << QList<QByteArray>{QFile::encodeName(g_selfPath), "file", "@W/cwd/setup"} << 0 << QString();
        QTest::newRow("the desktop's association is trusted with any kind")
            << QStringList{"winprogarm cwd/mirelo.exe", "elf32 pathA/wine"} << "pathA" << file << handler << 0
            << QString();
        return;
    }
    // Wine's own start, by its Windows path, shows the window normally and
    // keeps the folder.
    const QList<QByteArray> wineStart {"@W/pathA/wine", "C:\\windows\\system32\\start.exe", "/d", ".", "/unix"};
    // The complete list for the plain case has six entries: Wine's path, start.exe, "/d", ".",
    // "/unix" and the program's absolute path. Rows for other names append their own path to
    // wineStart instead.
    const QList<QByteArray> throughWine = wineStart + QList<QByteArray>{"@W/cwd/mirelo.exe"};
    // An empty list tells windowsPrograms() to expect a refusal with the code and message of the
    // row.
    const QList<QByteArray> nothing;
    const int noAssoc = SE_ERR_NOASSOC;
    const int bad = ERROR_BAD_FORMAT;
    QTest::newRow("Wine on PATH")
        << QStringList{"winprog cwd/mirelo.exe", wine} << "pathB:pathA" << file << throughWine << 0 << QString();
    QTest::newRow("Wine on PATH, no execute bit")
        << QStringList{"winprog-ro cwd/mirelo.exe", wine} << "pathA" << file << throughWine << 0 << QString();
    QTest::newRow("Wine on PATH, by relative name in backslash form")
        << QStringList{"winprog cwd/tools/mirelo.exe", wine} << "pathA" << QByteArray("tools\\mirelo.exe")
        << wineStart + QList<QByteArray>{"@W/cwd/tools/mirelo.exe"} << 0 << QString();
    QTest::newRow("64-bit program") << QStringList{"winprog64 cwd/mirelo.exe", wine} << "pathA" << file
                                    << throughWine << 0 << QString();
    QTest::newRow("16-bit program") << QStringList{"winprog16 cwd/mirelo.exe", wine} << "pathA" << file
                                    << throughWine << 0 << QString();
    QTest::newRow("DOS program with DOSBox")
        << QStringList{"dosprog cwd/mirelo.exe", wine, "program pathA/dosbox"} << "pathA" << file << throughWine
        << 0 << QString();
    // What Wine needs besides itself is its own business.
    QTest::newRow("DOS program without DOSBox")
        << QStringList{"dosprog cwd/mirelo.exe", wine} << "pathA" << file << throughWine << 0 << QString();
    // A Wine other than Debian's script is trusted to know its halves; this
    // one is only an ELF header, which cannot start.
    QTest::newRow("64-bit program, a 32-bit Wine of its own build: started")
        << QStringList{"winprog64 cwd/mirelo.exe", "elf32 pathA/wine"} << "pathA" << file << nothing << bad
        << QStringLiteral("Wine（“@W/pathA/wine”）无法启动");
    // A complete refusal about the program itself, used where its header shows a machine that does
    // not fit or ends too early. Wine is present in these rows, so it is not what is lacking.
    const QString notAProgram = QStringLiteral("“mirelo.exe”不是有效的程序，无法运行。");
    QTest::newRow("program for another machine")
        << QStringList{"winprogarm cwd/mirelo.exe", wine} << "pathA" << file << nothing << bad << notAProgram;
    QTest::newRow("header cut short") << QStringList{"winprogcut cwd/mirelo.exe", wine} << "pathA" << file
                                      << nothing << bad << notAProgram;
    const QString needWine = QStringLiteral("这是 Windows 程序，要在本系统上运行它，需要先安装 Wine（Debian 软件包“wine”）");
    // A program named wine exists in the work folder, but in a folder that PATH does not list, so
    // it must not be used.
    QTest::newRow("no Wine on PATH")
        << QStringList{"winprog cwd/mirelo.exe", "program other/wine"} << "pathA:pathB" << file << nothing
        << noAssoc << needWine;
    // The "-" does not mean an unset PATH here: windowsPrograms() puts the relative folder "bin"
    // on PATH for it. cwd/bin/wine is then reachable through PATH, but a relative entry must not
    // supply Wine.
    QTest::newRow("Wine only in a relative PATH folder")
        << QStringList{"winprog cwd/mirelo.exe", "program cwd/bin/wine"} << "-" << file << nothing << noAssoc
        << needWine;
    // A Wine that cannot start is named as the fault, not the program.
    QTest::newRow("no execute bit on Wine: no Wine")
        << QStringList{"winprog cwd/mirelo.exe", "doc pathA/wine"} << "pathA" << file << nothing << noAssoc
        << needWine;
    // The code is ERROR_BAD_FORMAT, not the "no association" of a machine without Wine, so a
    // caller can tell a Wine that does not start from one that is not installed. The message gives
    // both the fault and its cause, on two lines.
    QTest::newRow("Wine whose interpreter is missing")
        << QStringList{"winprog cwd/mirelo.exe", "nointerp pathA/wine"} << "pathA" << file << nothing << bad
        << QStringLiteral("Wine（“@W/pathA/wine”）无法启动。\n无法运行脚本“@W/pathA/wine”：找不到它的第一行");
    QTest::newRow("Wine for another machine")
        << QStringList{"winprog cwd/mirelo.exe", "armelf pathA/wine"} << "pathA" << file << nothing << bad
        << QStringLiteral("Wine（“@W/pathA/wine”）无法启动。\n“@W/pathA/wine”不是有效的程序");
}

// A row either starts something or is refused, and the list "started" decides which set of checks
// applies. In rows that start something the code is 0 and is not looked at.
void ShellTest::windowsPrograms()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, path);
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, started);
    QFETCH(int, code);
    QFETCH(QString, reason);
    create(setup);
    // setPath() makes each folder absolute, so the relative entry has to be written by hand. The
    // result is "bin:" followed by the absolute pathB; "bin" counts from the current folder, cwd.
    if (path == QLatin1String("-"))
        qputenv("PATH", "bin:" + QFile::encodeName(work("pathB")));
    else
        setPath(path);

    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", file.constData(), nullptr, nullptr, SW_SHOWNORMAL);
    QCOMPARE(ourChildren(), QStringList());
    if (started.isEmpty()) {
        QCOMPARE(int(rc), code);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, QFile::decodeName(file));
        QVERIFY2(m_boxes[0].text.contains(QStringLiteral("“") + QFile::decodeName(file) + QStringLiteral("”")),
                 qPrintable(m_boxes[0].text));
        QVERIFY2(m_boxes[0].text.contains(QFile::decodeName(expand(reason.toUtf8()))), qPrintable(m_boxes[0].text));
        QVERIFY(!QFile::exists(g_marker));
        return;
    }
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    // The rows were built before the work folder existed, so the expected arguments are completed
    // only now. Arguments without @W stay as they are.
    for (QByteArray& arg : started)
        arg = expand(arg);
    // The tools find their data in the folder they were started from.
    verifyStarted(started, work("cwd"));
}

// Debian's Wine and its two halves as they are installed, or damaged:
// bind mounts over the real files, in the private mount namespace of
// tst_shell_wine_halves, so that nothing of the machine's changes. A half
// counts only when its loader and its ntdll.so are ELF files of its
// machine; a 64-bit program needs the 64-bit half, any other the 32-bit one.
void ShellTest::wineHalves_data()
{
    QTest::addColumn<QString>("kind");         // of the Windows program
    // The source can be a real file, or "@empty" for the empty file that the test creates. An
    // empty list leaves the installation as it is.
    QTest::addColumn<QStringList>("mounts");   // "source target": what is put in a file's place
    QTest::addColumn<QString>("refusal");      // empty: Wine is started

    const QString loader32 = QStringLiteral("/usr/lib/wine/wine");
    const QString loader64 = QStringLiteral("/usr/lib/wine/wine64");
    const QString ntdll32 = QStringLiteral("/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so");
    const QString ntdll64 = QStringLiteral("/usr/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so");
    const QString needs32 = QStringLiteral("运行它需要 Wine 的 32 位部分，而本系统上没有安装");
    const QString no32 = QStringLiteral("这是 32 位 Windows 程序，") + needs32;
    const QString no64 = QStringLiteral("这是 64 位 Windows 程序，而本系统上 Wine 的 64 位部分没有安装");
    const QStringList intact;
    // Binding /dev/null over the 32-bit loader leaves the name in place but nothing in it that
    // could be an ELF file, which has to count as "not installed".
    const QStringList only64 {"/dev/null " + loader32};

    QTest::newRow("32-bit program") << "winprog" << intact << QString();
    QTest::newRow("16-bit program") << "winprog16" << intact << QString();
    QTest::newRow("64-bit program") << "winprog64" << intact << QString();
    QTest::newRow("64-bit program, only the 64-bit half") << "winprog64" << only64 << QString();
    QTest::newRow("32-bit program, only the 64-bit half") << "winprog" << only64 << no32;
    QTest::newRow("16-bit program, only the 64-bit half") << "winprog16" << only64 << "这是 16 位 Windows 程序，" + needs32;
    QTest::newRow("DOS program, only the 64-bit half") << "dosprog" << only64 << "这是 DOS 程序，" + needs32;
    // The file put in place is an intact ELF file, but for 64 bits. It tells a check of the
    // machine from a check that merely looks for an ELF header or for the file's existence.
    QTest::newRow("32-bit loader of another machine")
        << "winprog" << QStringList{loader64 + ' ' + loader32} << no32;
    // Here the loader stays intact and just the library is empty, so a check of the loader alone
    // would wrongly let the program start.
    QTest::newRow("32-bit ntdll.so empty") << "winprog" << QStringList{"@empty " + ntdll32} << no32;
    QTest::newRow("32-bit ntdll.so of another machine") << "winprog" << QStringList{ntdll64 + ' ' + ntdll32} << no32;
    QTest::newRow("64-bit loader of another machine")
        << "winprog64" << QStringList{loader32 + ' ' + loader64} << no64;
    QTest::newRow("64-bit ntdll.so empty") << "winprog64" << QStringList{"@empty " + ntdll64} << no64;
    QTest::newRow("64-bit ntdll.so of another machine")
        << "winprog64" << QStringList{ntdll32 + ' ' + ntdll64} << no64;
}

// Puts a damaged installation together for one row, starts a Windows program, and expects either
// the fake Wine to run or a message that names the lacking half.
void ShellTest::wineHalves()
{
    // Both conditions are needed: without a private namespace the mounts would be seen by the
    // whole machine, and with an association for Windows programs the request would not get as far
    // as Wine.
    if (!qEnvironmentVariableIsSet("QUENVAR_TEST_PRIVATE_MOUNTS") || !withoutWindowsAssociation())
        QSKIP("needs a private mount namespace; run by tst_shell_wine_halves");
    QFETCH(QString, kind);
    QFETCH(QStringList, mounts);
    QFETCH(QString, refusal);
    // Past the skip this run is meant for these cases, so an incomplete Wine installation is a
    // failure, not a reason to skip.
    for (const char* file : {"/usr/bin/wine", "/usr/lib/wine/wine", "/usr/lib/wine/wine64"}) {
        if (!QFile::exists(QLatin1String(file)))
            QFAIL(qPrintable(QStringLiteral("%1 is missing: install wine, wine64 and wine32:i386").arg(file)));
    }
    create({kind + QStringLiteral(" cwd/mirelo.exe"), QStringLiteral("doc empty")});
    // The "doc" fixture holds text; cut to zero bytes it serves as the source for "@empty".
    QVERIFY(QFile::resize(work("empty"), 0));
    // Debian's wine script in a folder of PATH, which starts the fake.
    const QByteArray fake = execQuote(g_selfPath).replace("\\\\", "\\");
    // The script passes its own path and then its arguments to the fake. That is why the list
    // expected at the end begins with the fake's path, followed by pathA/wine and the arguments
    // for start.exe.
    QVERIFY(writeFile(work("pathA/wine"),
                      "#!/bin/sh\n# Debian's: /usr/lib/wine/wine, else wine64\nexec " + fake + " \"$0\" \"$@\"\n",
                      kExecutable));
    setPath(QStringLiteral("pathA"));

    // Undoes the mounts when the function is left, also through a failed check. Without it, the
    // damage of one row would still be there for the next.
    struct Mounts {
        QList<QByteArray> targets;
        ~Mounts()
        {
            // The last mount is removed first, since a later one may lie on top of an earlier one.
            for (auto it = targets.crbegin(); it != targets.crend(); ++it)
                umount2(it->constData(), 0);
        }
    } mounted;
    for (const QString& m : mounts) {
        // Example: "@empty /x/ntdll.so" splits at the first space into the source "@empty" and the
        // target "/x/ntdll.so". The placeholder is replaced after the split, so a space in the
        // work folder's path would not disturb it.
        const QByteArray source = QFile::encodeName(m.section(' ', 0, 0).replace("@empty", work("empty")));
        const QByteArray target = QFile::encodeName(m.section(' ', 1));
        QVERIFY2(mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0,
                 qPrintable(m + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno))));
        // Noted just after the mount has succeeded, so the destructor does not unmount something
        // this row did not mount.
        mounted.targets.append(target);
    }

    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", "mirelo.exe", nullptr, nullptr, SW_SHOWNORMAL);
    QCOMPARE(ourChildren(), QStringList());
    if (!refusal.isEmpty()) {
        // An absent half gives the same code as an absent Wine; it is the message that tells them
        // apart.
        QCOMPARE(int(rc), int(SE_ERR_NOASSOC));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(QStringLiteral("“mirelo.exe”：") + refusal), qPrintable(m_boxes[0].text));
        QVERIFY(!QFile::exists(g_marker));
        return;
    }
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    verifyStarted({QFile::encodeName(g_selfPath), QFile::encodeName(work("pathA/wine")),
                   "C:\\windows\\system32\\start.exe", "/d", ".", "/unix", QFile::encodeName(work("cwd/mirelo.exe"))},
                  work("cwd"));
}

// Where no viewer of compiled help is installed, the message names the
// package that gives one, and what the other viewer may do.
void ShellTest::helpWithoutViewer()
{
    if (!withoutWindowsAssociation())
        QSKIP("this desktop has a viewer; run by tst_shell_without_windows_association");
    // The document exists, so the refusal can come only from the viewer that is lacking, and the
    // message must show the name in the backslash form of the request.
    create({"doc cwd/help/zomeral.chm"});
    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", "help\\zomeral.chm", nullptr, nullptr, SW_SHOWNORMAL);
    QCOMPARE(int(rc), int(SE_ERR_NOASSOC));
    QCOMPARE(m_boxes.size(), 1);
    const QString text = m_boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("“help\\zomeral.chm”")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("请安装帮助查看程序 kchmviewer（Debian 软件包“kchmviewer”），然后再试。")),
             qPrintable(text));
    // xchm is no equal choice: it shows such files' pages as HTML source.
    QVERIFY2(text.contains(QStringLiteral("xchm（Debian 软件包“xchm”）可能把帮助的页面显示为 HTML 源代码")),
             qPrintable(text));
    QVERIFY(!QFile::exists(g_marker));
}

// A program we may execute but not read is started: the kernel reads it.
// What runs then is its own business, a script's interpreter included (one
// that cannot read the script fails by itself, as after any start), and a
// set-user-ID program runs with its owner's privilege. As root, the test
// gives up the powers another user lacks (reading anything, tracing past a
// set-user-ID exec).
void ShellTest::executeOnlyProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("interpreted"); // the fake runs as the file's interpreter
    // The effective user ID the program must report. 65534 is the customary number of the user
    // nobody; -1 means that it has to equal the test's own.
    QTest::addColumn<long>("euid");        // -1: ours

    QTest::newRow("program") << "program-xo" << false << -1L;
    // The kernel starts the interpreter and gives it the script's path, so the arguments begin
    // with the work folder's "interpreter" and the tool comes second.
    QTest::newRow("script: its interpreter runs") << "interpreted-xo" << true << -1L;
    QTest::newRow("set-user-ID program: as its owner") << "setuid" << false << 65534L;
}

void ShellTest::executeOnlyProgram()
{
    QFETCH(QString, kind);
    QFETCH(bool, interpreted);
    QFETCH(long, euid);
    // Giving a file to another user takes root's power, so as an ordinary user this row cannot be
    // set up at all.
    if (euid >= 0 && geteuid() != 0)
        QSKIP("only root can make another user's set-user-ID program");
    create({kind + QStringLiteral(" cwd/tool")});
    const QByteArray tool = QFile::encodeName(work("cwd/tool"));
    // The set-user-ID program writes its marker as nobody, who may not enter
    // root's TMPDIR (such as a folder in /root): into a folder of its own
    // under /tmp, which every user may enter.
    std::optional<QTemporaryDir> forNobody;
    const QString desktopMarker = g_marker;
    // The marker's path is kept twice: g_marker is where the test looks, and the environment
    // variable tells the started program where to write. Both must change together and come back
    // together. The guard is declared after forNobody, so it runs before that folder is deleted.
    const auto restoreMarker = qScopeGuard([&] {
        g_marker = desktopMarker;
        qputenv(kMarkerVar, QFile::encodeName(g_marker));
    });
    if (euid >= 0) {
        forNobody.emplace(QStringLiteral("/tmp/tst_shell-setuid-XXXXXX"));
        QVERIFY(forNobody->isValid());
        // QTemporaryDir creates a folder that its owner alone may enter. The program runs as
        // another user and has to create its marker here, so the folder is opened to everyone.
        QVERIFY(chmod(QFile::encodeName(forNobody->path()).constData(), 0777) == 0);
        g_marker = forNobody->path() + QStringLiteral("/marker");
        qputenv(kMarkerVar, QFile::encodeName(g_marker));
    }

    HINSTANCE rc;
    {
        // The privileges are lowered after the fixtures are made, as making them may need root,
        // and for no longer than the start itself.
        NoDacOverride lowered((1u << CAP_SETUID) | (1u << CAP_SYS_PTRACE));
        const int fd = ::open(tool.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        // Proves the premise of the case: without it, a start that needs to read the program would
        // pass unnoticed whenever the test runs as root.
        QVERIFY2(fd < 0 && errno == EACCES, "the program can still be read");
        rc = ShellExecuteA(&m_owner, "open", "tool", nullptr, nullptr, SW_SHOWNORMAL);
    }
    QVERIFY2(rc > 32, qPrintable(QString::number(rc)));
    QCOMPARE(m_boxes.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(g_marker), 10000);
    QList<QByteArray> expected {tool};
    if (interpreted)
        expected.prepend(QFile::encodeName(work("interpreter")));
    verifyStarted(expected, work("cwd"));
    // The set-user-ID row must show the file owner's ID. If the start had suppressed the change of
    // privilege, the program would report the test's own ID here.
    QCOMPARE(readProbe(g_marker).euid, euid >= 0 ? euid : long(geteuid()));
}

// Copied away from the desktop plugin, or beside a damaged one
// (tests/shell-without-plugin.sh), the shell still starts programs but can
// hand nothing to the desktop, and says which file is missing or damaged and
// how to get it back.
void ShellTest::withoutDesktopPlugin_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("document") << QStringList{"doc cwd/readme.txt"} << QByteArray("readme.txt");
    QTest::newRow("help file") << QStringList{"doc cwd/help/zomeral.chm"} << QByteArray("help\\zomeral.chm");
    QTest::newRow("folder") << QStringList{"dir cwd/docs"} << QByteArray("docs");
    QTest::newRow("URL") << QStringList{} << QByteArray("https://example.invalid/");
}

// One body serves two runs, told apart by the variable's value: "missing" means that the plugin
// file is absent, another value that it is there but cannot be used. Both must give the same code
// and the same advice.
void ShellTest::withoutDesktopPlugin()
{
    if (!qEnvironmentVariableIsSet("QUENVAR_TEST_WITHOUT_DESKTOP_PLUGIN"))
        QSKIP("the desktop plugin is beside this binary; run by tests/shell-without-plugin.sh");
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, file);
    const QString plugin = QFileInfo(g_selfPath).absolutePath() + QStringLiteral("/quenvar-desktop.so");
    const bool missing = qgetenv("QUENVAR_TEST_WITHOUT_DESKTOP_PLUGIN") == "missing";
    // Checks that the run was set up as its variable says: the plugin must exist exactly when the
    // value is not "missing".
    QVERIFY2(QFileInfo::exists(plugin) != missing, qPrintable(plugin));
    create(setup);
    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", file.constData(), nullptr, nullptr, SW_SHOWNORMAL);
    QCOMPARE(int(rc), int(SE_ERR_DLLNOTFOUND));
    QCOMPARE(m_boxes.size(), 1);
    const QString text = m_boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("“") + QFile::decodeName(file) + QStringLiteral("”")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“") + plugin + QStringLiteral("”")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("请重新安装软件包“quenvar”")), qPrintable(text));
    QVERIFY(!QFile::exists(g_marker));
    // Nor did GIO come in another way.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // The maps list the libraries loaded into this process. GIO among them would mean that it is
    // linked or loaded outside the plugin, and the test would not show what happens without it.
    QVERIFY(!maps.readAll().contains("libgio-2.0"));
}

void ShellTest::emptyName_data()
{
    QTest::addColumn<bool>("null");
    QTest::newRow("null name") << true;
    QTest::newRow("empty name") << false;
}

// An absent name gives an error code but no message, unlike a name that is not found: there is
// nothing the message could name.
void ShellTest::emptyName()
{
    QFETCH(bool, null);
    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", null ? nullptr : "", nullptr, nullptr, SW_SHOWNORMAL);
    QCOMPARE(rc, ERROR_FILE_NOT_FOUND);
    QCOMPARE(m_boxes.size(), 0);
}

void ShellTest::hook_data()
{
    QTest::addColumn<QByteArray>("file");
    // A null array is passed as a null pointer and QByteArray("") as an empty string. The hook has
    // to report both as "no parameters", and likewise for the directory.
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<QByteArray>("directory");
    // What the hook returns: true lets the request continue, false ends it.
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("boxes");

    // The program exists, so without the hook it would start. The expected 42 is above 32 and thus
    // reads as success to the caller.
    QTest::newRow("stops a request") << QByteArray("prog") << QByteArray() << QByteArray() << false << 42 << 0;
    // The hook is asked before the file is looked for, so a stopped request causes no "not found"
    // message.
    QTest::newRow("stops a request that would fail")
        << QByteArray("nosuch.txt") << QByteArray() << QByteArray() << false << 42 << 0;
    QTest::newRow("sees parameters and directory")
        << QByteArray("prog") << QByteArray("-x") << QByteArray("@W/other") << false << 42 << 0;
    QTest::newRow("empty parameters and directory are none")
        << QByteArray("prog") << QByteArray("") << QByteArray("") << false << 42 << 0;
    // The request goes on to its ordinary end, here an error with one message, which shows that
    // the hook's consent changes nothing else.
    QTest::newRow("lets a request go on")
        << QByteArray("nosuch.txt") << QByteArray() << QByteArray() << true << int(ERROR_FILE_NOT_FOUND) << 1;
}

void ShellTest::hook()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, parameters);
    QFETCH(QByteArray, directory);
    QFETCH(bool, goOn);
    QFETCH(int, code);
    QFETCH(int, boxes);
    create({QStringLiteral("program cwd/prog")});
    directory = expand(directory);

    QList<TShellRequest> seen;
    // The lambda refers to locals of this function. cleanup() removes it after the function has
    // returned, and no request is made in between.
    setShellHook([&](const TShellRequest& r) {
        seen.append(r);
        return goOn;
    });
    const HINSTANCE rc = ShellExecuteA(&m_owner, "open", file.constData(),
                                       parameters.isNull() ? nullptr : parameters.constData(),
                                       directory.isNull() ? nullptr : directory.constData(), SW_SHOWNORMAL);
    QCOMPARE(int(rc), code);
    QCOMPARE(m_boxes.size(), boxes);
    // One call to the shell must mean one call of the hook, also when the request goes on and
    // fails.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].owner, &m_owner);
    QCOMPARE(seen[0].verb, QStringLiteral("open"));
    QCOMPARE(seen[0].file, QFile::decodeName(file));
    QCOMPARE(seen[0].hasParameters, !parameters.isEmpty());
    QCOMPARE(seen[0].hasDirectory, !directory.isEmpty());
    QCOMPARE(seen[0].show, SW_SHOWNORMAL);
    // A stopped request starts nothing: the program would be our child until
    // the launch returned, and would have been started by then.
    QCOMPARE(ourChildren(), QStringList());
    QVERIFY(!QFile::exists(g_marker));
}

// A request from a thread other than the main one must be refused with an exception before it has
// any effect. The hook returns false, so a wrongly accepted request would be stopped there and
// counted instead of opening the document.
void ShellTest::refusesOtherThreads()
{
    create({QStringLiteral("doc cwd/readme.txt")});
    int hookCalls = 0;
    setShellHook([&](const TShellRequest&) {
        ++hookCalls;
        return false;
    });
    bool threw = false;
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the whole process.
    std::thread other([&] {
        try {
            ShellExecuteA(nullptr, "open", "readme.txt", nullptr, nullptr, SW_SHOWNORMAL);
        } catch (const Exception&) {
            threw = true;
        }
    });
    // Has to come before the checks: join() makes the values written by the other thread visible
    // here, so plain variables are enough.
    other.join();
    QVERIFY(threw);
    // Zero calls show that the thread is checked ahead of the hook, whose code need not be
    // prepared for other threads.
    QCOMPARE(hookCalls, 0);
    QCOMPARE(m_boxes.size(), 0);
}

int main(int argc, char** argv)
{
    // The same binary is started again as the fake program or handler, so the common main function
    // decides what this process is to be; the test class is given to it as a template argument and
    // not created here.
    return fakeDesktopMain<ShellTest>(argc, argv, "tst_shell");
}

#include "tst_shell.moc"
