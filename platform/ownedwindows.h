#pragma once

class QWidget;

// Keeps a window that belongs to another one off the desktop's task bars and
// pagers: on X11 it carries _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER from
// each showing on. The owner itself comes from the window's parent; Qt writes
// it as WM_TRANSIENT_FOR only for dialog-like window types.
void keepOffTaskBar(QWidget* window);
