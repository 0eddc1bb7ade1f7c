#include "platform/dialogs.h"

#include "platform/ownedwindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

std::optional<QStringList> nameFilters(const String& filter)
{
    if (filter.isEmpty())
        return QStringList();
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() % 2 != 0)
        return std::nullopt;
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        patterns.removeAll(QString());
        if (parts[i].trimmed().isEmpty() || patterns.isEmpty())
            return std::nullopt;
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

bool TOpenDialog::Execute()
{
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QString chosen;
    {
        QFileDialog dialog(owner, Title, InitialDir);
        if (const QStringList filters = nameFilters(Filter).value_or(QStringList()); !filters.isEmpty())
            dialog.setNameFilters(filters);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (owner)
            keepOffTaskBar(&dialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((Options & (ofFileMustExist | ofPathMustExist)) ? QFileDialog::ExistingFile
                                                                             : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::ReadOnly, Options & ofReadOnly);
        dialog.setSizeGripEnabled(Options & ofEnableSizing);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // The window that was active gets the focus back, even if another window
    // of the program was clicked meanwhile. Asked for once the dialog's window
    // is destroyed: a window manager that gives the focus to the window used
    // last when one goes would otherwise take it away again.
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
    if (chosen.isEmpty())
        return false;
    FileName = QDir::toNativeSeparators(chosen);
    return true;
}
