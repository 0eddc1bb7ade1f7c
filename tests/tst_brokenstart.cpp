#include "app/mainblock.h"
#include "platform/application.h"
#include "platform/messagebox.h"

#include <QTest>

// Built with window definitions broken in one way each: start-up must stop
// with exit code 1 and a message that names the cause.
class BrokenStartTest : public QObject {
    Q_OBJECT

private slots:
    void stopsWithTheCause()
    {
        QStringList messages;
        setMessageBoxHook([&](HWND, const String& text, const String&, unsigned) { messages << text; });
        static char name[] = "quenvar";
        static char* argv[] = {name, nullptr};
        QCOMPARE(quenvarMain(1, argv), 1);
        QCOMPARE(messages.size(), 1);
        for (const char* part : {EXPECTED_PARTS})
            QVERIFY2(messages[0].contains(QString::fromUtf8(part)), qPrintable(messages[0] + " lacks " + part));
        QVERIFY(!Application);
        setMessageBoxHook({});
    }
};

QTEST_MAIN(BrokenStartTest)
#include "tst_brokenstart.moc"
