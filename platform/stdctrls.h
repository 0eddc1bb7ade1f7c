#pragma once

#include "platform/controls.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLabel : public TControl {
    Q_OBJECT
public:
    explicit TLabel(TComponent* owner);
    TProperty<String> Caption;
    bool AutoSize = true;
};

// A one-line field. A key held with Alt types nothing into it, as in the
// edit control of the platform the windows were designed on: Alt chords
// are commands (access keys, the system's), not text.
class TEdit : public TControl {
    Q_OBJECT
public:
    explicit TEdit(TComponent* owner);
    TProperty<String> Text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A push button. None is a default or cancel button unless its definition
// says so, so Enter and Esc press nothing by themselves.
class TButton : public TControl {
    Q_OBJECT
public:
    explicit TButton(TComponent* owner);
    TProperty<String> Caption;
};
