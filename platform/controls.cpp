/*
 * Ties Qt widgets to controls that carry a window unit's handlers and properties. A control
 * installs itself as event filter on its widget and turns mouse, key and focus events into
 * OnMouseMove, OnClick and keyPressed calls; the way back from a widget to its control is a
 * dynamic property. An application-wide key watch records the first key press, and focus frames
 * and focus-driven hovering wait for it. The picture control adds scaled painting and an
 * accessible button role, and the status bar wraps a label. A QApplication must exist before any
 * of these are constructed.
 */
#include "platform/controls.h"

#include "platform/guard.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStatusBar>

namespace {
const char* const controlProperty = "quenvarControl";
TKeyboardWatch* keyboardWatch = nullptr;

// Reads buttons(), the buttons held, because button() is empty for a move event. A drag with Ctrl
// and the left button gives 0x4 | 0x8 = 0xC.
TShiftState shiftState(const QMouseEvent* e)
{
    TShiftState shift = 0;
    if (e->modifiers() & Qt::ShiftModifier) shift |= ssShift;
    if (e->modifiers() & Qt::AltModifier) shift |= ssAlt;
    if (e->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
    if (e->buttons() & Qt::LeftButton) shift |= ssLeft;
    if (e->buttons() & Qt::RightButton) shift |= ssRight;
    if (e->buttons() & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

// OtherFocusReason is what a plain setFocus() reports, so focus moved by code counts too. That is
// why the FocusIn case also asks keyboardUsed(): focus given before any key was pressed must not
// set off the hover handler.
bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::OtherFocusReason
        || reason == Qt::ShortcutFocusReason;
}
}

TKeyboardWatch::TKeyboardWatch()
{
    keyboardWatch = this;
    qApp->installEventFilter(this);
}

TKeyboardWatch::~TKeyboardWatch()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (keyboardWatch == this)
        keyboardWatch = nullptr;
}

bool TKeyboardWatch::eventFilter(QObject*, QEvent* event)
{
    // The widget that has the focus was painted without its frame, so the first key press repaints
    // it. Later presses find used_ set and cost nothing.
    if (event->type() == QEvent::KeyPress && !used_) {
        used_ = true;
        if (QWidget* focus = QApplication::focusWidget())
            focus->update();
    }
    return false;
}

bool keyboardUsed()
{
    return keyboardWatch && keyboardWatch->used_;
}

// The property functions capture this and look up widget_ when called, so no property may be read
// or set until widget_ is initialised.
TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner),
      Visible([this] { return !widget_->isHidden(); }, [this](const bool& v) { widget_->setVisible(v); }),
      Hint([this] { return hint_; },
           [this](const String& v) {
               // Setting the hint overwrites both accessible texts, so an AccessibleName or
               // AccessibleDescription of its own has to be assigned after Hint.
               hint_ = v;
               widget_->setAccessibleDescription(v);
               widget_->setAccessibleName(v);
           }),
      AccessibleName([this] { return widget_->accessibleName(); },
                     [this](const String& v) { widget_->setAccessibleName(v); }),
      AccessibleDescription([this] { return widget_->accessibleDescription(); },
                            [this](const String& v) { widget_->setAccessibleDescription(v); }),
      ShowHint([this] { return showHint_; }, [this](const bool& v) { showHint_ = v; }),
      Cursor([this] { return cursor_; },
             [this](const TCursor& v) {
                 cursor_ = v;
                 if (v == crHandPoint)
                     widget_->setCursor(Qt::PointingHandCursor);
                 else
                     widget_->unsetCursor();
             }),
      TabStop([this] { return widget_->focusPolicy() & Qt::TabFocus; },
              [this](const bool& v) { widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }),
      widget_(widget)
{
    // Stored as a plain QObject*, the exact type fromWidget() asks the variant for; another
    // pointer type could fail to convert.
    widget_->setProperty(controlProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    widget_->setMouseTracking(true);
    widget_->installEventFilter(this);
}

TControl* TControl::fromWidget(const QWidget* widget)
{
    // Starts at the widget itself and climbs, so a part inside a control, such as the status bar's
    // label, leads to that control. Null gives null.
    for (; widget; widget = widget->parentWidget()) {
        if (auto* control = qobject_cast<TControl*>(widget->property(controlProperty).value<QObject*>()))
            return control;
    }
    return nullptr;
}

void TControl::setBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    widget_->setGeometry(left, top, width, height);
}

