#include "platform/guard.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
TExceptionHandler& handler()
{
    static TExceptionHandler h;
    return h;
}
}

void SetExceptionHandler(TExceptionHandler h)
{
    handler() = std::move(h);
}

void HandleException(TObject* sender, const String& message)
{
    if (handler())
        handler()(sender, message);
    else
        qWarning("%s", qPrintable(message));
}

void HandleExceptionLater(TObject* sender, const String& message)
{
    // The sender may be gone by then; the message is still worth showing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sender = QPointer<TObject>(sender), message] { HandleException(sender.data(), message); },
        Qt::QueuedConnection);
}
