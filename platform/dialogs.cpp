#include "platform/dialogs.h"

#include "platform/ownedwindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

bool TOpenDialog::Execute()
{
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QFileDialog dialog(owner, Title, InitialDir, Filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (owner)
        KeepOffTaskBar(&dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((Options & (ofFileMustExist | ofPathMustExist)) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, Options & ofReadOnly);
    dialog.setSizeGripEnabled(Options & ofEnableSizing);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The window that was active gets the focus back, even if another window
    // of the program was clicked meanwhile.
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
    if (!chosen)
        return false;
    FileName = QDir::toNativeSeparators(dialog.selectedFiles().first());
    return true;
}
