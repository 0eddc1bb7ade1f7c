/*
 * Builds the windows inside the test process and compares their look and behaviour with the
 * designed facts. A typical test fixes the locale variables, calls start() for a fresh application
 * with the main window showing, then sends keys, clicks or action triggers. The outcome is read
 * from the forms themselves and from the lists of shell requests and messages that the recording
 * fills. Modal dialogs block the click that opens them, so whatever answers them is armed on a
 * timer beforehand. After each test the application is destroyed before the recording is stopped,
 * so no window or request carries over.
 */
#include "app/mainblock.h"
#include "platform/application.h"
#include "platform/hotkeys.h"
#include "platform/menus.h"
#include "platform/shell/shell.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

#include "recording.h"
#include "windowfacts.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>

// The four real windows, built as the program builds them, with the menu,
// the secondary windows and the keyboard driven as a user would.
class WindowsTest : public QObject {
    Q_OBJECT

    Recording recording;
    // Empty until a test calls start(), because some tests must first change the locale or the
    // settings path. Destroyed in cleanup(), so each data row builds its windows anew.
    std::unique_ptr<TApplication> app;
    // This and the next member are aliases of the recording's own containers. What is recorded
    // after start() therefore shows here without copying, and they stay valid as long as the
    // recording does.
    std::vector<TShellRequest>& requests = recording.requests;
    QStringList& messages = recording.messages;