void TControl::Click()
{
    if (OnClick)
        Guard([&] { OnClick(this); });
}

bool TControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        if (OnMouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            Guard([&] { OnMouseMove(this, shiftState(e), p.x(), p.y()); });
        }
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pressed_ = true;
        return false;
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A click needs the press and the release on this widget, with the pointer still inside;
        // Qt sends the release here even after a drag outside. The second press of a double click
        // arrives as MouseButtonDblClick, which sets nothing, so a double click makes one Click().
        if (e->button() == Qt::LeftButton && pressed_ && clickOnRelease_) {
            pressed_ = false;
            if (widget_->rect().contains(e->position().toPoint()))
                Click();
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        // Combinations with these modifiers are left to shortcuts. Shift is not among them, so
        // Shift+Enter acts as Enter.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return keyPressed(e->key());
    }
    case QEvent::FocusIn: {
        // Reaching a control from the keyboard does what pointing at it does.
        if (byKeyboard(static_cast<QFocusEvent*>(event)->reason()) && keyboardUsed() && OnMouseMove)
            Guard([&] { OnMouseMove(this, 0, width_ / 2, height_ / 2); });
        widget_->update();
        return false;
    }
    case QEvent::FocusOut:
        widget_->update();
        return false;
    default:
        return false;
    }
}

void TControl::moveFocus(int key)
{
    // The nearest control that takes the focus in the direction of the key,
    // a step across counting twice a step along.
    QWidget* parent = widget_->parentWidget();
    if (!parent)
        return;
    const QPoint from = widget_->geometry().center();
    QWidget* best = nullptr;
    long bestScore = 0;
    for (QObject* child : parent->children()) {
        auto* other = qobject_cast<QWidget*>(child);
        if (!other || other == widget_ || !other->isVisible() || !(other->focusPolicy() & Qt::TabFocus))
            continue;
        const QPoint d = other->geometry().center() - from;
        long along = 0, across = 0;
        switch (key) {
        case Qt::Key_Left: along = -d.x(); across = d.y(); break;
        case Qt::Key_Right: along = d.x(); across = d.y(); break;
        case Qt::Key_Up: along = -d.y(); across = d.x(); break;
        case Qt::Key_Down: along = d.y(); across = d.x(); break;
        default: return;
        }
        if (along <= 0)
            continue;
        // From centre (100,100) with Key_Right, a control at (160,110) scores 60 + 2*10 = 80 and
        // one at (140,130) scores 40 + 2*30 = 100, so the farther but straighter one wins. On a
        // tie the earlier child stays.
        const long score = along + 2 * std::labs(across);
        if (!best || score < bestScore) {
            best = other;
            bestScore = score;
        }
    }
    if (best)
        best->setFocus(Qt::TabFocusReason);
}

// Returning true consumes the key. Arrows are consumed even when no neighbour lies that way, so
// they don't travel on to the parent widget.
bool TImage::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Click();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveFocus(key);
        return true;
    default:
        return false;
    }
}

class ImageWidget : public QWidget {
public:
    ImageWidget() { setAttribute(Qt::WA_OpaquePaintEvent, false); }
    TImage* image = nullptr;

protected:
    void paintEvent(QPaintEvent*) override { image->paintPicture(this); }
};

