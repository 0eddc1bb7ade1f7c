#pragma once

#include "platform/messagebox.h"
#include "platform/shell/shellcodes.h"

#include <functional>

// Opens or starts `file` (in the locale's encoding) as the desktop shell does:
// an executable ELF program or #! script whose name claims no document type
// is started, a Windows program goes to the desktop's application for it or
// else to Wine, and anything else (documents, executable or not, folders,
// URLs) to the desktop's opener. Every start is announced by startup
// notification on X11. The desktop's part and the announcements come from the
// desktop plugin (platform/shell/desktop.h), loaded at the first request that needs
// it; without it programs still start. Returns a value above 32 on success,
// else one of the codes of platform/shell/shellcodes.h. On failure, except for an
// empty name, a message box owned by `owner` tells the user which file could
// not be opened and why.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show);

// Tells the user, as ShellExecuteA does, that `name` could not be opened for
// the reason `code`; for a name no request can carry.
void shellReportFailure(HWND owner, HINSTANCE code, const String& name);

// The program's one open request: the verb "open", no parameters, no working
// folder, so a relative name is taken against the current folder of the
// moment. Its result is not examined: the shell itself tells the user.
void ShellOpen(HWND owner, const String& file);

// Lets tests see every request before it is carried out. The hook returns true
// to let the request go on as usual, false to end it as a success without
// starting anything.
struct TShellRequest {
    HWND owner;
    String verb;
    String file;
    bool hasParameters;
    bool hasDirectory;
    int show;
};
using TShellHook = std::function<bool(const TShellRequest&)>;
void setShellHook(TShellHook hook);
