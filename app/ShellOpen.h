#pragma once

#include "platform/shell.h"

#include <QFile>

// The program's one open request: the verb "open", no parameters, no working
// folder, so a relative name is taken against the current folder of the
// moment. Its result is not examined: the shell itself tells the user.
inline void ShellOpen(HWND owner, const String& file)
{
    ShellExecuteA(owner, "open", QFile::encodeName(file).constData(), nullptr, nullptr, SW_SHOWNORMAL);
}
