#pragma once

// What a request's name names, and what the file there is. A name is looked
// up as the desktop shell does: in the current folder, then on PATH for a
// bare name; a name with '\' as a path where it came from, never on PATH; a
// drive letter or a URL scheme by its shape. Names found are absolute paths.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

// The result of looking a name up: the absolute path and its status, or the
// errno that stopped the lookup.
struct Found {
    std::string path;
    struct stat st {};
    int err = ENOENT;
    bool folderMissing = false; // ENOENT with a folder on the way missing
};

// How a request's name is to be read.
struct NameForm {
    bool urlShaped = false;  // "scheme:...", unless a file by that name exists
    bool backslash = false;  // a path where it came from
    bool pathSearch = false; // a bare name is looked for on PATH too
};
NameForm nameForm(const std::string& name);

// Looks `name` up: a bare name in the current folder `cwd` (empty when it has
// gone) and then on PATH, any other relative name against `cwd`; a name with
// '\' also with '/' in their place.
Found findName(const std::string& name, const NameForm& form, const std::string& cwd);

Found statPath(const std::string& path);
// The errno of a name that is not there, rather than not reachable.
bool notThere(int err);

// The local path a "file:" URL names; empty when it names none here.
bool isFileUrl(const std::string& name);
std::string fileUrlPath(const std::string& url);

// Empty when the current folder has gone.
std::string currentFolder();
// Joins a relative name to an absolute folder and drops "." segments and
// doubled slashes. ".." is kept: read lexically it would change the meaning
// of a path through a symbolic link.
std::string joinPath(const std::string& folder, const std::string& name);
std::string parentOf(const std::string& path);
// The entries of PATH in order, empty ones kept; none when it is unset.
std::vector<std::string> pathFolders();
// Looks `name` up in the absolute folders of PATH, as an executable file.
std::string findProgramOnPath(const std::string& name);

// The first bytes of a file: enough for its signature and a #! line.
struct Head {
    bool read = false;
    std::string bytes;

    bool startsWith(const char* sig) const { return bytes.compare(0, strlen(sig), sig) == 0; }
    bool windowsProgram() const { return startsWith("MZ"); }
    bool elf() const { return startsWith("\x7f" "ELF"); }
    bool script() const { return startsWith("#!"); }

    // The interpreter a #! line names, as the kernel reads it.
    std::string interpreter() const;
};
Head readHead(const std::string& path);

// True when the file's name gives a document type, as the desktop's type
// database reads names: "作业说明.txt", "zomeral.chm". A name of no known
// type ("mirelo") or of a program type ("mirelo.exe", "run.sh") claims none.
bool nameClaimsDocument(const std::string& path);
bool executable(const std::string& path);
// The file's name as the desktop shows it, UTF-8, from the locale's encoding.
std::string displayBasename(const std::string& path);
