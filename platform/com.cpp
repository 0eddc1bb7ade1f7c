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

bool CoIsInitialized()
{
    return initialized;
}

void CoCheckApartment(const char* caller)
{
    if (!initialized || owner != std::this_thread::get_id())
        throw Exception(QStringLiteral("%1 was called outside the initialised apartment").arg(QLatin1String(caller)));
}
