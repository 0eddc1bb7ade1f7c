#include "platform/stdctrls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

String WithoutHotkey(const String& caption)
{
    String text = caption;
    // An access key added after the text, as in "退出(&X)", goes with its brackets.
    if (text.size() >= 4 && text.endsWith(QLatin1Char(')')) && text.at(text.size() - 4) == QLatin1Char('(')
        && text.at(text.size() - 3) == QLatin1Char('&'))
        text.chop(4);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

namespace {

// The caption of a control whose widget W shows a text; a reader is told it
// without its access key.
template <class W>
TProperty<String> captionOf(TControl* control)
{
    return TProperty<String>([control] { return static_cast<W*>(control->Widget())->text(); },
                             [control](const String& v) {
                                 static_cast<W*>(control->Widget())->setText(v);
                                 control->Widget()->setAccessibleName(WithoutHotkey(v));
                             });
}

} // namespace

TLabel::TLabel(TComponent* owner)
    : TControl(owner, new QLabel), Caption(captionOf<QLabel>(this))
{
    static_cast<QLabel*>(Widget())->setTextFormat(Qt::PlainText);
}

TEdit::TEdit(TComponent* owner)
    : TControl(owner, new QLineEdit),
      Text([this] { return static_cast<QLineEdit*>(Widget())->text(); },
           [this](const String& v) { static_cast<QLineEdit*>(Widget())->setText(v); })
{
    Widget()->setFocusPolicy(Qt::StrongFocus);
}

TButton::TButton(TComponent* owner)
    : TControl(owner, new QPushButton), Caption(captionOf<QPushButton>(this))
{
    auto* button = static_cast<QPushButton*>(Widget());
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnRelease_ = false;
    connect(button, &QPushButton::clicked, this, [this] { Click(); });
}
