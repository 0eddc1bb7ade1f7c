#include "platform/guard.h"

#include "platform/localetext.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
TExceptionHandler exceptionHandler;
}

// Replaces the earlier handler; an empty one sends messages back to the log.
void setExceptionHandler(TExceptionHandler handler)
{
    exceptionHandler = std::move(handler);
}

void handleException(TObject* sender, const String& message)
{
    if (exceptionHandler)
        exceptionHandler(sender, message);
    else
        printErrorLine(message);
}

void handleExceptionLater(TObject* sender, const String& message)
{
    // The sender may be gone by then; the message is still worth showing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sender = QPointer<TObject>(sender), message] { handleException(sender.data(), message); },
        Qt::QueuedConnection);
}
