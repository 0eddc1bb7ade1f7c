#pragma once

// What ShellExecuteA returns: a value above 32 on success, else one of these.

using HINSTANCE = long;

constexpr int SW_SHOWNORMAL = 1;

enum : HINSTANCE {
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_OOM = 8,
    ERROR_BAD_FORMAT = 11,
    SE_ERR_NOASSOC = 31,
    SE_ERR_DLLNOTFOUND = 32, // the desktop plugin is missing: nothing goes to the desktop
};
