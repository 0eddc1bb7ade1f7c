#include "platform/dialogs.h"

#include "platform/application.h"
#include "platform/ownedwindows.h"

#include <QFileDialog>

bool TOpenDialog::Execute()
{
    QWidget* owner = QApplication::activeWindow();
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QDir::toNativeSeparators(dialog.selectedFiles().first());
    return true;
}
