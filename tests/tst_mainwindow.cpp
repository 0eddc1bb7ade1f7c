#include "platform/application.h"
#include "platform/hints.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "windows/Unit2.h"

#include "recording.h"

#include <QAccessible>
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
    Recording recording;
    std::unique_ptr<TApplication> app;
    std::vector<TShellRequest>& requests = recording.requests;
    QStringList& messages = recording.messages;

    QWidget* window() const { return Form2->Handle(); }

    TImage* image(const char* name) const
    {
        auto* control = qobject_cast<TImage*>(Form2->FindComponent(QString::fromLatin1(name)));
        if (!control)
            qFatal("no picture %s", name);
        return control;
    }

    // Moves the pointer onto a widget as a person would: the cursor moves
    // and the widget under it gets the move.
    static void pointAt(QWidget* widget, QPoint p)
    {
        QTest::mouseMove(widget, p);
        QCoreApplication::processEvents();
    }

    int menuHeight() const { return Form2->Menu()->Bar()->height(); }

    QWidget* background() const
    {
        return window()->findChild<QScrollArea*>()->widget();
    }

private slots:
    void init()
    {
        app = recording.Start();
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
        app.reset();
        Recording::Stop();
        QVERIFY(!Application);
    }

    void windowAsDesigned()
    {
        QCOMPARE(window()->windowTitle(), QStringLiteral("Quenvar"));
        QCOMPARE(Application->Title(), QStringLiteral("Quenvar"));
        QCOMPARE(Application->MainForm, Form2);
        // The client area below the menu bar is as designed.
        QCOMPARE(window()->size(), QSize(656, 543 + menuHeight()));
        QCOMPARE(window()->findChild<QScrollArea*>()->geometry(), QRect(0, menuHeight(), 656, 513));
        QVERIFY(!(window()->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window()->windowFlags() & Qt::WindowMinimizeButtonHint);
        const QColor background = this->background()->palette().color(QPalette::Window);
        QCOMPARE(background, QColor(117, 173, 236));
        QCOMPARE(MediaPlayer1FileName(), QStringLiteral("sound\\wendalo.wav"));
        QVERIFY(!Form2->MediaPlayer1->Visible);
        QVERIFY(!Form2->MediaPlayer1->AutoOpen);
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QString());
        QCOMPARE(Form2->StatusBar1->Widget()->height(), 30);
        QCOMPARE(Form2->StatusBar1->Widget()->geometry(), QRect(0, menuHeight() + 513, 656, 30));
        QVERIFY(static_cast<QStatusBar*>(Form2->StatusBar1->Widget())->isSizeGripEnabled());
        // The window's own font is not the one of its menus and status line.
        QCOMPARE(window()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(Form2->Menu()->Bar()->font().family(), QApplication::font().family());
        QCOMPARE(Form2->StatusBar1->TextLabel()->font().family(), QApplication::font().family());
    }

    void cells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<bool>("tool");
        QTest::newRow("gear") << "Image1chilun" << QRect(6, 8, 200, 161) << true;
        QTest::newRow("belt") << "Image2dai" << QRect(214, 8, 211, 161) << true;
        QTest::newRow("rolling bearing") << "image3gundong" << QRect(430, 8, 219, 161) << true;
        QTest::newRow("spring") << "Image4" << QRect(8, 176, 201, 161) << true;
        QTest::newRow("title") << "Image3" << QRect(216, 176, 209, 161) << false;
        QTest::newRow("sliding bearing") << "Image4zhou" << QRect(430, 176, 219, 161) << true;
        QTest::newRow("shaft") << "Image1" << QRect(8, 344, 203, 161) << true;
        QTest::newRow("worm gear") << "Image2" << QRect(216, 344, 209, 161) << true;
        QTest::newRow("bolts") << "Image5luozhu" << QRect(430, 342, 217, 161) << true;
    }

    void cells()
    {
        QFETCH(QString, name);
        QFETCH(QRect, cell);
        QFETCH(bool, tool);
        TImage* picture = image(name.toLatin1().constData());
        QCOMPARE(picture->Widget()->geometry(), cell);
        QVERIFY(picture->Stretch);
        QVERIFY(!picture->ShowHint);
        QCOMPARE(picture->Widget()->cursor().shape(), tool ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QCOMPARE(bool(picture->OnClick), tool);
        QCOMPARE(bool(picture->OnMouseMove), tool);
        // Drawn, stretched to its cell, in every pixel.
        const QImage drawn = picture->Widget()->grab().toImage();
        QCOMPARE(drawn.size(), cell.size());
        QVERIFY(drawn.pixelColor(0, 0) != QColor(117, 173, 236));
        QVERIFY(drawn.pixelColor(cell.width() - 1, cell.height() - 1) != QColor(117, 173, 236));
        QVERIFY(messages.isEmpty());
    }

    void tools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("program");
        QTest::newRow("gear") << "Image1chilun" << "齿轮传动设计计算" << "齿轮传动设计计算" << "mirelo.exe";
        QTest::newRow("belt") << "Image2dai" << "带传动设计计算" << "带传动设计计算" << "pomira.exe";
        QTest::newRow("rolling bearing") << "image3gundong" << "滚动轴承工作能力计算" << "滚动轴承的工作能力计算" << "tesvin.exe";
        QTest::newRow("spring") << "Image4" << "弹簧设计计算" << "弹簧设计计算" << "fenlar.exe";
        QTest::newRow("sliding bearing") << "Image4zhou" << "滑动轴承设计计算" << "滑动轴承设计计算" << "norvak.exe";
        QTest::newRow("shaft") << "Image1" << "轴工作能力计算" << "轴的工作能力计算" << "ovintu.exe";
        QTest::newRow("worm gear") << "Image2" << "蜗轮蜗杆的设计与校核" << "蜗轮蜗杆的设计与校核" << "bresko.exe";
        QTest::newRow("bolts") << "Image5luozhu" << "螺栓组连接计算" << "螺栓组连接计算" << "kadrel.exe";
    }

    void tools()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QFETCH(QString, status);
        QFETCH(QString, program);
        TImage* picture = image(name.toLatin1().constData());
        QCOMPARE(QString(picture->Hint), hint);
        QCOMPARE(picture->Widget()->accessibleName(), hint);

        pointAt(picture->Widget(), QPoint(20, 20));
        QVERIFY(picture->ShowHint);
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), status);
        QCOMPARE(Form2->StatusBar1->TextLabel()->text(), status);

        QTest::mouseClick(picture->Widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].owner, window());
        QCOMPARE(requests[0].verb, QStringLiteral("open"));
        QCOMPARE(requests[0].file, program);
        QVERIFY(!requests[0].hasParameters);
        QVERIFY(!requests[0].hasDirectory);
        QCOMPARE(requests[0].show, SW_SHOWNORMAL);
        QVERIFY(Application->Terminated());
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
        QAccessibleInterface* tool = QAccessible::queryAccessibleInterface(image(name.toLatin1().constData())->Widget());
        QVERIFY(tool);
        QCOMPARE(tool->role(), QAccessible::Button);
        QCOMPARE(tool->text(QAccessible::Name), hint);
        QCOMPARE(tool->text(QAccessible::Description), status);
        QVERIFY(tool->actionInterface());
        QCOMPARE(tool->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QVERIFY(requests.empty());
        tool->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].owner, window());
        QCOMPARE(requests[0].file, program);
        QVERIFY(Application->Terminated());
        QVERIFY(messages.isEmpty());
    }

    void picturesForReaders()
    {
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(image("Image3")->Widget());
        QCOMPARE(title->role(), QAccessible::Graphic);
        QVERIFY(!title->text(QAccessible::Name).isEmpty());
        QVERIFY(!title->actionInterface() || !title->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QAccessibleInterface* main = QAccessible::queryAccessibleInterface(window());
        QCOMPARE(main->role(), QAccessible::Window);
        QCOMPARE(main->text(QAccessible::Name), QStringLiteral("Quenvar"));
        pointAt(image("Image2dai")->Widget(), QPoint(20, 20));
        QCOMPARE(QAccessible::queryAccessibleInterface(Form2->StatusBar1->TextLabel())->text(QAccessible::Name),
                 QStringLiteral("带传动设计计算"));
    }

    void statusKeepsLastTool()
    {
        pointAt(image("Image2dai")->Widget(), QPoint(5, 5));
        pointAt(image("Image3")->Widget(), QPoint(5, 5));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QStringLiteral("带传动设计计算"));
        pointAt(background(), QPoint(210, 172));
        pointAt(Form2->StatusBar1->Widget(), QPoint(100, 10));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QStringLiteral("带传动设计计算"));
        pointAt(image("image3gundong")->Widget(), QPoint(5, 5));
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QStringLiteral("滚动轴承的工作能力计算"));
    }

    void statusRepaintsOnlyOnChange()
    {
        QLabel* label = Form2->StatusBar1->TextLabel();
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QWidget* gear = image("Image1chilun")->Widget();
        pointAt(gear, QPoint(5, 5));
        QTest::qWait(50);
        label->installEventFilter(&counter);
        for (int x = 6; x < 30; ++x)
            pointAt(gear, QPoint(x, 6));
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        pointAt(image("Image2dai")->Widget(), QPoint(5, 5));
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
        QWidget* widget = place == "centre" ? image("Image3")->Widget()
            : place == "status"             ? Form2->StatusBar1->Widget()
                                            : background();
        const QPoint p = place == "background" ? QPoint(210, 172) : QPoint(20, 10);
        pointAt(widget, p);
        QTest::mouseClick(widget, Qt::LeftButton, {}, p);
        QTest::qWait(20);
        QVERIFY(requests.empty());
        QVERIFY(!Application->Terminated());
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QString());
        QVERIFY(Form2->Visible());
    }

    void pressOnOneReleaseElsewhereIsNoClick()
    {
        QWidget* gear = image("Image1chilun")->Widget();
        QTest::mousePress(gear, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(gear, Qt::LeftButton, {}, QPoint(250, 10));
        QVERIFY(requests.empty());
        QVERIFY(!Application->Terminated());
    }

    void hintTiming()
    {
        QCOMPARE(Application->HintPause, 500);
        QCOMPARE(Application->HintHidePause, 2500);
        QWidget* gear = image("Image1chilun")->Widget();
        THintManager* hints = Application->Hints();

        // The first move only switches the hint on.
        pointAt(gear, QPoint(10, 10));
        QTest::qWait(700);
        QVERIFY(!hints->Showing());

        // Each move restarts the wait.
        pointAt(gear, QPoint(11, 10));
        QTest::qWait(300);
        pointAt(gear, QPoint(12, 10));
        QTest::qWait(300);
        QVERIFY(!hints->Showing());
        QTRY_VERIFY_WITH_TIMEOUT(hints->Showing(), 1000);
        QCOMPARE(QToolTip::text(), QStringLiteral("齿轮传动设计计算"));

        // It goes after its time and does not come back over the same picture.
        QTRY_VERIFY_WITH_TIMEOUT(!hints->Showing(), 3500);
        pointAt(gear, QPoint(13, 10));
        QTest::qWait(800);
        QVERIFY(!hints->Showing());

        // A place without a hint arms it again.
        pointAt(background(), QPoint(210, 172));
        pointAt(gear, QPoint(14, 10));
        QTRY_VERIFY_WITH_TIMEOUT(hints->Showing(), 1500);
        QCOMPARE(QToolTip::text(), QStringLiteral("齿轮传动设计计算"));
    }

    void scrollThreshold_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("as designed") << QSize(656, 543) << false << false;
        QTest::newRow("just wide enough") << QSize(649, 543) << false << false;
        // The bar that comes takes room of its own, so the other may follow.
        QTest::newRow("one pixel too narrow") << QSize(648, 543) << true << true;
        QTest::newRow("just high enough") << QSize(656, 535) << false << false;
        QTest::newRow("one pixel too low") << QSize(656, 534) << true << true;
        QTest::newRow("too low, wide") << QSize(680, 534) << false << true;
        QTest::newRow("too narrow, high") << QSize(648, 580) << true << false;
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
        QCOMPARE(image("Image5luozhu")->Widget()->geometry(), QRect(430, 342, 217, 161));
        QCOMPARE(Form2->StatusBar1->Widget()->width(), client.width());
        QCOMPARE(Form2->StatusBar1->Widget()->geometry().bottom(), outer.height() - 1);
    }

    void picturesDecodedOnce()
    {
        TImage* shaft = image("Image1");
        QTRY_VERIFY(shaft->Picture.DecodeCount() >= 1);
        const int decodes = shaft->Picture.DecodeCount();
        window()->resize(500, 400);
        window()->resize(656, 543);
        shaft->Widget()->repaint();
        shaft->Widget()->repaint();
        QCOMPARE(shaft->Picture.DecodeCount(), decodes);
    }

    void closingEndsTheProgram()
    {
        window()->close();
        QVERIFY(Application->Terminated());
        QVERIFY(requests.empty());
    }

private:
    String MediaPlayer1FileName() const { return Form2->MediaPlayer1->FileName; }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
