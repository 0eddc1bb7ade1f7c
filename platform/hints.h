#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class TControl;

// The application's tooltips: a control's hint shows once the pointer has
// rested over it for HintPause, when its ShowHint is on and the program is in
// the foreground; it goes after HintHidePause and comes back only after the
// pointer has been over a place without a hint.
class THintManager : public QObject {
    Q_OBJECT
public:
    THintManager();
    ~THintManager() override;

    bool ShowHint = true;
    int HintPause = 500;
    int HintHidePause = 2500;

    void cancel();
    bool showing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerOver(TControl* control);
    void showNow();
    void hideNow(bool rearm);

    QPointer<TControl> current_;
    bool spent_ = false;
    bool showing_ = false;
    QTimer pause_;
    QTimer hidePause_;
    quint64 lastStamp_ = 0;
    QPointF lastPos_;
};
