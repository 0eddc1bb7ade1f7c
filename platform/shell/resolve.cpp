/*
 * Turns the name in a request into an absolute path with its stat result or errno, and tells from
 * a file's name, first bytes and permission how it may be treated. The shell passes the result of
 * nameForm to findName and turns to the URL helpers only when that lookup fails, so an existing
 * file whose name looks like a URL wins. Lookups build paths with joinPath and test them with
 * statPath, and failures travel back in Found. PATH and the file system are read afresh for each
 * lookup.
 */
#include <glib.h>

#include "platform/shell/resolve.h"

#include "platform/localetext.h"

#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What looking up a relative name gives when the current folder has gone.
Found lostFolder()
{
    // err keeps its default ENOENT, so notThere() holds for this result.
    Found f;
    f.folderMissing = true;
    return f;
}

// Looks one spelling of a name up. A bare name is looked for in the current
// folder and then (unless `pathSearch` is false) in each folder of PATH; any
// other relative name is taken against the current folder.
Found lookUp(const std::string& name, const std::string& cwd, bool pathSearch)
{
    if (name[0] == '/')
        return statPath(joinPath("/", name));
    if (name.find('/') != std::string::npos) {
        if (cwd.empty())
            return lostFolder();
        return statPath(joinPath(cwd, name));
    }

    Found here = cwd.empty() ? lostFolder() : statPath(joinPath(cwd, name));
    // An error such as EACCES ends the search here, so a PATH entry cannot hide a file that exists
    // but is out of reach. A folder of that name also counts as found.
    if (here.err == 0 || !notThere(here.err) || !pathSearch)
        return here;
    for (const std::string& entry : pathFolders()) {
        // An empty entry is the current folder, which was searched first.
        if (!entry.empty() && (entry[0] == '/' || !cwd.empty())) {
            // An absolute entry makes the inner joinPath ignore cwd, which may then be empty; a
            // relative entry "bin" with cwd "/w" gives "/w/bin".
            Found f = statPath(joinPath(joinPath(cwd, entry), name));
            // Execute permission is not checked: the first match that is not a folder wins.
            if (f.err == 0 && !S_ISDIR(f.st.st_mode))
                return f;
        }
    }
    // With no match on PATH, the current folder's failure is the one reported.
    return here;
}

// "C:\windows\notepad.exe", "d:/setup.exe", "C:": a drive letter, not a URL
// scheme.
bool isDrivePath(const std::string& name)
{
    return name.size() >= 2 && g_ascii_isalpha(name[0]) && name[1] == ':';
}

bool isUrlShaped(const std::string& name)
{
    // ^[A-Za-z][A-Za-z0-9+.-]*:
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The first character must be a letter, so "./a:b" stays a path.
    if (name.empty() || !alpha(name[0]))
        return false;
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ':')
            return true;
        if (!alpha(c) && !digit(c) && c != '+' && c != '.' && c != '-')
            return false;
    }
    return false;
}

} // namespace

NameForm nameForm(const std::string& name)
{
    NameForm form;
    form.urlShaped = !isDrivePath(name) && isUrlShaped(name);
    // A name holding a backslash is a path where it came from: it is never
    // looked for on PATH, where anyone who can write to a PATH folder could
    // plant a program of that name.
    form.backslash = name.find('\\') != std::string::npos;
    form.pathSearch = !form.urlShaped && !form.backslash;
    return form;
}

Found findName(const std::string& name, const NameForm& form, const std::string& cwd)
{
    Found f = lookUp(name, cwd, form.pathSearch);
    // The name as written goes first, so a file that really has a backslash in its name is found
    // before "dir\a.txt" is tried as "dir/a.txt".
    if (f.err != 0 && form.backslash) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        Found g = lookUp(slashed, cwd, form.pathSearch);
        // When both spellings fail, a first error other than "not there" is kept, as it says more.
        if (g.err == 0 || notThere(f.err))
            f = g;
    }
    return f;
}

bool isFileUrl(const std::string& name)
{
    return g_ascii_strncasecmp(name.c_str(), "file:", 5) == 0;
}

