#include "platform/stdctrls.h"

#include "platform/hotkeys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The caption of a control whose widget W shows a text; a reader is told it
// without its access key.
template <class W>
TProperty<String> captionOf(TControl* control)
{
    return TProperty<String>([control] { return static_cast<W*>(control->widget())->text(); },
                             [control](const String& v) {
                                 static_cast<W*>(control->widget())->setText(v);
                                 control->widget()->setAccessibleName(WithoutHotkey(v));
                             });
}

} // namespace

TLabel::TLabel(TComponent* owner)
    : TControl(owner, new QLabel), Caption(captionOf<QLabel>(this))
{
    // Left to detect the format, QLabel would render a caption such as "<b>x</b>" as markup.
    static_cast<QLabel*>(widget())->setTextFormat(Qt::PlainText);
}

TEdit::TEdit(TComponent* owner)
    : TControl(owner, new QLineEdit),
      Text([this] { return static_cast<QLineEdit*>(widget())->text(); },
           [this](const String& v) { static_cast<QLineEdit*>(widget())->setText(v); })
{
    widget()->setFocusPolicy(Qt::StrongFocus);
}

bool TEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Shortcuts have had their turn (ShortcutOverride) before the press
    // reaches the field; what is left of an Alt chord would only be its
    // letter typed. AltGr comes to Qt without Alt and types as it should.
    if (watched == widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty())
            return true;
    }
    return TControl::eventFilter(watched, event);
}

TButton::TButton(TComponent* owner)
    : TControl(owner, new QPushButton), Caption(captionOf<QPushButton>(this))
{
    auto* button = static_cast<QPushButton*>(widget());
    // In a QDialog, Qt makes push buttons auto-default, and Enter would then press one.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnRelease_ = false;
    connect(button, &QPushButton::clicked, this, [this] { Click(); });
}
