// The desktop shell: starts programs and hands everything else (documents,
// folders, URLs) to the desktop's opener.
//
// What a file is decides what happens to it, never its execute bit alone: a
// program is a Windows program (started through the desktop's association for
// it, or Wine), or an ELF executable or #! script whose name claims no
// document type. Archives and FAT file systems mark every file executable, so
// a document that is executable is still opened as a document.
//
// Nothing here goes through /bin/sh. Names are resolved here (by
// platform/shell/resolve.h) and then always passed on as absolute paths, so a name
// that starts with '-' or holds shell characters is only ever a name.
// Programs are started by platform/shell/spawn.h, everything else goes to the
// desktop or Wine by platform/shell/desktop.h.
//
// `parameters`, `directory` and `show` are accepted for the interface's sake
// and ignored: no caller passes parameters or a working folder (a relative
// name is taken against the current folder, where programs also run), and a
// started program or opener chooses its own window state.

#include <glib.h>

#include "platform/shell/shell.h"

#include "platform/com.h"
#include "platform/localetext.h"
#include "platform/shell/desktop.h"
#include "platform/shell/resolve.h"
#include "platform/shell/spawn.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

TShellHook& shellHook()
{
    static TShellHook h;
    return h;
}

Outcome openFound(const Found& f, const QString& name)
{
    // A name that claims a document type opens as that document, whatever
    // the file begins with and whether or not it may be read.
    if (!S_ISREG(f.st.st_mode) || nameClaimsDocument(f.path))
        return openPath(f.path, name);
    const Head head = readHead(f.path);
    if (head.windowsProgram())
        return startWindowsProgram(f, name);

    const bool canRun = executable(f.path);
    // A file that cannot be read is judged by its permission alone.
    const bool program = head.read ? head.elf() || head.script() : canRun;
    if (!program)
        return openPath(f.path, name);
    if (!canRun)
        return noExecutePermission(name);
    const int err = startAnnounced({f.path}, displayBasename(f.path));
    if (err == 0)
        return {};
    return execFailure(err, head, name);
}

// Where a name that was not found was looked for, so that a launcher
// started in another folder than meant explains itself.
QString whereLooked(const std::string& name, const std::string& cwd, bool pathSearch)
{
    const QString here = fromLocale(cwd.c_str());
    if (!name.empty() && name[0] == '/')
        return QStringLiteral("它是完整路径，没有在别处查找。");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        if (cwd.empty())
            return QStringLiteral("启动器的当前文件夹已经不存在，无法查找相对路径。");
        return QStringLiteral("已在文件夹“%1”下查找过。").arg(here);
    }
    if (cwd.empty())
        return QStringLiteral("启动器的当前文件夹已经不存在。");
    if (!pathSearch)
        return QStringLiteral("已在当前文件夹“%1”中查找过。").arg(here);
    return QStringLiteral("已在当前文件夹“%1”和 PATH 列出的文件夹中查找过。").arg(here);
}

// A name that names nothing here: why, and where it was looked for.
Outcome notFound(const Found& f, const std::string& name, const NameForm& form, const std::string& cwd,
                 const QString& shown)
{
    const HINSTANCE code = codeForLookup(f);
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
        return failure(code);
    return failure(code, reasonText(code, shown) + QLatin1Char('\n')
                             + whereLooked(name, cwd, form.pathSearch));
}

// Not a file by that name: a URL, handed to the desktop; a "file:" URL names
// a file of this computer, looked up into `f`.
std::optional<Outcome> takeUrl(const std::string& name, const QString& shown, Found& f)
{
    if (!isFileUrl(name))
        return openUrl(name, shown);
    const std::string local = fileUrlPath(name);
    if (local.empty())
        return failure(ERROR_FILE_NOT_FOUND);
    f = statPath(local);
    return std::nullopt;
}

Outcome carryOut(const char* verb, const std::string& name, const QString& shown)
{
    if (verb && *verb && g_ascii_strcasecmp(verb, "open") != 0)
        return failure(SE_ERR_NOASSOC);
    const std::string cwd = currentFolder();
    const NameForm form = nameForm(name);
    Found f = findName(name, form, cwd);
    if (f.err != 0 && form.urlShaped) {
        if (std::optional<Outcome> handed = takeUrl(name, shown, f))
            return *handed;
    }
    if (f.err != 0)
        return notFound(f, name, form, cwd, shown);
    return openFound(f, shown);
}

} // namespace

void shellReportFailure(HWND owner, HINSTANCE code, const String& name)
{
    MessageBox(owner, reasonText(code, name), name, MB_OK | MB_ICONERROR);
}

void setShellHook(TShellHook hook)
{
    shellHook() = std::move(hook);
}

HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show)
{
    coCheckApartment("ShellExecuteA");
    const QString shown = file ? fromLocale(file) : QString();

    if (shellHook()) {
        const TShellRequest request {owner,
                                     verb ? fromLocale(verb) : QString(),
                                     shown,
                                     parameters && *parameters,
                                     directory && *directory,
                                     show};
        if (!shellHook()(request))
            return kSuccess;
    }

    if (!file || !*file)
        return ERROR_FILE_NOT_FOUND;

    const Outcome out = carryOut(verb, std::string(file), shown);
    if (out.code <= 32)
        MessageBox(owner, out.text.isEmpty() ? reasonText(out.code, shown) : out.text, shown, MB_OK | MB_ICONERROR);
    return out.code;
}

void ShellOpen(HWND owner, const String& file)
{
    const QByteArray name = toLocale(file);
    // A typed or pasted NUL would end the name early and open another file;
    // no file's name holds one.
    if (name.contains('\0')) {
        shellReportFailure(owner, ERROR_FILE_NOT_FOUND, file);
        return;
    }
    ShellExecuteA(owner, "open", name.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}
