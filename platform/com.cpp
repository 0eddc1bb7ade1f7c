/*
 * Keeps a flag and the id of the thread that initialised the apartment, so coCheckApartment can
 * throw for another thread, before CoInitialize or after CoUninitialize.
 */
#include "platform/com.h"

#include "platform/sysutils.h"

#include <thread>

namespace {
bool initialized = false;
std::thread::id owner;
}

void CoInitialize()
{
    initialized = true;
    owner = std::this_thread::get_id();
}

void CoUninitialize()
{
    initialized = false;
    owner = {};
}

bool coIsInitialized()
{
    return initialized;
}

void coCheckApartment(const char* caller)
{
    if (!initialized || owner != std::this_thread::get_id())
        throw Exception(QStringLiteral("程序内部错误：%1 在尚未为本线程初始化 COM 的情况下被调用。").arg(QLatin1String(caller)));
}
