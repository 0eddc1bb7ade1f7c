#pragma once

class QWidget;

// Keeps a window that belongs to another one off the desktop's task bars and
// pagers: on X11 it carries _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER from
// each showing on. The owner itself comes from the window's parent; Qt writes
// it as WM_TRANSIENT_FOR only for dialog-like window types.
void keepOffTaskBar(QWidget* window);

// While the modal window shows, an activation of a window it blocks (its
// owner and the owner's owners, restored from the task bar or clicked)
// passes to it, so that the keys go where they are answered. Qt does so
// itself for an application-modal window only.
void passActivationToModal(QWidget* modal);
