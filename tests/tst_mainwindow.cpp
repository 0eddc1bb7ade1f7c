#include "platform/application.h"
#include "platform/hints.h"
#include "platform/menus.h"
#include "platform/shell/shell.h"
#include "windows/Unit2.h"

#include "recording.h"
#include "windowfacts.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QResource>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include <memory>

// Drives the real main window, built from its real definition, with the
// shell's requests recorded instead of carried out.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared first because the members below depend on it: the two references bind to its lists,
    // and its hooks keep a pointer to it. Members are destroyed in reverse order, so the
    // application goes before the recording its hooks write to.
    Recording recording;
    std::unique_ptr<TApplication> app;
    std::vector<TShellRequest>& requests = recording.requests;
    QStringList& messages = recording.messages;

    QWidget* window() const { return Form2->Handle(); }

    // Finds a picture of the form by its component name. The cast gives null both for a missing
    // name and for a component of another type, and either one aborts the whole run here, so
    // callers use the result without a check.
    TImage* image(const char* name) const
    {
        auto* control = qobject_cast<TImage*>(Form2->findComponent(QString::fromLatin1(name)));
        if (!control)
            qFatal("no picture %s", name);
        return control;
    }

    // Moves the pointer onto a widget as a person would: the cursor moves
    // and the widget under it gets the move.
    static void pointAt(QWidget* widget, QPoint p)
    {
        // The events are processed before returning, so callers can check the status text or the
        // hint's state on the next line.
        QTest::mouseMove(widget, p);
        QCoreApplication::processEvents();
    }

    int menuHeight() const { return Form2->Menu()->bar()->height(); }

    static facts::Window designed() { return facts::window(QStringLiteral("Unit2")); }
    static int designedStatusHeight() { return designed().control(QStringLiteral("StatusBar1")).place.height(); }

    // The course of the hint from a moment the test noted: when it first
    // showed and when it first went, in ms after that moment (-1: not seen).
    // It is sampled every few ms; a longer gap between samples means the
    // machine held the test up, and the course is void.
    struct HintCourse {
        qint64 shown = -1;
        qint64 gone = -1;
        QString text;
        bool heldUp = false;
    };

    // Follows the hint until it has come and gone, or until `until` ms on the caller's clock.
    // Times are taken from `since`, not from the call, so they can be compared directly with the
    // moment of the last move. A hint that never shows leaves both times at -1, and one still
    // showing at the end leaves only `gone` at -1.
    static HintCourse followHint(const QElapsedTimer& since, qint64 until)
    {
        HintCourse course;
        qint64 last = since.elapsed();
        // `now` is read again after each wait, so the gap to `last` covers the 2 ms wait plus
        // whatever ran in it. A gap of 41 ms or more voids the course, since a change could then
        // be noted that much too late.
        for (qint64 now = last; now < until && course.gone < 0; now = since.elapsed()) {
            if (now - last > 40)
                course.heldUp = true;
            last = now;
            const bool showing = Application->hints()->showing();
            if (showing && course.shown < 0) {
                course.shown = now;
                // Read at the first sample that sees the hint, because the text is no longer there
                // to read once the hint has gone.
                course.text = QToolTip::text();
            } else if (!showing && course.shown >= 0) {
                course.gone = now;
            }
            // qWait() also runs the event loop, without which the hint's timers would not fire and
            // nothing would change between samples.
            QTest::qWait(2);
        }
        return course;
    }

    // The widget inside the scroll area that the pictures lie on, not the scroll area itself. Its
    // palette carries the window's colour, and moves sent to it count as moves over no picture.
    QWidget* background() const
    {
        return window()->findChild<QScrollArea*>()->widget();
    }

    // A place of the background: in the gap below and right of the first
    // tool, where the design puts no control.
    static QPoint backgroundPoint()
    {
        const QPoint p = facts::tools().first().place.bottomRight() + QPoint(3, 3);
        for (const facts::Tool& tool : facts::tools()) {
            if (tool.place.contains(p))
                qFatal("%d,%d lies on %s", p.x(), p.y(), qPrintable(tool.control));
        }
        for (const facts::Control& c : designed().controls) {
            if (c.place.contains(p))
                qFatal("%d,%d lies on %s", p.x(), p.y(), qPrintable(c.name));
        }
        return p;
    }