    // A null value removes the variable, which is different from setting it to an empty string.
    // All three are written on each call, so neither the machine's own environment nor an earlier
    // row can leak into a test.
    static void setLocale(const char* lcAll, const char* lcMessages, const char* lang)
    {
        // The first entry names the pair type so that the list has a type to deduce; the bare
        // braces after it could not supply one by themselves.
        for (auto [name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    // The locale variables must be in place before this call, since the tests expect the menu
    // texts to follow them from here on. It waits for the main window to be exposed, not merely
    // shown, because later steps grab its pixels and move the activation.
    void start()
    {
        app = recording.start();
        createWindows();
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2->Handle()));
    }

    // Callers use the result without a check, so a missing item must not come back as null: qFatal
    // ends the whole run and names the item.
    TMenuItem* item(const char* name) const
    {
        auto* found = Form2->findChild<TMenuItem*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no menu item %s", name);
        return found;
    }

    // Gives null both when no component has this name and when it is not a TImage.
    TImage* picture(const char* name) const
    {
        return qobject_cast<TImage*>(Form2->findComponent(QString::fromLatin1(name)));
    }

    // T has to be a QObject class known to qobject_cast. The result is null when the name is
    // absent on this form or belongs to another type, so a wrong T looks the same as a missing
    // control.
    template <class T>
    T* control(TForm* form, const char* name) const
    {
        return qobject_cast<T*>(form->findComponent(QString::fromLatin1(name)));
    }

    // Returns the widget that holds the focus once the form is the active window. Null means the
    // activation did not come within the default time of qWaitFor, and it then fails the caller's
    // comparison with the expected widget.
    QWidget* focusedAfterShow(TForm* form)
    {
        form->Show();
        // A window of its own becomes active only after its owner was.
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == form->Handle(); }))
            return nullptr;
        return QApplication::focusWidget();
    }

    // Answers the next file-open dialog by typing `name` into it, or cancels it.
    void answerDialog(const QString& name, bool accept, QString* prefilled = nullptr, bool* mainBlocked = nullptr,
                      bool activateMain = false, std::function<void(QFileDialog*)> look = {})
    {
        // Owned by Form4, so start() must have run before, and a timer that never meets a dialog
        // goes away with that window.
        auto* timer = new QTimer(Form4);
        // Captured by value because this function returns long before the timer fires. The two
        // result pointers and anything the look callback refers to must live until the dialog
        // closes; they do, since the click that opens the dialog returns only after that.
        connect(timer, &QTimer::timeout, timer, [=] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // No dialog yet: leave the timer running and look again at the next tick.
            if (!dialog)
                return;
            // Stopped before anything else, because the steps below can run events, and a second
            // tick would answer the same dialog twice. The timer is deleted later since this code
            // runs from its own signal.
            timer->stop();
            timer->deleteLater();
            if (look)
                look(dialog);
            // This is the object name inside Qt's own file dialog, which a native dialog of the
            // desktop would not have.
            auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Read before the new name is typed, so it holds what the program itself proposed.
            if (prefilled)
                *prefilled = field ? field->text() : QString();
            if (mainBlocked) {
                // A shortcut typed now must not reach the menu.
                QTest::keyClick(Form2->Handle(), Qt::Key_A, Qt::ControlModifier);
                *mainBlocked = !Form3->Visible() && dialog->windowModality() == Qt::ApplicationModal;
            }
            // The user clicks the main window while the dialog is open.
            if (activateMain)
                Form2->Handle()->activateWindow();
            // A cancel leaves the field alone, so the name argument has no effect when accept is
            // false.
            if (!accept) {
                dialog->reject();
                return;
            }
            field->setText(name);
            // QFileDialog::accept() is protected, so it is called by name through the meta-object.
            // This way the dialog runs its own handling of the typed name instead of just closing.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Polls every 20 ms instead of firing once, because the caller opens the dialog only after
        // this function has returned.
        timer->start(20);
    }

private slots:
    // The default for tests that do not care about the locale: a Chinese LANG with the two
    // stronger variables removed. Tests with a locale of their own call setLocale() again before
    // start().
    void init()
    {
        setLocale(nullptr, nullptr, "zh_CN.UTF-8");
    }

    // Qt Test runs this after a failed test too. The application goes first, so that whatever it
    // still asks for while closing meets the recording. For a test that never called start() the
    // reset does nothing.
    void cleanup()
    {
        app.reset();
        Recording::stop();
    }

    // An empty value stands for a variable that is not set. The keys column says whether the
    // captions must carry access keys, which the Chinese, Japanese and Korean rows expect and the
    // others do not.
    void menuTexts_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<bool>("keys");
        QTest::newRow("zh_CN") << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8") << true;
        QTest::newRow("ja_JP") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << true;
        QTest::newRow("ko_KR") << QByteArray() << QByteArray() << QByteArray("ko_KR.eucKR") << true;
        QTest::newRow("en_US") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray("C") << false;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false;
        // The last two rows fix the precedence. Here LC_ALL says C and beats two Chinese values,
        // so no keys appear; in the next row the Chinese LC_MESSAGES beats an English LANG, so
        // they do.
        QTest::newRow("LC_ALL wins") << QByteArray("C.UTF-8") << QByteArray("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8") << false;
        QTest::newRow("LC_MESSAGES before LANG") << QByteArray() << QByteArray("zh_TW.UTF-8") << QByteArray("en_GB.UTF-8") << true;
    }

    // Checks the bar first and the drop-downs afterwards, because the two get their access keys at
    // different moments.
    void menuTexts()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(bool, keys);
        // Empty values become null here, so that setLocale() removes the variable instead of
        // setting it to nothing.
        setLocale(lcAll.isEmpty() ? nullptr : lcAll.constData(), lcMessages.isEmpty() ? nullptr : lcMessages.constData(),
                  lang.isEmpty() ? nullptr : lang.constData());
        start();
        // The expected text is the designed caption with the key appended in brackets: a designed
        // key Y adds "(&Y)". Without keys the caption must be exactly as designed.
        auto shows = [&](const facts::MenuItem& designed) {
            const QString key = keys ? QStringLiteral("(&%1)").arg(designed.key) : QString();
            QCOMPARE(QString(item(qPrintable(designed.name))->Caption), designed.caption + key);
        };
        const QList<facts::MenuItem> bar = facts::window(QStringLiteral("Unit2")).menu;
        for (const facts::MenuItem& menu : bar)
            shows(menu);
        // Each drop-down is looked at before and after it opens. Since the check before opening is
        // repeated for the next menu, it also shows that opening one menu leaves the others as
        // they were.
        for (const facts::MenuItem& menu : bar) {
            // A drop-down gets its keys when it is first opened.
            QCOMPARE(QString(item(qPrintable(menu.items[0].name))->Caption), menu.items[0].caption);
            // popup() returns at once, where exec() would block the test until the menu closed.
            item(qPrintable(menu.name))->Menu()->popup(QPoint(0, 0));
            for (const facts::MenuItem& entry : menu.items)
                shows(entry);
            item(qPrintable(menu.name))->Menu()->hide();
        }
    }

    // A caption with Latin letters takes one of its own. A caption without any gets a letter
    // appended in brackets, and only when doubleByte is true. The appended letters are the highest
    // free ones, and the last such caption gets the highest: with Z taken by "&Zoom", the two
    // Chinese captions get X and Y in that order.
    void hotkeyRules_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("doubleByte");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("own letters first") << QStringList{"Open", "Save", "退出"} << true
                                           << QStringList{"&Open", "&Save", "退出(&Z)"};
        QTest::newRow("taken letter skipped") << QStringList{"&Zoom", "退出", "添加"} << true
                                              << QStringList{"&Zoom", "退出(&X)", "添加(&Y)"};
        // The flag stops only the appended letters: the Chinese caption stays bare, while "Open"
        // still gets the key from its own text.
        QTest::newRow("single byte adds none") << QStringList{"退出", "Open"} << false << QStringList{"退出", "&Open"};
        // The separator neither receives a letter nor uses one up, so its neighbours get Y and Z.
        QTest::newRow("separator untouched") << QStringList{"退出", "-", "添加"} << true
                                             << QStringList{"退出(&Y)", "-", "添加(&Z)"};
    }

    // Tests the bare function on lists of captions, so it needs neither start() nor a window.
    void hotkeyRules()
    {
        QFETCH(QStringList, captions);
        QFETCH(bool, doubleByte);
        QFETCH(QStringList, expected);
        QCOMPARE(WithHotkeys(captions, doubleByte), expected);
    }

    // First compares the stored and the displayed shortcut of each menu item, then measures in the
    // pixels of an open menu where the shortcut texts end.
    void shortcuts()
    {
        start();
        for (const facts::MenuItem& designed : facts::allMenuItems()) {
            TMenuItem* built = item(qPrintable(designed.name));
            // ShortCut keeps the designed key even where the action displays none, so the two are
            // compared against separate facts.
            QCOMPARE(built->ShortCut, designed.shortcut);
            // A menu-bar item shows no shortcut, and its own does nothing.
            QCOMPARE(built->action()->shortcut(), QKeySequence(designed.shown));
            // The comparison above is between parsed key sequences; this one is for the text as
            // the user reads it.
            QCOMPARE(built->action()->shortcut().toString(QKeySequence::NativeText), designed.shown);
        }

        // The shortcut texts end at the same place, near the menu's right edge.
        QMenu* help = item("N10")->Menu();
        // The menu must be open before it is grabbed, as its size and the places of its rows are
        // only final then.
        help->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QImage shot = help->grab().toImage();
        // A sample of the menu's background, taken in the middle column close to the top edge. The
        // search below measures darkness against it.
        const QColor back = shot.pixelColor(shot.width() / 2, 2);
        // Walks from the right edge of the row to its middle and returns the first column holding
        // a pixel more than 80 grey levels darker than the background; on a background of 240, a
        // pixel below 160 counts. It stops at the middle so that the caption on the left is not
        // taken for a shortcut, and gives -1 when nothing is found.
        auto rightEnd = [&](QAction* action) {
            const QRect row = help->actionGeometry(action);
            for (int x = row.right() - 1; x > row.center().x(); --x) {
                for (int y = row.top() + 2; y < row.bottom() - 2; ++y) {
                    if (qGray(shot.pixel(x, y)) < qGray(back.rgb()) - 80)
                        return x;
                }
            }
            return -1;
        };
        const int h = rightEnd(item("N11")->action()), a = rightEnd(item("N12")->action());
        // Rules out the -1 of a row without text. A missing text in the second row is caught by
        // the next check, since -1 is far more than 2 away from a real column.
        QVERIFY(h > 0);
        QVERIFY(qAbs(h - a) <= 2);
        QVERIFY2(shot.width() - h < 40, qPrintable(QString::number(shot.width() - h)));
        help->hide();
    }

    // Walks both menus by access keys alone: Alt+Y then Z shows the Add window, Alt+Z then Y asks
    // the shell for the help file. Asking for help must not end the program.
    void keyPaths()
    {
        start();
        Form2->Handle()->activateWindow();
        QTest::keyClick(Form2->Handle(), Qt::Key_Y, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // QTest delivers a key to the widget it is given, so the second key of the path has to be
        // sent to the open popup and not to the main window.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Z);
        QTRY_VERIFY(Form4->Visible());

        // Sent to the main window explicitly, because the Add window has been shown in the
        // meantime.
        QTest::keyClick(Form2->Handle(), Qt::Key_Z, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Y);
        // Also guards the indexing below: the test returns here when no request has arrived.
        QTRY_COMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].file, facts::help());
        QCOMPARE(requests[0].owner, Form2->Handle());
        QVERIFY(!requests[0].hasParameters && !requests[0].hasDirectory);
        QVERIFY(!Application->terminated());

        // Twice, two requests: nothing is remembered.
        QTest::keyClick(Form2->Handle(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(requests.size(), size_t(2));
    }

    // Ctrl+A would normally select all text in a line edit. Here it has to pass the focused field
    // and reach the menu of the main window, and so does Ctrl+H.
    void shortcutsFromTheAddWindow()
    {
        start();
        Form4->Show();
        QTRY_COMPARE(QApplication::activeWindow(), Form4->Handle());
        QLineEdit* field = static_cast<QLineEdit*>(Form4->Edit1->widget());
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "abc");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(Form3->Visible());
        QCOMPARE(field->text(), QStringLiteral("abc"));
        // An empty selection shows that the field did not also act on Ctrl+A as its own command.
        QVERIFY(field->selectedText().isEmpty());
        QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].file, facts::help());
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    // An Alt chord types nothing into the path field, whatever key it holds;
    // the keys without Alt still type.
    void altChordsTypeNothing_data()
    {
        // The text column is what the field must hold after "abc" and the one extra key. The last
        // row is the counter-check without Alt, where the letter does arrive.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        const int alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        // Y and Z are the access keys of the two menus in the locale set by init(); the other rows
        // hold keys that keyPaths does not use to open a menu.
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << alt << "abc";
        QTest::newRow("Alt+Z") << int(Qt::Key_Z) << alt << "abc";
        QTest::newRow("Alt+B") << int(Qt::Key_B) << alt << "abc";
        QTest::newRow("Alt+Shift+Y") << int(Qt::Key_Y) << (alt | shift) << "abc";
        QTest::newRow("Alt+1") << int(Qt::Key_1) << alt << "abc";
        QTest::newRow("Alt+Space") << int(Qt::Key_Space) << alt << "abc";
        QTest::newRow("Y") << int(Qt::Key_Y) << 0 << "abcy";
    }

    // Besides the text itself, this checks that a chord leaves the field usable and launches
    // nothing.
    void altChordsTypeNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        start();
        Form4->Show();
        QTRY_COMPARE(QApplication::activeWindow(), Form4->Handle());
        auto* field = static_cast<QLineEdit*>(Form4->Edit1->widget());
        QTest::keyClicks(field, "abc");
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), text);
        // The field still types, and a shortcut from it still reaches the menu.
        QTest::keyClick(field, Qt::Key_D);
        // Ends as "abcd" after a chord and as "abcyd" after the plain Y, so the field was not left
        // deaf by the Alt key.
        QCOMPARE(field->text(), text + "d");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(Form3->Visible());
        QVERIFY(requests.empty());
    }

    // The File menu's own shortcut is kept but does nothing: no menu opens,
    // no window comes or goes, nothing is asked of the shell, nothing ends.
    void fileShortcutDoesNothing_data()
    {
        QTest::addColumn<bool>("inField");
        QTest::newRow("main window") << false;
        QTest::newRow("path field") << true;
    }

    // Since nothing is supposed to happen, the test takes a picture of the state before the key
    // and compares it piece by piece afterwards.
    void fileShortcutDoesNothing()
    {
        QFETCH(bool, inField);
        start();
        if (inField)
            Form4->Show();
        // The window that should be active, which is also where the shortcut is typed.
        QWidget* target = inField ? Form4->Handle() : Form2->Handle();
        QTRY_COMPARE(QApplication::activeWindow(), target);
        auto* field = static_cast<QLineEdit*>(Form4->Edit1->widget());
        // Typed in both rows, even when the field's window is hidden, so that a change to the text
        // would be noticed in either case.
        QTest::keyClicks(field, "abc");
        auto showing = [] {
            QList<QWidget*> windows;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible())
                    windows << w;
            }
            return windows;
        };
        // Taken after the typing, so that only the effect of the shortcut is measured.
        const QList<QWidget*> before = showing();

        // Goes to the widget with the focus, as a real key would, instead of straight to the menu
        // bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        // Gives an effect that arrives through the event loop the time to appear; without the
        // wait, the checks below could pass too early.
        QTest::qWait(50);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(Form2->Menu()->bar()->activeAction(), nullptr);
        QCOMPARE(showing(), before);
        QCOMPARE(QApplication::activeWindow(), target);
        QVERIFY(requests.empty());
        QVERIFY(messages.isEmpty());
        QVERIFY(!Application->terminated());
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    // No loop is running here, so the end of the program shows as the terminated() flag. Open
    // windows and unsaved text in the field must not hold it up or lead to a request.
    void exitEndsWithWindowsShowing()
    {
        start();
        Form3->Show();
        Form4->Show();
        Form4->Edit1->Text = "typed";
        item("N5")->action()->trigger();
        QVERIFY(Application->terminated());
        QVERIFY(requests.empty());
    }

    // Compares the Add window with its design: title, size, place, owner, font, stacking, tab
    // order and the lack of a default button.
    void addWindowAsDesigned()
    {
        start();
        const facts::Window designed = facts::window(QStringLiteral("Unit4"));
        QWidget* window = Form4->Handle();
        QCOMPARE(window->windowTitle(), designed.caption);
        QCOMPARE(window->size(), designed.client);
        Form4->Show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The designed position is that of the outer frame, which is known only once the window is
        // really on screen.
        QCOMPARE(window->frameGeometry().topLeft(), designed.at);
        // The window belongs to the main window, and Qt hands this relation to the window system
        // through the transient parent.
        QCOMPARE(window->windowHandle()->transientParent(), Form2->Handle()->windowHandle());
        QCOMPARE(control<TButton>(Form4, "Button1")->widget()->accessibleName(), designed.control("Button1").text);
        // The window's font, taken when it is first shown, reaches every control.
        for (QWidget* w : {Form4->Edit1->widget(), control<TLabel>(Form4, "Label1")->widget(),
                           control<TButton>(Form4, "Button3")->widget()}) {
            QCOMPARE(w->font().family(), designed.fontName);
            // The design gives the height as a negative number that means pixels: -16 would be a
            // font of 16 pixels.
            QCOMPARE(w->font().pixelSize(), -designed.fontHeight);
        }
        // The field is drawn over the label's box.
        const QObjectList& stack = Form4->Edit1->widget()->parentWidget()->children();
        // Qt paints siblings in the order of the parent's child list, so a higher index means
        // drawn later and therefore on top.
        QVERIFY(stack.indexOf(Form4->Edit1->widget()) > stack.indexOf(control<TLabel>(Form4, "Label1")->widget()));
        // Tab order and no default button.
        QStringList order;
        // Puts the names in tab order; a negative order marks a control outside it. The index is
        // limited to the present length, as an insert beyond the end is not allowed: orders met as
        // 2, 0, 1 go in at 0, 0 and 1.
        for (const facts::Control& c : designed.controls) {
            if (c.tabOrder >= 0)
                order.insert(qMin(qsizetype(c.tabOrder), order.size()), c.name);
        }
        QCOMPARE(order.first(), Form4->Edit1->Name());
        QWidget* w = Form4->Edit1->widget();
        for (const QString& next : order.mid(1)) {
            // Qt's focus chain is a ring that also contains widgets which do not take Tab, such as
            // containers and labels. They are skipped until the next real stop, which must be the
            // next designed name.
            w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            QCOMPARE(w, control<TButton>(Form4, qPrintable(next))->widget());
            QVERIFY(!static_cast<QPushButton*>(w)->isDefault() && !static_cast<QPushButton*>(w)->autoDefault());
        }
        QVERIFY(!(control<TLabel>(Form4, "Label1")->widget()->focusPolicy() & Qt::TabFocus));
        // With no default button, Enter must not press OK, and Escape must not close the window.
        QTest::keyClick(Form4->Edit1->widget(), Qt::Key_Return);
        QTest::keyClick(Form4->Edit1->widget(), Qt::Key_Escape);
        QVERIFY(requests.empty());
        QVERIFY(Form4->Visible());
    }

    // Every placed control of every window where the design puts it, with
    // its caption or text, and shown unless the design hides it.
    void controlsAsDesigned_data()
    {
        // One row for each control, named like "Unit4.Button1", so that a failure points at the
        // control. hasText tells a control without a text of its own from one whose text is
        // designed to be empty.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("text");
        for (const facts::Window& window : facts::windows()) {
            // The docked ones are placed by their edge, the rest have no widget.
            for (const facts::Control& c : window.controls) {
                if (!c.place.isNull() && c.align.isEmpty() && c.kind != QLatin1String("TMediaPlayer"))
                    QTest::newRow(qPrintable(window.unit + "." + c.name))
                        << window.unit << c.name << c.place << c.visible << c.hasText << c.text;
            }
        }
        // The tools come from a list of their own. They are pictures, so the text comparison is
        // switched off for them.
        for (const facts::Tool& tool : facts::tools())
            QTest::newRow(qPrintable("Unit2." + tool.control)) << "Unit2" << tool.control << tool.place << true << false << "";
    }

    void controlsAsDesigned()
    {
        QFETCH(QString, unit);
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(bool, visible);
        QFETCH(bool, hasText);
        QFETCH(QString, text);
        start();
        TForm* form = nullptr;
        // Finds the form by its unit name; an unknown unit leaves the pointer null and fails the
        // row at the next check.
        for (TForm* f : Application->forms())
            form = f->Unit() == unit ? f : form;
        QVERIFY(form);
        auto* built = qobject_cast<TControl*>(form->findComponent(name));
        QVERIFY(built);
        QCOMPARE(built->widget()->geometry(), place);
        // isVisible() would be false for each control of a window that is not showing, and here
        // just the main window is. isHidden() reports the control's own state instead.
        QCOMPARE(!built->widget()->isHidden(), visible);
        // Read by property name, so one line serves labels, buttons and edit fields alike.
        if (hasText)
            QCOMPARE(built->widget()->property("text").toString(), text);
    }

    // Pins the limits to the pixel. At 505 by 97 everything fits; one pixel less in width brings
    // the horizontal bar and one less in height the vertical one. Each step has room to spare in
    // the other direction, so it tests a single limit.
    void addWindowScrolls()
    {
        start();
        Form4->Show();
        auto* scroll = Form4->Handle()->findChild<QScrollArea*>();
        Form4->Handle()->resize(505, 97);
        QTRY_COMPARE(Form4->Handle()->size(), QSize(505, 97));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible());
        Form4->Handle()->resize(504, 200);
        // Polled, since the bars follow the resize through the event loop.
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        Form4->Handle()->resize(600, 96);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    }

    // None of the texts may be checked, trimmed or completed on the way, so the rows include an
    // empty text, non-ASCII characters, a relative path, and spaces at both ends.
    void okOpensTheTextAsItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("document") << "/home/student/计算书.txt";
        QTest::newRow("relative") << "tools/prog";
        QTest::newRow("spaces kept") << "  a b.txt ";
    }

    // The request names the Add window as owner, whereas the help request names the main window.
    // The window stays open with its text, and unlike a tool launch this does not end the program.
    void okOpensTheTextAsItStands()
    {
        QFETCH(QString, text);
        start();
        item("N2")->action()->trigger();
        Form4->Edit1->Text = text;
        QTest::mouseClick(control<TButton>(Form4, "Button1")->widget(), Qt::LeftButton);
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].file, text);
        QCOMPARE(requests[0].owner, Form4->Handle());
        QCOMPARE(requests[0].verb, QStringLiteral("open"));
        QVERIFY(!requests[0].hasParameters && !requests[0].hasDirectory);
        QVERIFY(Form4->Visible());
        QCOMPARE(QString(Form4->Edit1->Text), text);
        QVERIFY(!Application->terminated());
    }

    void cancelAndCloseHideAndKeepTheText_data()
    {
        QTest::addColumn<bool>("byTitleBar");
        QTest::newRow("cancel") << false;
        QTest::newRow("title bar") << true;
    }

    // Both ways out must have the same result: the window is hidden, the program goes on, and the
    // text is still there at the next opening.
    void cancelAndCloseHideAndKeepTheText()
    {
        QFETCH(bool, byTitleBar);
        start();
        item("N2")->action()->trigger();
        QTest::keyClicks(Form4->Edit1->widget(), "kadrel.exe");
        if (byTitleBar)
            Form4->Handle()->close();
        else
            QTest::mouseClick(control<TButton>(Form4, "Button2")->widget(), Qt::LeftButton);
        QVERIFY(!Form4->Visible());
        QVERIFY(Form2->Visible());
        QVERIFY(!Application->terminated());
        item("N2")->action()->trigger();
        QVERIFY(Form4->Visible());
        QCOMPARE(QString(Form4->Edit1->Text), QStringLiteral("kadrel.exe"));
    }

    // The first showing puts the focus in the path field; a later one returns it to the control
    // that had it when the window was hidden.
    void focusComesBack()
    {
        start();
        QCOMPARE(focusedAfterShow(Form4), Form4->Edit1->widget());
        control<TButton>(Form4, "Button2")->widget()->setFocus(Qt::TabFocusReason);
        Form4->Hide();
        // Activating the main window makes the second showing win the activation again, so the
        // focus is judged afresh.
        Form2->Handle()->activateWindow();
        QCOMPARE(focusedAfterShow(Form4), control<TButton>(Form4, "Button2")->widget());
    }

    // Choosing Add again while its window is minimised leaves it minimised.
    void showRaisesButDoesNotRestore()
    {
        start();
        item("N2")->action()->trigger();
        Form4->Handle()->showMinimized();
        // Polled because the window system confirms the new state later.
        QTRY_VERIFY(Form4->Handle()->isMinimized());
        item("N2")->action()->trigger();
        QVERIFY(Form4->Handle()->isMinimized());
    }

    // Three Browse dialogs in a row over the same window, each depending on the text and folder
    // that the one before it left.
    void browse()
    {
        start();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Kept to show at the end that choosing files in another folder did not move the working
        // directory of the process.
        const QString cwd = QDir::currentPath();
        item("N2")->action()->trigger();
        Form4->Edit1->Text = "typed text";

        // A cancel changes nothing.
        answerDialog({}, false);
        QTest::mouseClick(control<TButton>(Form4, "Button3")->widget(), Qt::LeftButton);
        QCOMPARE(QString(Form4->Edit1->Text), QStringLiteral("typed text"));

        // A name that does not exist comes back as a full path, replacing the text;
        // the whole program is blocked meanwhile.
        bool blocked = false;
        answerDialog(dir.filePath("first.txt"), true, nullptr, &blocked);
        QTest::mouseClick(control<TButton>(Form4, "Button3")->widget(), Qt::LeftButton);
        QCOMPARE(QString(Form4->Edit1->Text), dir.filePath("first.txt"));
        QVERIFY(blocked);
        // The Ctrl+A typed during the dialog was dropped and not held back: the About window has
        // not appeared after the dialog closed either.
        QVERIFY(!Form3->Visible());

        // The next time starts with that name, and a second choice replaces it.
        QString prefilled;
        answerDialog(dir.filePath("second.txt"), true, &prefilled);
        QTest::mouseClick(control<TButton>(Form4, "Button3")->widget(), Qt::LeftButton);
        // Only the file name is proposed, not the full path, as the dialog already stands in that
        // folder.
        QCOMPARE(prefilled, QStringLiteral("first.txt"));
        QCOMPARE(QString(Form4->Edit1->Text), dir.filePath("second.txt"));
        QCOMPARE(QDir::currentPath(), cwd);
    }

    // Qt's file dialog would read and write the user's QtProject.conf, as
    // every Qt program does: another program's folders, history and
    // shortcuts would show in ours, and ours would be kept for the next run.
    // The dialog's state goes from one Browse to the next of a run only.
    void browseKeepsNoSettings()
    {
        // Plants a settings file whose history, last folder and shortcuts all point to one folder.
        // If the dialog read any of them, that folder would turn up in what it shows.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath("config");
        const QString elsewhere = dir.filePath("elsewhere");
        const QString first = dir.filePath("first");
        for (const QString& folder : {config, elsewhere, first})
            QVERIFY(QDir().mkpath(folder));
        const QString elsewhereUrl = QUrl::fromLocalFile(elsewhere).toString();
        const QByteArray planted = "[FileDialog]\nhistory=" + elsewhereUrl.toUtf8() + "\nlastVisited=" + elsewhereUrl.toUtf8()
            + "\nqtVersion=" + qVersion() + "\nshortcuts=" + elsewhereUrl.toUtf8() + "\nsidebarWidth=90\nviewMode=Detail\n";
        QFile conf(config + "/QtProject.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(planted);
        // Closed at once so that the content is on disk before a dialog could read it.
        conf.close();
        // Where Qt would find the user's settings: ~/.config, here a folder
        // of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        // The path applies to the whole process, and a failed check leaves the function early, so
        // a guard puts it back. Declared after the temporary folder, it runs before that folder is
        // removed.
        const auto restore = qScopeGuard([] {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        });

        start();
        item("N2")->action()->trigger();
        QWidget* browse = control<TButton>(Form4, "Button3")->widget();
        QStringList seen;
        // Collects the folders a dialog reveals and starts a new list each time. The current
        // folder is added last, which is why seen.last() below is the folder the dialog opened in.
        const auto look = [&](QFileDialog* d) {
            seen = d->history();
            for (const QUrl& url : d->sidebarUrls())
                seen << url.toLocalFile();
            seen << d->directory().absolutePath();
        };
        answerDialog({}, false, nullptr, nullptr, false, look);
        QTest::mouseClick(browse, Qt::LeftButton);
        QVERIFY2(!seen.contains(elsewhere), qPrintable(seen.join(", ")));
        // Where the first dialog stood without any choice by the user; the history of the third
        // must still contain it.
        const QString opened = seen.last();

        answerDialog(first + "/chosen.txt", true, nullptr, nullptr, false, look);
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(QString(Form4->Edit1->Text), first + "/chosen.txt");
        QVERIFY2(!seen.contains(elsewhere), qPrintable(seen.join(", ")));

        // The next Browse of the run opens where the last one ended and
        // remembers the folders seen before.
        QStringList history;
        // The history is kept apart here, because the mixed list would also match a folder that is
        // merely in the sidebar.
        answerDialog({}, false, nullptr, nullptr, false, [&](QFileDialog* d) {
            look(d);
            history = d->history();
        });
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(seen.last(), first);
        QVERIFY2(history.contains(opened), qPrintable(history.join(", ")));

        // Hidden entries are listed too, so that a leftover lock or temporary file would be
        // noticed. The file itself must then be the same byte for byte.
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"QtProject.conf"});
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QCOMPARE(conf.readAll(), planted);
    }

    void browseGivesTheFocusBack_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    // While the dialog is open the main window is activated, which could leave the activation
    // there. Both ways of closing must bring it back to the Add window, with the focus on the
    // button that opened the dialog.
    void browseGivesTheFocusBack()
    {
        QFETCH(bool, accept);
        start();
        QTemporaryDir dir;
        QCOMPARE(focusedAfterShow(Form4), Form4->Edit1->widget());
        QWidget* browse = control<TButton>(Form4, "Button3")->widget();
        browse->setFocus(Qt::TabFocusReason);
        answerDialog(dir.filePath("chosen.txt"), accept, nullptr, nullptr, true);
        // Space presses the focused button, so the dialog is opened from the keyboard. The call
        // returns only when the dialog has been answered.
        QTest::keyClick(browse, Qt::Key_Space);
        QTRY_COMPARE(QApplication::activeWindow(), Form4->Handle());
        QCOMPARE(QApplication::focusWidget(), browse);
        // Nothing was typed before, so a cancel leaves the field empty.
        QCOMPARE(QString(Form4->Edit1->Text), accept ? dir.filePath("chosen.txt") : QString());
    }

    // What Qt draws for the program speaks Chinese in every locale: the
    // buttons of a message box, and the Browse dialog's buttons, labels, tool
    // tips, column heads, file types and the type of a folder.
    void qtDrawsInChinese_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QByteArray>("lang");
        // The locales differ on purpose while the expected language does not.
        for (const char* lang : {"zh_CN.UTF-8", "en_US.UTF-8", "C"}) {
            QTest::newRow(qPrintable(QStringLiteral("message box, %1").arg(lang))) << false << QByteArray(lang);
            QTest::newRow(qPrintable(QStringLiteral("Browse dialog, %1").arg(lang))) << true << QByteArray(lang);
        }
    }

    // Gathers the visible texts of a live modal window into one list and judges them together at
    // the end. It has a timer of its own because it reads much more than answerDialog() does.
    void qtDrawsInChinese()
    {
        QFETCH(bool, dialog);
        QFETCH(QByteArray, lang);
        setLocale(nullptr, nullptr, lang.constData());
        // The locale has to be set before this, and the hook removed after it, because the
        // recording is what catches message boxes.
        start();
        // A real box, not the recording of one.
        setMessageBoxHook({});
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QStringList texts;
        QString folderType;
        auto* timer = new QTimer(Form2);
        connect(timer, &QTimer::timeout, timer, [&, timer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Must stop before the wait below, which runs the event loop: another tick would enter
            // this code again for the same dialog.
            timer->stop();
            for (QAbstractButton* button : modal->findChildren<QPushButton*>())
                texts << button->text();
            // A message box has just its buttons to check, so it is closed here; what follows
            // applies to the file dialog.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
                return;
            }
            auto* files = qobject_cast<QFileDialog*>(modal);
            for (QLabel* label : files->findChildren<QLabel*>())
                texts << label->text();
            for (QToolButton* button : files->findChildren<QToolButton*>())
                texts << button->toolTip();
            auto* types = files->findChild<QComboBox*>("fileTypeCombo");
            for (int i = 0; types && i < types->count(); ++i)
                texts << types->itemText(i);
            auto* view = files->findChild<QTreeView*>("treeView");
            QAbstractItemModel* model = view->model();
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->headerData(column, Qt::Horizontal).toString();
            // The test's own folder holds a subfolder, so there is a row whose type can be read.
            files->setDirectory(dir.path());
            // The folder's row comes when the model has read the folder.
            (void)QTest::qWaitFor([&] {
                const QModelIndexList found = model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                                           QStringLiteral("folder"), 1, Qt::MatchExactly);
                // Column 2 of Qt's file system model is the type. If the row does not appear in
                // time the text stays empty, and the comparison after the dialog fails.
                if (!found.isEmpty())
                    folderType = found[0].siblingAtColumn(2).data().toString();
                return !found.isEmpty();
            });
            texts << folderType;
            files->reject();
        });
        timer->start(20);
        if (dialog) {
            Form4->OpenDialog1->InitialDir = dir.path();
            Form4->Show();
            QTest::mouseClick(control<TButton>(Form4, "Button3")->widget(), Qt::LeftButton);
        } else {
            Application->showException(QStringLiteral("计算程序出错"));
        }
        // A timer still running would mean that no modal window was met and nothing was collected.
        QVERIFY(!timer->isActive());
        // Buttons, labels and tool tips without a text would fail the search for a Chinese
        // character.
        texts.removeAll(QString());
        // A lower bound, so that a dialog whose parts were not found cannot pass with a handful of
        // texts.
        QVERIFY2(texts.size() >= (dialog ? 17 : 1), qPrintable(texts.join(" | ")));
        if (dialog)
            QCOMPARE(folderType, QStringLiteral("文件夹"));
        // Two Latin letters in a row count as a foreign word. An access key such as "(&O)" has one
        // and passes, while "Open" fails.
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        for (const QString& text : std::as_const(texts))
            QVERIFY2(text.contains(han) && !text.contains(word), qPrintable(texts.join(" | ")));
    }

    // F10 and a tap of Alt choose the menu bar, visibly, in every locale:
    // the first item is highlighted, the arrows move, Down and Enter open,
    // Esc leaves.
    void menuBarFromTheKeyboard_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char* lang : {"zh_CN.UTF-8", "en_US.UTF-8", "C"}) {
            QTest::newRow(QByteArray("F10 ").append(lang).constData()) << QByteArray(lang) << int(Qt::Key_F10) << 0;
            // A key press and release of Alt with nothing in between is the tap.
            QTest::newRow(QByteArray("Alt ").append(lang).constData())
                << QByteArray(lang) << int(Qt::Key_Alt) << int(Qt::AltModifier);
        }
    }

    // Goes through the bar twice, once to look around and leave with Esc, once to open a menu with
    // Enter and choose an entry.
    void menuBarFromTheKeyboard()
    {
        QFETCH(QByteArray, lang);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        setLocale(nullptr, nullptr, lang.constData());
        start();
        QMenuBar* bar = Form2->Menu()->bar();
        QAction* file = item("N1")->action();
        // An open popup takes the keyboard, but QTest sends keys only to the widget it is given,
        // so the target is worked out anew at each press.
        auto press = [](int k, int m = 0) {
            QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
            QTest::keyClick(target, Qt::Key(k), Qt::KeyboardModifiers(m));
        };
        // Share of the File item drawn in the highlight colour.
        auto highlighted = [&] {
            // Counts the pixels that match the highlight colour exactly. On an item of 50 by 20
            // pixels, 600 matches give 0.6, which passes the limit of 0.5 used below.
            const QImage shot = bar->grab().toImage();
            const QRect r = bar->actionGeometry(file);
            const QRgb colour = bar->palette().color(QPalette::Highlight).rgb();
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += shot.pixel(x, y) == colour;
            return double(n) / (r.width() * r.height());
        };
        // press() needs a widget with the focus, so the test waits for one first.
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(highlighted(), 0.0);
        press(key, modifiers);
        QCOMPARE(bar->activeAction(), file);
        QVERIFY(bar->hasFocus());
        QVERIFY2(highlighted() > 0.5, qPrintable(QString::number(highlighted())));
        QVERIFY(!QApplication::activePopupWidget());

        press(Qt::Key_Right);
        QCOMPARE(bar->activeAction(), item("N10")->action());
        press(Qt::Key_Left);
        QCOMPARE(bar->activeAction(), file);
        press(Qt::Key_Down);
        QTRY_COMPARE(QApplication::activePopupWidget(), item("N1")->Menu());
        // Esc works in two steps: the first closes the drop-down and leaves its item chosen, the
        // second leaves the bar and takes the highlight away.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(bar->activeAction(), file);
        press(Qt::Key_Escape);
        QVERIFY(!bar->activeAction());
        QVERIFY(!bar->hasFocus());
        QCOMPARE(highlighted(), 0.0);

        // Enter opens the chosen menu; Down and Enter there choose Add.
        press(key, modifiers);
        press(Qt::Key_Return);
        QTRY_COMPARE(QApplication::activePopupWidget(), item("N1")->Menu());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_VERIFY(Form4->Visible());
        QVERIFY(requests.empty());
        QVERIFY(!Application->terminated());
    }

    // Covers the About window from its designed frame through being maximised and restored to
    // being closed.
    void aboutWindow()
    {
        start();
        const facts::Window designed = facts::window(QStringLiteral("Unit3"));
        const QSize client = designed.client;
        QWidget* window = Form3->Handle();
        QCOMPARE(window->windowTitle(), designed.caption);
        QCOMPARE(window->size(), client);
        item("N12")->action()->trigger();
        // Chosen twice on purpose: the count of visible windows with this title must still be one.
        item("N12")->action()->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->frameGeometry().topLeft(), designed.at);
        int visibleAbout = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            visibleAbout += w->isVisible() && w->windowTitle() == designed.caption;
        QCOMPARE(visibleAbout, 1);
        QCOMPARE(bool(window->windowFlags() & Qt::WindowMaximizeButtonHint), designed.maximize);
        // A fixed frame: the user cannot drag it to another size.
        QCOMPARE(window->minimumSize(), client);
        QCOMPARE(window->maximumSize(), client);

        // Maximised, the picture stays at its natural size at the top left.
        auto* image = control<TImage>(Form3, "Image1");
        QCOMPARE(image->Stretch, designed.control("Image1").stretch);
        QCOMPARE(QSize(image->Picture.Width(), image->Picture.Height()), designed.control("Image1").picture);
        // Taken at normal size as the reference for the maximised picture.
        const QImage normal = window->grab().toImage();
        window->showMaximized();
        // Waits until the window is well wider than the picture, so that the point sampled beside
        // the picture lies inside it.
        QTRY_VERIFY(window->width() > designed.control("Image1").picture.width() + 50);
        const QImage big = window->grab().toImage();
        // Equal pixels in the old client area show that the picture was neither stretched nor
        // moved.
        QCOMPARE(big.copy(QRect(QPoint(), client)), normal.copy(QRect(QPoint(), client)));
        QCOMPARE(big.pixelColor(designed.control("Image1").picture.width() + 10, designed.control("Image1").picture.height() + 4),
                 QApplication::palette().color(QPalette::Button));
        window->showNormal();
        QTRY_COMPARE(window->size(), client);
        // The fixed size has to hold again after the window was maximised.
        QCOMPARE(window->maximumSize(), client);
        window->close();
        // Closing this window only hides it; the program ends with the main window, not with this
        // one.
        QVERIFY(!Form3->Visible());
        QVERIFY(!Application->terminated());
    }

    // The title window exists from the start but stays hidden, so the test shows it by hand.
    void titleWindow()
    {
        start();
        const facts::Window designed = facts::window(QStringLiteral("Unit1"));
        QVERIFY(!Form1->Visible());
        QCOMPARE(Form1->Handle()->windowTitle(), designed.caption);
        QVERIFY(Form1->Handle()->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(Form1->Handle()->size(), designed.client);
        auto* image = control<TImage>(Form1, "Image1");
        QCOMPARE(QSize(image->Picture.Width(), image->Picture.Height()), designed.control("Image1").picture);
        // The main window is hidden first, so that its return can only come from the click on the
        // picture.
        Form2->Hide();
        Form1->Show();
        QTest::mouseClick(control<TImage>(Form1, "Image1")->widget(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(Form2->Visible());
        QVERIFY(!Form1->Visible());
    }

    // Tab goes round the tools in their listed order, the arrows move by position, and neither
    // starts a program.
    void keyboardReachesEveryTool()
    {
        start();
        QVERIFY(QTest::qWaitForWindowActive(Form2->Handle()));
        const QList<facts::Tool> tools = facts::tools();
        QStringList order;
        for (const facts::Tool& tool : tools)
            order << tool.control;
        QWidget* gear = picture(order[0].toLatin1())->widget();
        QCOMPARE(QApplication::focusWidget(), gear);
        // The first tool has the focus already, but without a visible mark. This picture is
        // compared later with the same tool after the keyboard was used.
        const QImage untouched = gear->grab().toImage();
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), QString());

        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), picture(order[i].toLatin1())->widget());
        }
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), tools.last().status);
        // One more Tab from the last tool comes back to the first, so the tools form a closed
        // ring.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), gear);
        // Once the keyboard is in use, the focus shows.
        QVERIFY(gear->grab().toImage() != untouched);

        // The four arrows are tried once each, one after another, so each step starts from the
        // tool the previous one reached.
        QTest::keyClick(gear, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), picture("Image2dai")->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), picture("Image2")->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), picture("Image1")->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), picture("Image4")->widget());
        QCOMPARE(QString(Form2->StatusBar1->SimpleText), facts::tool(QStringLiteral("Image4")).status);
        QVERIFY(requests.empty());
    }

    // Reads the names that a screen reader gets through Qt's accessibility interface.
    void accessibleNames()
    {
        start();
        // An object without an interface gives an empty list, which then fails the comparison.
        auto names = [](QObject* object) {
            QStringList found;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            for (int i = 0; iface && i < iface->childCount(); ++i)
                found << iface->child(i)->text(QAccessible::Name);
            return found;
        };
        // Named by their captions, without the access keys.
        auto captions = [](const QList<facts::MenuItem>& items) {
            QStringList found;
            for (const facts::MenuItem& item : items)
                found << item.caption;
            return found;
        };
        const QList<facts::MenuItem> bar = facts::window(QStringLiteral("Unit2")).menu;
        QCOMPARE(names(Form2->Menu()->bar()), captions(bar));
        QMenu* file = item("N1")->Menu();
        file->popup(QPoint(0, 0));
        // Opening the menu has added the access keys to the captions. Without this check the names
        // could match simply because there were no keys to leave out.
        QVERIFY(QString(item("N5")->Caption).contains(QLatin1Char('&')));
        for (const facts::MenuItem& menu : bar)
            QCOMPARE(names(item(qPrintable(menu.name))->Menu()), captions(menu.items));
        QAccessibleInterface* exit = QAccessible::queryAccessibleInterface(file)->child(0);
        QCOMPARE(exit->role(), QAccessible::MenuItem);
        // The casts give the three forms one common type, which the list in the loop needs.
        for (TForm* form : {(TForm*)Form2, (TForm*)Form3, (TForm*)Form4})
            QCOMPARE(QAccessible::queryAccessibleInterface(form->Handle())->text(QAccessible::Name),
                     facts::window(form->Unit()).caption);
        for (const char* button : {"Button1", "Button2", "Button3"})
            QVERIFY(!control<TButton>(Form4, button)->widget()->accessibleName().isEmpty());
        // A tool is a picture without a caption, so its hint serves as its name.
        QCOMPARE(QAccessible::queryAccessibleInterface(picture("Image4")->widget())->text(QAccessible::Name),
                 facts::tool(QStringLiteral("Image4")).hint);
        // Pressed through the accessibility interface instead of by mouse or key. It comes last
        // because it ends the program.
        exit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(Application->terminated());
        file->hide();
    }

    void keyboardLaunch_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    // The first tool has the focus at the start, so one Tab moves to the second and the program
    // expected is the one at index 1. Exactly one request is made, and the program ends as it does
    // after a click.
    void keyboardLaunch()
    {
        QFETCH(int, key);
        start();
        QVERIFY(QTest::qWaitForWindowActive(Form2->Handle()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].file, facts::tools()[1].program);
        QVERIFY(Application->terminated());
    }
};

// One QApplication serves the whole run, while each test builds its own TApplication on top of it.
// The include below is needed because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