namespace {

// A screen reader sees a picture that does something when clicked as a push
// button whose "Press" action is that click; any other as an image.
class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(ImageWidget* widget)
        : QAccessibleWidget(widget), widget_(widget)
    {
    }

    // Worked out on every call, so the role follows OnClick being assigned or cleared after
    // construction.
    QAccessible::Role role() const override { return clickable() ? QAccessible::Button : QAccessible::Graphic; }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (clickable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && clickable() && widget_->isEnabled())
            widget_->image->Click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    bool clickable() const { return widget_->image && widget_->image->OnClick; }
    ImageWidget* widget_;
};

// Returning null lets Qt try its other factories, so other widgets keep their usual interface. The
// cast is dynamic_cast because ImageWidget has no Q_OBJECT.
QAccessibleInterface* imageAccessible(const QString&, QObject* object)
{
    auto* widget = dynamic_cast<ImageWidget*>(object);
    return widget && widget->image ? new ImageAccessible(widget) : nullptr;
}

} // namespace

TImage::TImage(TComponent* owner)
    : TControl(owner, new ImageWidget)
{
    // The factory is process-wide, so the static's initialiser registers it once, with the first
    // picture.
    static const bool installed = [] {
        QAccessible::installFactory(imageAccessible);
        return true;
    }();
    (void)installed;
    static_cast<ImageWidget*>(widget())->image = this;
}

// The size in physical pixels: 100x33 at a ratio of 1.5 gives 150x50, as 49.5 rounds up.
QSize TImage::deviceSize(const QWidget* widget) const
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize logical = Stretch ? widget->size() : QSize(Picture.Width(), Picture.Height());
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

void TImage::paintPicture(QWidget* widget)
{
    // Once scaling has failed, damaged_ keeps later repaints from trying again and queueing
    // another message each time.
    if (Picture.isEmpty() || damaged_)
        return;
    const QSize logical = Stretch ? widget->size() : QSize(Picture.Width(), Picture.Height());
    const QSize device = deviceSize(widget);
    if (device.isEmpty())
        return;
    try {
        const QImage& image = Picture.scaled(device);
        QPainter painter(widget);
        // The image has device pixels but the painter works in logical ones; drawing into the
        // logical rectangle keeps the picture sharp on scaled displays.
        painter.drawImage(QRect(QPoint(0, 0), logical), image);
        // The focus shows once the keyboard has been used, as on desktops.
        if (widget->hasFocus() && keyboardUsed()) {
            painter.setPen(QPen(widget->palette().color(QPalette::Highlight), 3));
            // The pen is 3 wide and centred on its line, so insetting by half of that keeps the
            // whole frame inside the widget, where it isn't clipped.
            painter.drawRect(QRectF(widget->rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    } catch (const Exception& e) {
        // A message box must not open inside a paint event: the cell stays
        // blank and the message follows once the paint is over.
        damaged_ = true;
        handleExceptionLater(this, e.Message);
    }
}

TStatusBar::TStatusBar(TComponent* owner)
    : TControl(owner, new QStatusBar),
      SimpleText([this] { return text_->text(); },
                 [this](const String& v) {
                     if (text_->text() != v)
                         text_->setText(v);
                 }),
      bar_(static_cast<QStatusBar*>(widget())),
      text_(new QLabel)
{
    // A permanent label: a temporary status message would be wiped by menus.
    text_->setTextFormat(Qt::PlainText);
    // The status line keeps the system's font, not the window's.
    QFont font = QApplication::font();
    // Marks every font attribute as set explicitly, so a font given to the parent window doesn't
    // replace any of them.
    font.setResolveMask(QFont::AllPropertiesResolved);
    bar_->setFont(font);
    // Mouse tracking isn't inherited by child widgets, and the label covers the bar; without this,
    // moves with no button held would go unreported over the text.
    text_->setMouseTracking(true);
    bar_->addPermanentWidget(text_, 1);
    bar_->setSizeGripEnabled(true);
}