private slots:
    void init()
    {
        // Installs the hooks and empties both lists, so a test may count requests and messages
        // from zero.
        app = recording.start();
        // Set before the window is created, so errors reported while it is being built are kept as
        // well. They share the list with the message boxes, and an empty list therefore rules out
        // both.
        Application->OnException = [this](TObject*, const String& message) { messages << message; };
        Application->CreateForm(Form2);
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // The cursor survives between tests; park it away from the window.
        QCursor::setPos(window()->mapToGlobal(QPoint(-50, -50)));
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        // The application goes first, while the hooks are still in place, so anything its
        // destruction asks for is recorded and not carried out. Only then are the hooks cleared,
        // as they would otherwise stay for the next test.
        app.reset();
        Recording::stop();
        QVERIFY(!Application);
    }

    void windowAsDesigned()
    {
        const facts::Window designed = this->designed();
        QCOMPARE(window()->windowTitle(), designed.caption);
        QCOMPARE(Application->title(), designed.caption);
        QCOMPARE(Application->MainForm, Form2);
        // The client area below the menu bar is as designed.
        const QSize client = designed.client;
        const int status = designedStatusHeight();
        QCOMPARE(window()->size(), client + QSize(0, menuHeight()));
        QCOMPARE(window()->findChild<QScrollArea*>()->geometry(), QRect(0, menuHeight(), client.width(), client.height() - status));
        QCOMPARE(bool(window()->windowFlags() & Qt::WindowMaximizeButtonHint), designed.maximize);
        QVERIFY(window()->windowFlags() & Qt::WindowMinimizeButtonHint);
        const QColor background = this->background()->palette().color(QPalette::Window);
        QCOMPARE(background, designed.color);
        QCOMPARE(MediaPlayer1FileName(), facts::sound());
        QVERIFY(!Form2->MediaPlayer1->Visible);
        QVERIFY(!Form2->MediaPlayer1->AutoOpen);
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QString());
        QCOMPARE(Form2->StatusBar1->widget()->geometry(), QRect(0, menuHeight() + client.height() - status, client.width(), status));
        QVERIFY(static_cast<QStatusBar*>(Form2->StatusBar1->widget())->isSizeGripEnabled());
        // The window's own font is not the one of its menus and status line.
        QCOMPARE(window()->font().family(), designed.fontName);
        QCOMPARE(window()->font().pixelSize(), -designed.fontHeight);
        QCOMPARE(Form2->Menu()->bar()->font().family(), QApplication::font().family());
        QCOMPARE(Form2->StatusBar1->textLabel()->font().family(), QApplication::font().family());
    }

    // Every picture where the design puts it, at the size the design stores
    // it: the tools of the facts and the title.
    void cells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("tool");
        for (const facts::Tool& tool : facts::tools())
            QTest::newRow(qPrintable(tool.control)) << tool.control << tool.place << tool.picture << true;
        for (const facts::Control& c : designed().controls) {
            if (c.kind == QLatin1String("TImage"))
                QTest::newRow(qPrintable(c.name)) << c.name << c.place << c.picture << false;
        }
    }

    void cells()
    {
        QFETCH(QString, name);
        QFETCH(QRect, cell);
        QFETCH(QSize, stored);
        QFETCH(bool, tool);
        TImage* picture = image(name.toLatin1().constData());
        QCOMPARE(picture->widget()->geometry(), cell);
        QCOMPARE(QSize(picture->Picture.Width(), picture->Picture.Height()), stored);
        QVERIFY(picture->Stretch);
        QVERIFY(!picture->ShowHint);
        QCOMPARE(picture->widget()->cursor().shape(), tool ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QCOMPARE(bool(picture->OnClick), tool);
        QCOMPARE(bool(picture->OnMouseMove), tool);
        if (!tool)
            QVERIFY(QString(picture->Hint).isEmpty());
        // Drawn, stretched to its cell, in every pixel.
        const QImage drawn = picture->widget()->grab().toImage();
        QCOMPARE(drawn.size(), cell.size());
        QVERIFY(drawn.pixelColor(0, 0) != designed().color);
        QVERIFY(drawn.pixelColor(cell.width() - 1, cell.height() - 1) != designed().color);
        QVERIFY(messages.isEmpty());
    }

    // The window has the pictures of the facts and no other.
    void everyPictureIsInTheFacts()
    {
        QStringList built, designedPictures;
        for (TImage* picture : Form2->findChildren<TImage*>())
            built << picture->Name();
        for (const facts::Tool& tool : facts::tools())
            designedPictures << tool.control;
        for (const facts::Control& c : designed().controls) {
            if (c.kind == QLatin1String("TImage"))
                designedPictures << c.name;
        }
        built.sort();
        designedPictures.sort();
        QCOMPARE(built, designedPictures);
    }

    void tools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("program");
        for (const facts::Tool& tool : facts::tools())
            QTest::newRow(qPrintable(tool.program)) << tool.control << tool.hint << tool.status << tool.program;
    }

    void tools()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QFETCH(QString, status);
        QFETCH(QString, program);
        TImage* picture = image(name.toLatin1().constData());
        QCOMPARE(QString(picture->Hint), hint);
        QCOMPARE(picture->widget()->accessibleName(), hint);

        pointAt(picture->widget(), QPoint(20, 20));
        // This first move does two things: it switches the picture's hint on and puts the tool's
        // text into the status line.
        QVERIFY(picture->ShowHint);
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), status);
        QCOMPARE(Form2->StatusBar1->textLabel()->text(), status);

        QTest::mouseClick(picture->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].owner, window());
        QCOMPARE(requests[0].verb, QStringLiteral("open"));
        QCOMPARE(requests[0].file, program);
        // The program is asked for by its bare name with neither arguments nor a folder.
        QVERIFY(!requests[0].hasParameters);
        QVERIFY(!requests[0].hasDirectory);
        QCOMPARE(requests[0].show, SW_SHOWNORMAL);
        QVERIFY(Application->terminated());
        QVERIFY(messages.isEmpty());
    }

    // A screen reader finds each tool as a push button named by its hint and
    // described by its status text, and its Press action starts the tool
    // exactly as a click does.
    void toolsForReaders_data() { tools_data(); }

    void toolsForReaders()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QFETCH(QString, status);
        QFETCH(QString, program);
        QAccessibleInterface* tool = QAccessible::queryAccessibleInterface(image(name.toLatin1().constData())->widget());
        QVERIFY(tool);
        QCOMPARE(tool->role(), QAccessible::Button);
        QCOMPARE(tool->text(QAccessible::Name), hint);
        // The description is there without any pointer move, unlike the status line, which waits
        // for one.
        QCOMPARE(tool->text(QAccessible::Description), status);
        QVERIFY(tool->actionInterface());
        QCOMPARE(tool->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // Reading the name, role and description must not have started anything; only the action
        // below may.
        QVERIFY(requests.empty());
        tool->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].owner, window());
        QCOMPARE(requests[0].file, program);
        QVERIFY(Application->terminated());
        QVERIFY(messages.isEmpty());
    }

    void picturesForReaders()
    {
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(image("Image3")->widget());
        QCOMPARE(title->role(), QAccessible::Graphic);
        QVERIFY(!title->text(QAccessible::Name).isEmpty());
        QVERIFY(!title->actionInterface() || !title->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QAccessibleInterface* main = QAccessible::queryAccessibleInterface(window());
        QCOMPARE(main->role(), QAccessible::Window);
        QCOMPARE(main->text(QAccessible::Name), designed().caption);
        const facts::Tool tool = facts::tools()[1];
        pointAt(image(tool.control.toLatin1())->widget(), QPoint(20, 20));
        QCOMPARE(QAccessible::queryAccessibleInterface(Form2->StatusBar1->textLabel())->text(QAccessible::Name),
                 tool.status);
    }

    void statusKeepsLastTool()
    {
        const QList<facts::Tool> tools = facts::tools();
        pointAt(image(tools[1].control.toLatin1())->widget(), QPoint(5, 5));
        pointAt(image("Image3")->widget(), QPoint(5, 5));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), tools[1].status);
        pointAt(background(), backgroundPoint());
        pointAt(Form2->StatusBar1->widget(), QPoint(100, 10));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), tools[1].status);
        pointAt(image(tools[2].control.toLatin1())->widget(), QPoint(5, 5));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), tools[2].status);
    }

    void statusRepaintsOnlyOnChange()
    {
        QLabel* label = Form2->StatusBar1->textLabel();
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        const QList<facts::Tool> tools = facts::tools();
        QWidget* gear = image(tools[0].control.toLatin1())->widget();
        pointAt(gear, QPoint(5, 5));
        QTest::qWait(50);
        label->installEventFilter(&counter);
        for (int x = 6; x < 30; ++x)
            pointAt(gear, QPoint(x, 6));
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        pointAt(image(tools[1].control.toLatin1())->widget(), QPoint(5, 5));
        QTRY_VERIFY(counter.paints > 0);
    }

    void inertPlaces_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("centre picture") << "centre";
        QTest::newRow("background") << "background";
        QTest::newRow("status line") << "status";
    }

    void inertPlaces()
    {
        QFETCH(QString, place);
        QWidget* widget = place == "centre" ? image("Image3")->widget()
            : place == "status"             ? Form2->StatusBar1->widget()
                                            : background();
        const QPoint p = place == "background" ? backgroundPoint() : QPoint(20, 10);
        pointAt(widget, p);
        QTest::mouseClick(widget, Qt::LeftButton, {}, p);
        QTest::qWait(20);
        QVERIFY(requests.empty());
        QVERIFY(!Application->terminated());
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QString());
        QVERIFY(Form2->Visible());
    }

    void pressOnOneReleaseElsewhereIsNoClick()
    {
        QWidget* gear = image(facts::tools().first().control.toLatin1())->widget();
        QTest::mousePress(gear, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(gear, Qt::LeftButton, {}, QPoint(250, 10));
        QVERIFY(requests.empty());
        QVERIFY(!Application->terminated());
    }

    void hintTiming()
    {
        const facts::Tool gearTool = facts::tools().first();
        QWidget* gear = image(gearTool.control.toLatin1())->widget();
        THintManager* hints = Application->hints();

        // The first move only switches the hint on.
        pointAt(gear, QPoint(10, 10));
        QTest::qWait(700);
        QVERIFY(!hints->showing());

        // Each move restarts the wait; the hint comes 500 ms after the last
        // and stays 2500 ms. Held up by the machine, the test tries again.
        HintCourse course;
        for (int attempt = 0; attempt < 3; ++attempt) {
            pointAt(background(), backgroundPoint());
            pointAt(gear, QPoint(11, 10));
            QTest::qWait(300);
            QElapsedTimer sinceLastMove;
            pointAt(gear, QPoint(12, 10));
            sinceLastMove.start();
            course = followHint(sinceLastMove, 3800);
            if (!course.heldUp)
                break;
        }
        QVERIFY2(!course.heldUp, "the machine held the test up in every attempt");
        const QString seen = QStringLiteral("shown at %1 ms, gone at %2 ms").arg(course.shown).arg(course.gone);
        QVERIFY2(course.shown >= 420 && course.shown <= 650, qPrintable(seen));
        QCOMPARE(course.text, gearTool.hint);
        QVERIFY2(course.gone - course.shown >= 2200 && course.gone - course.shown <= 3000, qPrintable(seen));

        // It does not come back over the same picture.
        pointAt(gear, QPoint(13, 10));
        QTest::qWait(800);
        QVERIFY(!hints->showing());

        // A place without a hint arms it again.
        pointAt(background(), backgroundPoint());
        pointAt(gear, QPoint(14, 10));
        QTRY_VERIFY_WITH_TIMEOUT(hints->showing(), 1500);
        QCOMPARE(QToolTip::text(), gearTool.hint);
    }

    void scrollThreshold_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        const QSize designed = this->designed().client, extent = this->designed().extent;
        // More than a scroll bar takes.
        const int wider = 30, higher = 45;
        QTest::newRow("as designed") << designed << false << false;
        QTest::newRow("just wide enough") << QSize(extent.width(), designed.height()) << false << false;
        // The bar that comes takes room of its own, so the other may follow.
        QTest::newRow("one pixel too narrow") << QSize(extent.width() - 1, designed.height()) << true << true;
        QTest::newRow("just high enough") << QSize(designed.width(), extent.height()) << false << false;
        QTest::newRow("one pixel too low") << QSize(designed.width(), extent.height() - 1) << true << true;
        QTest::newRow("too low, wide") << QSize(extent.width() + wider, extent.height() - 1) << false << true;
        QTest::newRow("too narrow, high") << QSize(extent.width() - 1, extent.height() + higher) << true << false;
        QTest::newRow("small") << QSize(300, 200) << true << true;
    }

    void scrollThreshold()
    {
        QFETCH(QSize, client);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        const QSize outer(client.width(), client.height() + menuHeight());
        window()->resize(outer);
        QTRY_COMPARE(window()->size(), outer);
        QCoreApplication::processEvents();
        auto* scroll = window()->findChild<QScrollArea*>();
        QCOMPARE(scroll->horizontalScrollBar()->isVisible(), horizontal);
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), vertical);
        // Pictures keep their places; the status line follows the width.
        const facts::Tool last = facts::tools().last();
        QCOMPARE(image(last.control.toLatin1())->widget()->geometry(), last.place);
        QCOMPARE(Form2->StatusBar1->widget()->width(), client.width());
        QCOMPARE(Form2->StatusBar1->widget()->geometry().bottom(), outer.height() - 1);
    }

    // At the designed size the window draws what the build prepared: nothing
    // is decoded, before or after resizing and repainting, and the pixels are
    // those a decode of the stored picture at that size gives.
    void picturesDrawnAsPrepared()
    {
        const QList<TImage*> images = Form2->findChildren<TImage*>();
        QCOMPARE(images.size(), facts::tools().size() + 1);
        const QSize size = window()->size();
        window()->resize(500, 400);
        window()->resize(size);
        for (TImage* image : images) {
            image->widget()->repaint();
            QCOMPARE(image->Picture.decodeCount(), 0);
            const QSize cell = image->widget()->size();
            TJPEGImage decoded;
            decoded.loadFromData(QResource(":/assets/" + image->Picture.name()).uncompressedData(),
                                 "decoded-" + image->Picture.name());
            QCOMPARE(image->Picture.scaled(cell), decoded.scaled(cell));
            QCOMPARE(decoded.decodeCount(), 1);
            QCOMPARE(image->Picture.decodeCount(), 0);
        }
    }

    // Prepared pixels belong to the resource they were made from: other
    // bytes of a prepared picture's name and length are decoded, never drawn
    // with the stored picture's pixels.
    void preparedPixelsFoundByResource()
    {
        const facts::Tool tool = facts::tools().first();
        TImage* cell = image(tool.control.toLatin1());
        const QSize size = cell->widget()->size();
        const QString name = cell->Picture.name();
        QByteArray other = QResource(":/assets/" + name).uncompressedData();
        // Another first quantisation table: a valid picture, other pixels.
        const qsizetype table = other.indexOf("\xFF\xDB");
        QVERIFY(table > 0);
        for (qsizetype i = table + 5; i < table + 5 + 64; ++i)
            other[i] = char(qBound(1, uchar(other[i]) * 3, 255));
        TJPEGImage picture;
        picture.loadFromData(other, name);
        const QImage drawn = picture.scaled(size);
        QCOMPARE(picture.decodeCount(), 1);
        QVERIFY(drawn != cell->Picture.scaled(size));
        QCOMPARE(cell->Picture.decodeCount(), 0);
    }

    void closingEndsTheProgram()
    {
        window()->close();
        QVERIFY(Application->terminated());
        QVERIFY(requests.empty());
    }

private:
    String MediaPlayer1FileName() const { return Form2->MediaPlayer1->FileName; }
};

// One QApplication lasts through the whole run, while the TApplication is made anew for each test,
// so state kept by Qt, such as the cursor's position, carries over unless init() resets it.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
