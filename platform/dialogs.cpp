#include "platform/dialogs.h"

#include "platform/ownedwindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QSettings>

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
        // Qt's dialog keeps its folders, history and view in the user's
        // QtProject.conf, which every Qt program reads and writes: pointed
        // at a place that cannot exist, nothing is read or written, and the
        // state goes from one Browse to the next in this object only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/none"));
        QFileDialog dialog(owner, Title);
        if (const QStringList filters = nameFilters(Filter).value_or(QStringList()); !filters.isEmpty())
            dialog.setNameFilters(filters);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (!state_.isEmpty())
            dialog.restoreState(state_);
        if (!InitialDir.isEmpty())
            dialog.setDirectory(InitialDir);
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
        state_ = dialog.saveState();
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
