#pragma once

#include "platform/classes.h"

#include <QStringList>

#include <optional>

enum TOpenOption : unsigned {
    ofReadOnly = 0x1,
    ofHideReadOnly = 0x4,
    ofPathMustExist = 0x800,
    ofFileMustExist = 0x1000,
    ofEnableSizing = 0x800000,
};
using TOpenOptions = unsigned;

// The file types of a Filter, pairs "description|patterns|..." with the
// patterns separated by ';', as Qt's name filters; none if the text is not
// made of such pairs.
std::optional<QStringList> nameFilters(const String& filter);

// The file-open dialog: modal for the whole program while it is open.
class TOpenDialog : public TComponent {
    Q_OBJECT
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    // True when the user chose a file; FileName is then its full path.
    bool Execute();

    String FileName;
    String Filter;
    String Title;
    String InitialDir;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;

private:
    QByteArray state_; // the dialog's folders, history and view, for this run
};
