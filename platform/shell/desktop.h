#pragma once

// Opening through the desktop and Wine, and what the user is told when a
// request fails. What GIO and launch feedback do comes from the desktop
// plugin (platform/shell/desktopplugin.h), loaded at the first call that needs it
// from the folder of the running executable (never from a path compiled in
// or a variable). Without it programs still start, unannounced, and nothing
// can be handed to the desktop.

#include "platform/shell/resolve.h"
#include "platform/shell/shellcodes.h"

#include <QString>

#include <string>
#include <vector>

constexpr HINSTANCE kSuccess = 42;

// The outcome of one request: a code and, when it failed, the text to show
// (empty text: the standard one for the code).
struct Outcome {
    HINSTANCE code = kSuccess;
    QString text;
};
Outcome failure(HINSTANCE code, QString text = {});

// The standard text for a code.
QString reasonText(HINSTANCE code, const QString& name);
HINSTANCE codeForLookup(const Found& f);

// Starts `args` (startProgram), announced as the start of `name` (UTF-8); the
// announcement is withdrawn at once when the program did not start.
int startAnnounced(const std::vector<std::string>& args, const std::string& name);
// Why a file whose first bytes are `head` did not start, with errno `err`.
Outcome execFailure(int err, const Head& head, const QString& name);
Outcome noExecutePermission(const QString& name);

// The desktop's application for the file at `path` (a document, a folder),
// or for the URL's scheme; `name` as the user gave it.
Outcome openPath(const std::string& path, const QString& name);
Outcome openUrl(const std::string& url, const QString& name);

// A Windows program: by the desktop's association, else by Wine on PATH
// when it can run the program.
Outcome startWindowsProgram(const Found& f, const QString& shown);
