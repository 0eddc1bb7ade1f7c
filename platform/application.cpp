#include "platform/application.h"

#include "platform/com.h"
#include "platform/formloader.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/localetext.h"
#include "platform/menus.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {
const auto kIconEvent = QEvent::Type(QEvent::registerEventType());

// Started with a standard descriptor closed, the program would get its first
// file or connection as that descriptor, and whatever is written to it would
// go there: the X connection became descriptor 2, a warning went into the X
// stream and the next reply never came. Each closed one is opened on
// /dev/null (the lowest free descriptor is always the one closed).
void openStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

// When no display can be opened the toolkit ends the program with abort()
// after a text in English, leaving a core file. While it starts, its fatal
// message is replaced by one line in Chinese and exit code 1, and what else
// it says is held back: passed on once it has started, or written after
// that line.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

struct {
    QtMessageHandler previous = nullptr;
    bool noDisplay = false;
    bool noWaylandPlugin = false;
    QByteArray title;
    std::vector<HeldMessage> held;
} toolkitStart;

void passOnHeldMessages()
{
    for (const HeldMessage& m : std::exchange(toolkitStart.held, {})) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        toolkitStart.previous(m.type, context, m.text);
    }
}

QString toolkitFailure(const QString& cause)
{
    const QString title = QString::fromUtf8(toolkitStart.title);
    if (toolkitStart.noWaylandPlugin)
        return QStringLiteral("%1 无法启动：要在 Wayland 显示器 %2 上显示窗口，需要 Qt 的 Wayland 插件，而它没有安装。"
                              "请让管理员安装软件包 qt6-wayland（apt-get install qt6-wayland），然后再试。")
            .arg(title, qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (toolkitStart.noDisplay) {
        const QString display = qEnvironmentVariable("DISPLAY");
        return display.isEmpty()
            ? QStringLiteral("%1 无法启动：没有设置显示器（DISPLAY 为空），没有可以打开的显示器。").arg(title)
            : QStringLiteral("%1 无法启动：无法打开显示器 %2，没有可以打开的显示器。").arg(title, display);
    }
    return QStringLiteral("%1 无法启动：图形界面无法初始化（%2）").arg(title, cause.section(QLatin1Char('\n'), 0, 0));
}

void toolkitStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool plugin = context.category && qstrcmp(context.category, "qt.qpa.plugin") == 0;
    const bool connectionFailed = context.category && qstrcmp(context.category, "qt.qpa.xcb") == 0
        && text.startsWith(QLatin1String("could not connect to display"));
    // Qt looks for its Wayland plugin first where the session has a Wayland
    // display; its absence matters once no other platform could start.
    const bool waylandMissing = plugin && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && text.startsWith(QLatin1String("Could not find the Qt platform plugin \"wayland\""));
    // What the plugin loader adds after a failed connection says the same.
    const bool pluginFailed = toolkitStart.noDisplay && plugin;
    toolkitStart.noDisplay = toolkitStart.noDisplay || connectionFailed;
    toolkitStart.noWaylandPlugin = toolkitStart.noWaylandPlugin || waylandMissing;
    if (type != QtFatalMsg) {
        if (!connectionFailed && !pluginFailed && !waylandMissing)
            toolkitStart.held.push_back({type, context.file, context.function, context.category, context.line, text});
        return;
    }
    printErrorLine(toolkitFailure(text));
    passOnHeldMessages();
    _exit(1);
}

