// The real windows under bad input and faults, with the shell really running:
// hostile names typed into the Add window, a thousand opens in a row, the
// current folder going away, and no PATH or locale.
//
// The test binary doubles as every program and document handler it starts
// (tests/fakedesktop.h): each start is written down with its arguments,
// folder and descriptors, so a case can tell exactly what was opened.

#include "app/mainblock.h"
#include "platform/application.h"
#include "platform/menus.h"
#include "platform/messagebox.h"
#include "platform/shell/shell.h"
#include "platform/stdctrls.h"
#include "tests/fakedesktop.h"
#include "tests/recording.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include <dirent.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// Removes a folder by the bytes of its entries' names, which QDir cannot
// do for names that are not UTF-8.
void removeTree(const QByteArray& path)
{
    nftw(path.constData(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// The numbers of this process's open descriptors.
QList<int> openDescriptors()
{
    QList<int> out;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d))
            out << atoi(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The descriptor lists of the fakes started so far, one a start.
QByteArrayList startsLogged()
{
    QFile log(g_marker + QStringLiteral(".log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = log.readAll().split('\n');
    lines.removeLast(); // after the last newline
    return lines;
}

} // namespace

class HostileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app;
    std::unique_ptr<QTemporaryDir> m_work;
    QList<Box> boxes;
    std::optional<SavedFolderAndPath> saved;

    QString work(const QString& rel) const { return m_work->path() + QLatin1Char('/') + rel; }
    QByteArray workBytes(const QByteArray& rel) const { return QFile::encodeName(m_work->path()) + '/' + rel; }

    void start()
    {
        app = startApplication();
        setMessageBoxHook([this](HWND owner, const String& text, const String& caption, unsigned type) {
            boxes.append({owner, text, caption, type});
        });
        createWindows();
    }

    void openFromAddWindow(const QString& name)
    {
        Form4->Edit1->Text = name;
        QTest::mouseClick(qobject_cast<TButton*>(Form4->findComponent(QStringLiteral("Button1")))->widget(),
                          Qt::LeftButton);
    }

    void create(const QByteArrayList& entries) { createFixtures(m_work->path(), entries); }

    void setPath(const char* value)
    {
        if (value)
            qputenv("PATH", value);
        else
            qunsetenv("PATH");
    }

private slots:
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_hostile-XXXXXX"));
        QVERIFY(m_work->isValid());
        for (const char* d : {"cwd", "other", "pathA"})
            QVERIFY(QDir().mkpath(work(QLatin1String(d))));
        saved.emplace();
        QVERIFY(QDir::setCurrent(work("cwd")));
        // A marker of this case's own: a fake still running from an earlier
        // case writes into that case's folder, which is gone.
        g_marker = work("marker");
        qputenv(kMarkerVar, QFile::encodeName(g_marker));
        boxes.clear();
    }

    void cleanup()
    {
        app.reset();
        setMessageBoxHook({});
        saved.reset();
        restorePermissions(m_work->path());
        removeTree(QFile::encodeName(m_work->path()));
        m_work.reset();
    }

    // A thousand starts from the Add window leave no zombie and no open
    // descriptor behind, and no program inherits any but 0, 1 and 2. First,
    // while this process is small: under the sanitizers a fork costs in
    // proportion to the memory in use.
    void manyOpensLeaveNothingBehind()
    {
        constexpr int kOpens = 1000;
        create({"program cwd/prog"});
        start();
        Form4->Show();
        // The first start may set up what the later ones reuse.
        openFromAddWindow(QStringLiteral("prog"));
        QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), 1, 10000);
        QCOMPARE(boxes.size(), 0);

        const QList<int> before = openDescriptors();
        for (int i = 0; i < kOpens; ++i)
            openFromAddWindow(QStringLiteral("prog"));
        const QList<int> after = openDescriptors();
        QCOMPARE(boxes.size(), 0);
        // Qt or GLib may close one of theirs meanwhile; none may be added.
        for (int fd : after)
            QVERIFY2(before.contains(fd), qPrintable(QStringLiteral("descriptor %1 is new").arg(fd)));
        QCOMPARE(ourChildren(), QStringList());

        QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), kOpens + 1, 120000);
        for (const QByteArray& fds : startsLogged())
            QCOMPARE(fds, QByteArray("0 1 2"));
        QCOMPARE(ourChildren(), QStringList());
    }

    // What the Add window adds to the shell's handling of names (whose
    // tests hold the matrix of hostile names): the name goes as typed, spaces
    // and all, a pasted NUL and bytes that are not UTF-8 open nothing else,
    // and a long name is no trouble. Each either opens exactly the file it
    // names or fails with the shell's message naming it.
    void namesThroughTheAddWindow_data()
    {
        QTest::addColumn<QByteArrayList>("setup");
        QTest::addColumn<QString>("typed");         // what the path field holds
        QTest::addColumn<QString>("outcome");       // program, fails or nothing
        QTest::addColumn<QByteArray>("opened");     // relative to the work folder

        const QByteArray none;
        auto row = [](const char* label) -> QTestData& { return QTest::newRow(label); };

        row("empty") << QByteArrayList{"program cwd/prog"} << "" << "nothing" << none;
        row("spaces only") << QByteArrayList{"program cwd/prog", "program cwd/   "} << "   " << "program"
                           << QByteArray("cwd/   ");
        row("spaces only, no such file") << QByteArrayList{"program cwd/prog"} << "   " << "fails" << none;
        row("leading and trailing spaces are part of the name")
            << QByteArrayList{"program cwd/prog", "program cwd/ prog "} << " prog " << "program"
            << QByteArray("cwd/ prog ");
        row("leading and trailing spaces, only the bare name exists")
            << QByteArrayList{"program cwd/prog"} << " prog " << "fails" << none;
        // The field keeps a NUL that is pasted into it.
        row("NUL inside the name") << QByteArrayList{"program cwd/prog"} << QString::fromUtf8("prog\0junk", 9)
                                   << "fails" << none;

        QByteArray deep;
        while (deep.size() < 4000 - 210)
            deep += QByteArray(200, 'd') + '/';
        deep += QByteArray(4000 - deep.size(), 'p');
        row("existing name of 4000 bytes") << QByteArrayList{"program cwd/" + deep} << QString::fromLatin1(deep)
                                           << "program" << QByteArray("cwd/" + deep);
        row("one component of 4 KiB") << QByteArrayList{} << QString(4096, QLatin1Char('n')) << "fails" << none;
        QString beyond;
        while (beyond.size() <= PATH_MAX)
            beyond += QString(200, QLatin1Char('d')) + QLatin1Char('/');
        row("beyond PATH_MAX") << QByteArrayList{} << beyond + "prog" << "fails" << none;

        // Qt 6 reads bytes that are not UTF-8 as U+FFFD, so the name the
        // file dialog gives back cannot name that file: it fails, and opens
        // nothing else.
        row("bytes that are not UTF-8") << QByteArrayList{"doc cwd/caf\xe9.txt", "doc cwd/caf.txt"}
                                        << QFile::decodeName("caf\xe9.txt") << "fails" << none;
    }

    void namesThroughTheAddWindow()
    {
        QFETCH(QByteArrayList, setup);
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, opened);
        create(setup);
        setPath(QFile::encodeName(work("pathA")).constData());
        start();
        Form4->Show();
        openFromAddWindow(typed);
        // The field holds the name as typed: nothing was trimmed or lost.
        QCOMPARE(QString(Form4->Edit1->Text), typed);
        QVERIFY(!Application->terminated());
        QCOMPARE(ourChildren(), QStringList());

        if (outcome == QLatin1String("fails")) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].owner, Form4->Handle());
            QCOMPARE(boxes[0].caption, typed);
            QCOMPARE(boxes[0].type, unsigned(MB_OK | MB_ICONERROR));
            QVERIFY2(boxes[0].text.contains(QStringLiteral("“") + typed + QStringLiteral("”")),
                     qPrintable(boxes[0].text.left(300)));
            QVERIFY2(boxes[0].text.contains(QStringLiteral("找不到文件")), qPrintable(boxes[0].text.left(300)));
        } else {
            QCOMPARE(boxes.size(), 0);
        }
        if (outcome == QLatin1String("fails") || outcome == QLatin1String("nothing")) {
            // Anything started would have been started by now: a program is
            // running when the shell returns, a handler soon after.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(g_marker));
            QCOMPARE(startsLogged().size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), 1, 10000);
            verifyStarted({workBytes(opened)}, work("cwd"));
        }
    }

    // The current folder removed or closed while the launcher runs: a
    // program named by its full path still starts, a click on a tool shows
    // the shell's reason, and the launcher still ends.
    void currentFolderGone_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("removed") << true << QStringLiteral("找不到路径");
        QTest::newRow("made unreadable") << false << QStringLiteral("拒绝访问");
    }

    void currentFolderGone()
    {
        QFETCH(bool, removed);
        QFETCH(QString, reason);
        create({"program other/prog", "program cwd/here/mirelo.exe"});
        QVERIFY(QDir::setCurrent(work("cwd/here")));
        setPath(QFile::encodeName(work("pathA")).constData());
        start();
        Form2->Show();

        std::unique_ptr<NoDacOverride> lowered;
        if (removed) {
            QVERIFY(QDir(work("cwd/here")).removeRecursively());
        } else {
            QVERIFY(chmod(QFile::encodeName(work("cwd/here")).constData(), 0) == 0);
            lowered = std::make_unique<NoDacOverride>();
            struct stat st {};
            QVERIFY2(stat("mirelo.exe", &st) != 0 && errno == EACCES, "the test cannot take away its own permissions");
        }

        Form4->Show();
        openFromAddWindow(work("other/prog"));
        QCOMPARE(boxes.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), 1, 10000);
        QCOMPARE(readProbe(g_marker).argv, QList<QByteArray>{QFile::encodeName(work("other/prog"))});
        QVERIFY(!Application->terminated());

        QTest::mouseClick(Form2->Image1chilun->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        lowered.reset();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].caption, QStringLiteral("mirelo.exe"));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("“mirelo.exe”")), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.contains(reason), qPrintable(boxes[0].text));
        QVERIFY(Application->terminated());
        QTest::qWait(200);
        QCOMPARE(startsLogged().size(), 1);
    }

    // A click that started its tool ends the launcher: the clicks still
    // queued behind it (a double or triple click) start nothing more, by
    // mouse or by key.
    void oneStartForManyClicks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("triple click") << "mouse";
        QTest::newRow("Enter held down") << "keys";
    }

    void oneStartForManyClicks()
    {
        QFETCH(QString, how);
        create({"program cwd/mirelo.exe"});
        start();
        Form2->Show();
        int requests = 0;
        setShellHook([&requests](const TShellRequest&) {
            ++requests;
            return false;
        });
        QWidget* gear = Form2->Image1chilun->widget();
        for (int i = 0; i < 3; ++i) {
            if (how == QLatin1String("mouse")) {
                QTest::mouseClick(gear, Qt::LeftButton, {}, QPoint(20, 20));
            } else {
                gear->setFocus();
                QTest::keyClick(gear, Qt::Key_Return);
            }
        }
        setShellHook({});
        QCOMPARE(requests, 1);
        QVERIFY(Application->terminated());
    }

    // Without PATH only the current folder is searched for a bare name;
    // documents still go to their handler.
    void withoutPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("opened");
        QTest::newRow("program in the current folder") << "prog" << "program" << QByteArray("cwd/prog");
        QTest::newRow("document") << "readme.txt" << "handler" << QByteArray("cwd/readme.txt");
        QTest::newRow("program found only on a usual PATH") << "sh" << "fails" << QByteArray();
    }

    void withoutPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, opened);
        create({"program cwd/prog", "doc cwd/readme.txt"});
        setPath(nullptr);
        start();
        Form4->Show();
        openFromAddWindow(typed);
        QVERIFY(!Application->terminated());
        if (outcome == QLatin1String("fails")) {
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].text.contains(QStringLiteral("找不到文件“sh”")), qPrintable(boxes[0].text));
            QTest::qWait(200);
            QCOMPARE(startsLogged().size(), 0);
            return;
        }
        QCOMPARE(boxes.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), 1, 10000);
        const QList<QByteArray> expected = outcome == QLatin1String("program")
            ? QList<QByteArray>{workBytes(opened)}
            : QList<QByteArray>{QFile::encodeName(g_selfPath), "file", workBytes(opened)};
        QCOMPARE(readProbe(g_marker).argv, expected);
    }

    // With no locale variable at all the menus have no access keys, and the
    // texts, messages and names are still Chinese.
    void withoutLocale()
    {
        QByteArrayList unset;
        for (char** e = environ; *e; ++e) {
            const QByteArray name = QByteArray(*e).left(QByteArray(*e).indexOf('='));
            if (name.startsWith("LC_") || name == "LANG" || name == "LANGUAGE")
                unset << name;
        }
        QByteArrayList saved;
        for (const QByteArray& name : unset)
            saved << qgetenv(name.constData());
        for (const QByteArray& name : unset)
            qunsetenv(name.constData());
        auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < unset.size(); ++i)
                qputenv(unset[i].constData(), saved[i]);
        });
        for (char** e = environ; *e; ++e)
            QVERIFY2(!QByteArray(*e).startsWith("LC_") && !QByteArray(*e).startsWith("LANG"), *e);

        create({"program cwd/计算器"});
        start();
        Form2->Show();
        auto caption = [](const char* name) {
            return QString(Form2->findChild<TMenuItem*>(QLatin1String(name))->Caption);
        };
        QCOMPARE(caption("N1"), QStringLiteral("文件"));
        QCOMPARE(caption("N10"), QStringLiteral("帮助"));
        Form2->findChild<TMenuItem*>(QStringLiteral("N1"))->Menu()->popup(QPoint(0, 0));
        QCOMPARE(caption("N5"), QStringLiteral("退出"));
        QCOMPARE(caption("N2"), QStringLiteral("添加"));
        Form2->findChild<TMenuItem*>(QStringLiteral("N1"))->Menu()->hide();
        QCOMPARE(QString(Form2->Image1chilun->Hint), QStringLiteral("齿轮传动设计计算"));

        Form4->Show();
        openFromAddWindow(QStringLiteral("计算器"));
        QCOMPARE(boxes.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(startsLogged().size(), 1, 10000);
        QCOMPARE(readProbe(g_marker).argv, QList<QByteArray>{workBytes("cwd/计算器")});

        QTest::mouseClick(Form2->Image1chilun->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("找不到文件“mirelo.exe”")), qPrintable(boxes[0].text));
        QVERIFY(Application->terminated());
    }
};

int main(int argc, char** argv)
{
    return fakeDesktopMain<HostileTest>(argc, argv, "tst_hostile");
}

#include "tst_hostile.moc"
