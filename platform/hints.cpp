/*
 * Shows the hints of controls in place of Qt's tooltips, from an event filter on the whole
 * application. Mouse moves choose the control to track in current_ and start one timer that shows
 * its hint; a second timer takes the hint down. spent_ then keeps that hint away until the pointer
 * leaves the control or reaches another. The application object must exist before the manager is
 * built and outlive it.
 */
#include "platform/hints.h"

#include "platform/controls.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QToolTip>

THintManager::THintManager()
{
    pause_.setSingleShot(true);
    hidePause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &THintManager::showNow);
    connect(&hidePause_, &QTimer::timeout, this, [this] { hideNow(false); });
    qApp->installEventFilter(this);
}

THintManager::~THintManager()
{
    qApp->removeEventFilter(this);
}

void THintManager::cancel()
{
    hideNow(true);
    current_ = nullptr;
}

bool THintManager::showing() const
{
    return showing_ && QToolTip::isVisible();
}

bool THintManager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Qt's own tooltip has other timing; ours replaces it.
        return true;
    case QEvent::MouseMove: {
        // The window gets each move before the widget under the pointer, and a
        // move a widget does not take goes on to its parents: it is still one
        // move, judged by the first widget that gets it.
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* e = static_cast<QMouseEvent*>(event);
        if (!widget || (e->timestamp() == lastStamp_ && e->globalPosition() == lastPos_))
            return false;
        lastStamp_ = e->timestamp();
        lastPos_ = e->globalPosition();
        pointerOver(TControl::fromWidget(widget));
        return false;
    }
    case QEvent::Leave:
        if (current_ && watched == current_->widget()) {
            hideNow(true);
            current_ = nullptr;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        if (showing_ || pause_.isActive()) {
            hideNow(false);
        }
        return false;
    case QEvent::ApplicationDeactivate:
        hideNow(false);
        return false;
    default:
        return false;
    }
}

void THintManager::pointerOver(TControl* control)
{
    const bool hinted = control && ShowHint && control->ShowHint() && !control->Hint().isEmpty();
    if (!hinted) {
        hideNow(true);
        current_ = nullptr;
        return;
    }
    if (control != current_.data()) {
        hideNow(true);
        current_ = control;
    }
    if (showing_ || spent_)
        return;
    // Starting a running timer begins it anew, so the hint waits until the pointer has rested for
    // the full HintPause.
    pause_.start(HintPause);
}

void THintManager::showNow()
{
    // The control, the active application and the pointer's place can all change during the pause,
    // so they are checked again before showing.
    if (!current_ || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    QWidget* widget = current_->widget();
    if (!widget->isVisible() || !widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
        return;
    QToolTip::showText(QCursor::pos(), current_->Hint(), widget, widget->rect(), HintHidePause);
    showing_ = true;
    hidePause_.start(HintHidePause);
}

// With rearm true, the next move over a hinted control may start a new pause. With false, the
// tracked control's hint counts as spent even if a key press ended the pause before it was shown.
void THintManager::hideNow(bool rearm)
{
    pause_.stop();
    hidePause_.stop();
    if (showing_) {
        QToolTip::hideText();
        showing_ = false;
        spent_ = true;
    }
    if (rearm)
        spent_ = false;
    else if (current_)
        spent_ = true;
}
