/*
 * Shows a message box with an OK button and waits until it is closed, unless a hook is set, which
 * then gets the call instead. The answer is IDOK either way.
 */
#include "platform/messagebox.h"

#include "platform/ownedwindows.h"

#include <QMessageBox>

namespace {
TMessageBoxHook& hook()
{
    static TMessageBoxHook h;
    return h;
}
}

void setMessageBoxHook(TMessageBoxHook h)
{
    hook() = std::move(h);
}

int MessageBox(HWND owner, const String& text, const String& caption, unsigned type)
{
    if (hook()) {
        hook()(owner, text, caption, type);
        return IDOK;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon values share one field and are not separate flags: 0x30 includes the bit of 0x10,
    // so the whole field is compared. Other values show no icon.
    switch (type & 0xF0) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // The box goes with its owner: no task-bar entry of its own, and the
    // owner's activation is the box's.
    if (owner) {
        keepOffTaskBar(&box);
        passActivationToModal(&box);
    }
    box.exec();
    return IDOK;
}