std::string fileUrlPath(const std::string& url)
{
    // A host other than "localhost" names another computer's file.
    gchar* host = nullptr;
    // Gives null for a URL that is malformed or not "file:", which ends as the empty path; g_free
    // accepts null.
    gchar* local = g_filename_from_uri(url.c_str(), &host, nullptr);
    const std::string path = local && (!host || g_ascii_strcasecmp(host, "localhost") == 0) ? local : "";
    g_free(host);
    g_free(local);
    return path;
}

Found statPath(const std::string& path)
{
    Found f;
    f.path = path;
    if (stat(path.c_str(), &f.st) == 0) {
        f.err = 0;
        return f;
    }
    // Saved before the parent's stat below, which may overwrite errno.
    f.err = errno;
    if (f.err == ENOENT) {
        struct stat parent {};
        if (stat(parentOf(path).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
            f.folderMissing = true;
    }
    return f;
}

bool notThere(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

std::string currentFolder()
{
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return std::string(buf.data());
        // ERANGE means the buffer was too small, so it is doubled and tried again; any other error
        // gives the empty string.
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // An absolute `name` replaces `folder` altogether.
    const std::string raw = name.empty() || name[0] != '/' ? folder + "/" + name : name;
    std::string out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t j = raw.find('/', i);
        if (j == std::string::npos)
            j = raw.size();
        const std::string seg = raw.substr(i, j - i);
        if (!seg.empty() && seg != ".") {
            out += '/';
            out += seg;
        }
        i = j + 1;
    }
    // A trailing slash survives, so stat still refuses "/a/file/" for a regular file: "/a" with
    // "./b//c/" gives "/a/b/c/". A path with no segments left becomes "/".
    if (out.empty() || raw.back() == '/')
        out.push_back('/');
    return out;
}

std::string parentOf(const std::string& path)
{
    // Trailing slashes go first, so "/a/b/" gives "/a"; both "/a" and "/" give "/".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::vector<std::string> pathFolders()
{
    std::vector<std::string> folders;
    const char* pathVar = getenv("PATH");
    if (!pathVar)
        return folders;
    const std::string path(pathVar);
    for (size_t i = 0;;) {
        // With no further colon, j is the end of the string, so the last entry is kept even when
        // empty: "/bin:" gives "/bin" and "".
        const size_t j = std::min(path.find(':', i), path.size());
        folders.push_back(path.substr(i, j - i));
        if (j == path.size())
            break;
        i = j + 1;
    }
    return folders;
}

std::string findProgramOnPath(const std::string& name)
{
    for (const std::string& folder : pathFolders()) {
        // Unlike lookUp, skips relative entries, so the result does not depend on the current
        // folder.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = joinPath(folder, name);
        struct stat st {};
        // Folders usually carry execute bits too, hence the test for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && executable(candidate))
            return candidate;
    }
    return {};
}

std::string Head::interpreter() const
{
    // Requires script() to hold: scanning starts after the two bytes "#!". For "#! /usr/bin/env
    // sh" the result is "/usr/bin/env", without the argument.
    size_t i = 2;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    size_t j = i;
    while (j < bytes.size() && bytes[j] != ' ' && bytes[j] != '\t' && bytes[j] != '\n' && bytes[j] != '\0')
        ++j;
    return bytes.substr(i, j - i);
}


Head readHead(const std::string& path)
{
    Head h;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return h;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (n < 0)
        return h;
    // An empty file counts as read, with no bytes; openFound judges by permission alone only when
    // `read` is false.
    h.read = true;
    h.bytes.assign(buf, size_t(n));
    return h;
}

bool nameClaimsDocument(const std::string& path)
{
    // More than one type for the name is no claim: the desktop could not tell.
    static const QMimeDatabase types;
    // Only the name is consulted, never the contents, so this works for files that cannot be read.
    const QList<QMimeType> claimed = types.mimeTypesForFileName(fromLocale(path.c_str()));
    if (claimed.size() != 1)
        return false;
    const QMimeType& type = claimed.first();
    return !type.isDefault() && !type.inherits(QStringLiteral("application/x-executable"))
        && !type.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

bool executable(const std::string& path)
{
    // AT_EACCESS checks with the effective user and group, as exec does, instead of the real ones.
    return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string displayBasename(const std::string& path)
{
    gchar* base = g_path_get_basename(path.c_str());
    const QByteArray name = fromLocale(base).toUtf8();
    g_free(base);
    return name.toStdString();
}
