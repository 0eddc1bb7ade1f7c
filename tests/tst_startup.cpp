#include "app/mainblock.h"
#include "platform/application.h"
#include "platform/com.h"
#include "platform/shell/shell.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

#include "windowfacts.h"

#include <QTest>
#include <QTimer>

namespace {
int runMain()
{
    static char name[] = "/opt/quenvar/quenvar";
    static char* argv[] = {name, nullptr};
    return quenvarMain(1, argv);
}
}

// Runs the real start-up, looks at the program while its loop turns, and
// ends it the ways a user can.
class StartupTest : public QObject {
    Q_OBJECT

    QStringList messages;

private slots:
    void init()
    {
        messages.clear();
        setMessageBoxHook([this](HWND, const String& text, const String&, unsigned) { messages << text; });
        setShellHook([](const TShellRequest&) { return false; });
    }

    void cleanup()
    {
        setMessageBoxHook({});
        setShellHook({});
        QVERIFY(!Application);
        QVERIFY(!coIsInitialized());
    }

    // A start draws the main window from the pixels the build prepared; the
    // other windows' pictures are decoded when first drawn, the About
    // window's once, however often it is drawn.
    void onlyTheMainWindowPrepared()
    {
        auto decodes = [](TForm* form) {
            int n = 0;
            for (TImage* image : form->findChildren<TImage*>())
                n += image->Picture.decodeCount();
            return n;
        };
        int mainDecodes = -1, aboutBefore = -1, aboutDecodes = -1;
        QTimer::singleShot(0, [&] {
            Form2->Handle()->grab();
            mainDecodes = decodes(Form2);
            aboutBefore = decodes(Form3);
            Form3->Show();
            Form3->Handle()->grab();
            Form3->Handle()->grab();
            aboutDecodes = decodes(Form3);
            Application->Terminate();
        });
        QCOMPARE(runMain(), 0);
        QCOMPARE(mainDecodes, 0);
        QCOMPARE(aboutBefore, 0);
        QCOMPARE(aboutDecodes, 1);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }

    void startUpOrderAndClose()
    {
        QStringList order;
        bool mainFormIsForm2 = false, onlyMainVisible = false, apartment = false, centred = false;
        QTimer::singleShot(0, [&] {
            for (TForm* form : Application->forms())
                order << form->Name();
            mainFormIsForm2 = Application->MainForm == Form2;
            onlyMainVisible = Form2->Visible() && !Form1->Visible() && !Form3->Visible() && !Form4->Visible();
            apartment = coIsInitialized();
            const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
            const QRect frame = Form2->Handle()->frameGeometry();
            centred = qAbs(frame.center().x() - desktop.center().x()) <= 1
                && qAbs(frame.center().y() - desktop.center().y()) <= 1;
            // Closing the main window asks for termination twice: its own
            // handler and the library's rule for the main form.
            Form2->Handle()->close();
        });
        QCOMPARE(runMain(), 0);
        QStringList designedOrder;
        for (const facts::Window& window : facts::windows())
            designedOrder << window.form;
        QCOMPARE(order, designedOrder);
        QVERIFY(mainFormIsForm2);
        QVERIFY(onlyMainVisible);
        QVERIFY(apartment);
        QVERIFY(centred);
        QVERIFY(messages.isEmpty());
    }

    void endsWithSecondaryWindowsShowing()
    {
        QTimer::singleShot(0, [&] {
            Form3->Show();
            Form4->Show();
            Application->Terminate();
        });
        QCOMPARE(runMain(), 0);
    }

    // The code the loop is ended with is the program's exit code.
    void exitCodeOfTheLoop_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("3") << 3;
        QTest::newRow("255") << 255;
    }

    void exitCodeOfTheLoop()
    {
        QFETCH(int, code);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = Form2->Visible();
            QCoreApplication::exit(code);
        });
        QCOMPARE(runMain(), code);
        QVERIFY(shown);
    }

    void toolClickEnds_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("program");
        for (const facts::Tool& tool : facts::tools())
            QTest::newRow(qPrintable(tool.program)) << tool.control << tool.program;
    }

    // A click on a tool asks the shell for its program and ends the program
    // at once; one that does not end is ended by the test after a bound of
    // its own, and fails.
    void toolClickEnds()
    {
        QFETCH(QString, control);
        QFETCH(QString, program);
        QStringList opened;
        setShellHook([&](const TShellRequest& r) {
            opened << r.file;
            return false;
        });
        bool clicked = false, ended = true;
        QTimer::singleShot(0, [&] {
            auto* picture = qobject_cast<TImage*>(Form2->findComponent(control));
            clicked = picture != nullptr;
            if (picture)
                QTest::mouseClick(picture->widget(), Qt::LeftButton, {}, QPoint(30, 30));
        });
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, [&] {
            ended = false;
            QCoreApplication::exit(0);
        });
        bound.start(3000);
        QCOMPARE(runMain(), 0);
        QVERIFY2(clicked, qPrintable(control));
        QVERIFY2(ended, "the launcher still ran 3 s after the click");
        QCOMPARE(opened, QStringList{program});
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
