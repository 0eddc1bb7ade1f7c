#include "platform/application.h"

#include "platform/com.h"
#include "platform/hints.h"

#include <QFileInfo>

TApplication* Application = nullptr;

namespace {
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
    Application = this;
    setObjectName(QStringLiteral("Application"));
    if (!QApplication::instance())
        qt_ = std::make_unique<QApplication>(argc, argv);
    title_ = titleFromExecutable(argc > 0 ? argv[0] : nullptr);
    QApplication::setApplicationName(title_);
    hints_ = std::make_unique<THintManager>(this);
}

TApplication::~TApplication()
{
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
