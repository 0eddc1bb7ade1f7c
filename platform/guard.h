#pragma once

#include "platform/classes.h"

#include <exception>
#include <functional>

// Where the failures of event handlers go: the application fills it with its
// default exception handler; until then they are only written to the log.
using TExceptionHandler = std::function<void(TObject* sender, const String& message)>;
void setExceptionHandler(TExceptionHandler handler);
void handleException(TObject* sender, const String& message);
// For failures found where no box may open, such as inside a paint.
void handleExceptionLater(TObject* sender, const String& message);

// Runs a handler; an exception it lets escape goes to the exception handler,
// and the loop goes on.
template <class F>
void Guard(F&& handler)
{
    try {
        handler();
    } catch (const Exception& e) {
        handleException(nullptr, e.Message);
    } catch (const std::exception& e) {
        handleException(nullptr, QStringLiteral("程序内部错误，操作没有完成。\n详细信息：%1").arg(String::fromLocal8Bit(e.what())));
    }
}