String titleFromExecutable(const char* argv0)
{
    String name = QFileInfo(QFile::decodeName(argv0 ? argv0 : "")).fileName();
    name = name.left(name.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}
}

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr)
{
    openStandardDescriptors();
    Application = this;
    setObjectName(QStringLiteral("Application"));
    title_ = titleFromExecutable(argc > 0 ? argv[0] : nullptr);
    if (!QApplication::instance()) {
        toolkitStart.title = title_.toUtf8();
        toolkitStart.previous = qInstallMessageHandler(toolkitStartMessage);
        // On a Wayland session with an X server beside it (XWayland), X11 is
        // preferred unless the user chose a platform: there the windows are
        // placed, framed and announced as designed. The choice is the
        // toolkit's alone; programs started later inherit none of it.
        const bool choose = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
            && !qEnvironmentVariableIsEmpty("DISPLAY")
            && (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"));
        if (choose)
            qputenv("QT_QPA_PLATFORM", "xcb;wayland");
        // The program takes no arguments, and neither does the toolkit on
        // its behalf (-reverse, -style, -qwindowtitle, -platform, -display):
        // Qt is handed the program's name only, and reads its settings from
        // the environment as for any Qt program.
        qtArgc_ = argc > 0 ? 1 : 0;
        qtArgv_[0] = argc > 0 ? argv[0] : nullptr;
        qt_ = std::make_unique<QApplication>(qtArgc_, qtArgv_);
        if (choose)
            qunsetenv("QT_QPA_PLATFORM");
        qInstallMessageHandler(toolkitStart.previous);
        passOnHeldMessages();
    }
    QApplication::setApplicationName(title_);
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENVAR_APP_ID));
    // The program speaks Chinese whatever the locale, and so do the dialogs
    // and buttons Qt draws for it: Qt's catalogue, then ours with the few
    // texts Qt's lacks (installed last, it is asked first).
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    Q_INIT_RESOURCE(quenvar_translations);
    auto* own = new QTranslator(this);
    if (own->load(QStringLiteral(":/translations/quenvar_zh_CN.qm")))
        QCoreApplication::installTranslator(own);
    hints_ = std::make_unique<THintManager>();
    keyboard_ = std::make_unique<TKeyboardWatch>();
    setExceptionHandler([this](TObject* sender, const String& message) { handleException(sender, message); });
}

TApplication::~TApplication()
{
    setExceptionHandler(nullptr);
    destroyForms();
    if (coIsInitialized())
        CoUninitialize();
    hints_.reset();
    keyboard_.reset();
    if (Application == this)
        Application = nullptr;
    qt_.reset();
}

void TApplication::Initialize()
{
    CoInitialize();
}

int TApplication::Run()
{
    int code = 0;
    if (MainForm && !terminated_) {
        // Under X11 the icon's sizes would be decoded and sent to the
        // server with the window: a twentieth of the way to the first frame,
        // for a picture the window manager takes up whenever it comes.
        QApplication::instance()->installEventFilter(this);
        MainForm->Show();
    }
    if (!terminated_)
        code = QApplication::exec();
    QApplication::instance()->removeEventFilter(this);
    destroyForms();
    CoUninitialize();
    return code;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    // The paint of the frame's first widget: the rest of the frame is drawn
    // and sent in the same pass, before the loop turns.
    if (event->type() == QEvent::Paint && MainForm && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == MainForm->Handle()) {
        QApplication::instance()->removeEventFilter(this);
        // After whatever else the frame's paint asked for.
        QCoreApplication::postEvent(this, new QEvent(kIconEvent), Qt::LowEventPriority);
    }
    return TComponent::eventFilter(watched, event);
}

void TApplication::customEvent(QEvent* event)
{
    if (event->type() != kIconEvent)
        return;
    // One picture a size, named by its size; an executable without them (a
    // test's) keeps the toolkit's icon.
    QIcon icon;
    for (const int side : {QUENVAR_ICON_SIZES})
        icon.addFile(QStringLiteral(":/MAINICON/%1.png").arg(side));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

namespace {
// Once the program is to end, the clicks and keys still queued (a double or
// triple click on a tool) reach no window: one click starts one program.
class TInputAfterTerminate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            // A message box shown while ending still takes its answer.
            return !QApplication::activeModalWidget();
        default:
            return false;
        }
    }
};
}

void TApplication::Terminate()
{
    if (!terminated_ && QApplication::instance())
        QApplication::instance()->installEventFilter(new TInputAfterTerminate(this));
    terminated_ = true;
    // Posted, as a quit message would be: the caller runs to its end first.
    QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::adopt(TForm* form)
{
    forms_.push_back(form);
    // The other windows go with the main one: no task-bar entries of their
    // own, minimised with it.
    if (MainForm)
        form->setTransientFor(MainForm);
    loadForm(*form);
    form->Loaded();
    if (MainForm)
        return;
    MainForm = form;
    connect(form, &TForm::closed, this, &TApplication::Terminate);
    if (TMainMenu* menu = form->Menu())
        menu->claimShortcuts();
}

void TApplication::destroyForms()
{
    hints_->cancel();
    MainForm = nullptr;
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        delete *it;
    forms_.clear();
}

void TApplication::handleException(TObject* sender, const String& message)
{
    if (OnException)
        OnException(sender, message);
    else
        showException(message);
}

void TApplication::showException(const String& message)
{
    HWND owner = QApplication::activeWindow();
    if (!owner && MainForm && MainForm->Visible())
        owner = MainForm->Handle();
    MessageBox(owner, message, title_, MB_OK | MB_ICONERROR);
}
