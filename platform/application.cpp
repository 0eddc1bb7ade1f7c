#include "platform/application.h"

#include "platform/com.h"
#include "platform/hints.h"
#include "platform/processors.h"
#include "platform/programicon.h"

#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <utility>

#include "platform/menus.h"

TApplication* Application = nullptr;

namespace {
void* loadFontConfiguration(void*)
{
    FcInit();
    return nullptr;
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
    StartFontConfiguration();
    Application = this;
    setObjectName(QStringLiteral("Application"));
    if (!QApplication::instance())
        qt_ = std::make_unique<QApplication>(argc, argv);
    title_ = titleFromExecutable(argc > 0 ? argv[0] : nullptr);
    QApplication::setApplicationName(title_);
    if (const QIcon icon = ProgramIcon(QStringLiteral(":/MAINICON")); !icon.isNull())
        QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENVAR_APP_ID));
    // The program speaks Chinese whatever the locale, and so do the dialogs
    // and buttons Qt draws for it.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    hints_ = std::make_unique<THintManager>(this);
    qApp->installEventFilter(this);
}

// Reading the font configuration (some sixty files of XML and the font
// caches) is the longest single step of a start-up. It runs on a thread of
// its own beside the toolkit's start and is waited for before the first
// window, the first thing to use fonts, is built. The toolkit's own call
// then finds it done; had it come first, fontconfig would simply have read
// the configuration once more.
void TApplication::StartFontConfiguration()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    cpu_set_t elsewhere;
    if (OtherProcessors(&elsewhere))
        pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere);
    pthread_t thread;
    if (pthread_create(&thread, &attr, loadFontConfiguration, nullptr) == 0
        || pthread_create(&thread, nullptr, loadFontConfiguration, nullptr) == 0)
        fontConfiguration_ = thread;
    pthread_attr_destroy(&attr);
}

void TApplication::WaitForFontConfiguration()
{
    if (fontConfiguration_)
        pthread_join(*std::exchange(fontConfiguration_, std::nullopt), nullptr);
}

TApplication::~TApplication()
{
    WaitForFontConfiguration();
    if (qApp)
        qApp->removeEventFilter(this);
    DestroyForms();
    if (CoIsInitialized())
        CoUninitialize();
    hints_.reset();
    if (Application == this)
        Application = nullptr;
    qt_.reset();
}

void TApplication::Initialize()
{
    CoInitialize();
}

void TApplication::Run()
{
    if (MainForm && !terminated_)
        MainForm->Show();
    if (!terminated_)
        QApplication::exec();
    DestroyForms();
    CoUninitialize();
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Posted, as a quit message would be: the caller runs to its end first.
    QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::DestroyForms()
{
    hints_->Cancel();
    MainForm = nullptr;
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        delete *it;
    forms_.clear();
}

bool TApplication::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !keyboardUsed_) {
        keyboardUsed_ = true;
        if (QWidget* focus = QApplication::focusWidget())
            focus->update();
    }
    // The main menu sees its shortcuts before the focused control does, from
    // every window of the program, while the main window is enabled.
    if (event->type() == QEvent::ShortcutOverride && MainForm && MainForm->Menu()
        && MainForm->Handle()->isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key->key())));
        for (TMenuItem* item : MainForm->Menu()->ShortCutItems()) {
            if (ShortCutToKey(item->ShortCut()) == pressed)
                return true;
        }
    }
    return false;
}

void TApplication::HandleException(TObject* sender, const String& message)
{
    if (OnException)
        OnException(sender, message);
    else
        ShowException(message);
}

void TApplication::HandleExceptionLater(TObject* sender, const String& message)
{
    QMetaObject::invokeMethod(
        this, [this, sender, message] { HandleException(sender, message); }, Qt::QueuedConnection);
}

void TApplication::ShowException(const String& message)
{
    HWND owner = QApplication::activeWindow();
    if (!owner && MainForm && MainForm->Visible())
        owner = MainForm->Handle();
    MessageBox(owner, message, title_, MB_OK | MB_ICONERROR);
}
