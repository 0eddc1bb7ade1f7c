#pragma once

#include "platform/shell.h"

#include <QFile>

// The program's one open request: the verb "open", no parameters, no working
// folder, so a relative name is taken against the current folder of the
// moment. Its result is not examined: the shell itself tells the user.
inline void ShellOpen(HWND owner, const String& file)
{
    const QByteArray name = QFile::encodeName(file);
    // A typed or pasted NUL would end the name early and open another file;
    // no file's name holds one.
    if (name.contains('\0')) {
        ShellReportFailure(owner, ERROR_FILE_NOT_FOUND, file);
        return;
    }
    ShellExecuteA(owner, "open", name.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}
