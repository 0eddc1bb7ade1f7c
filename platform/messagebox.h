#pragma once

#include "platform/sysutils.h"

#include <functional>

class QWidget;
using HWND = QWidget*;

enum : unsigned {
    MB_OK = 0x0,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
constexpr int IDOK = 1;

// Shows a modal message box owned by the given window, text as plain text.
int MessageBox(HWND owner, const String& text, const String& caption, unsigned type);

// Replaces every message box of the library by a call of this function, so that
// tests can see what would have been shown without a window waiting for a
// click. An empty function restores the real boxes.
using TMessageBoxHook = std::function<void(HWND owner, const String& text, const String& caption, unsigned type)>;
void setMessageBoxHook(TMessageBoxHook hook);
