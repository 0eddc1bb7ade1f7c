#pragma once

#include "platform/classes.h"
#include "platform/jpeg.h"

#include <QWidget>

class QLabel;
class QStatusBar;

// Watches the program's input for its first key press: focus is shown only
// once the keyboard has been used in this run. The application makes one.
class TKeyboardWatch : public QObject {
public:
    TKeyboardWatch();
    ~TKeyboardWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend bool keyboardUsed();
    bool used_ = false;
};
bool keyboardUsed();

enum TAlign { alNone, alTop, alBottom, alClient };
enum TCursor { crDefault = 0, crArrow = -2, crHandPoint = -21 };

// A control: a component with a Qt widget, a place in its parent's client
// area, a hint and mouse events.
class TControl : public TComponent {
    Q_OBJECT
public:
    TControl(TComponent* owner, QWidget* widget);

    QWidget* widget() const { return widget_; }
    static TControl* fromWidget(const QWidget* widget);

    void setBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    TAlign Align = alNone;
    TProperty<bool> Visible;
    TProperty<String> Hint;
    // What a screen reader says of the control: its name (the hint unless
    // given) and a longer description (also the hint unless given).
    TProperty<String> AccessibleName;
    TProperty<String> AccessibleDescription;
    TProperty<bool> ShowHint;
    TProperty<TCursor> Cursor;

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

    // Runs OnClick as a click of the mouse would.
    void Click();

    // Whether the control takes the focus from the keyboard, and its place
    // in the order of Tab.
    TProperty<bool> TabStop;
    int TabOrder = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys the control handles itself; true when it took the key.
    virtual bool keyPressed(int key) { (void)key; return false; }
    // Controls whose widget reports its own clicks (buttons) turn this off.
    bool clickOnRelease_ = true;
    void moveFocus(int key);

private:
    QWidget* widget_;
    String hint_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool showHint_ = false;
    TCursor cursor_ = crDefault;
    bool pressed_ = false;
};

class TImage : public TControl {
    Q_OBJECT
public:
    explicit TImage(TComponent* owner);

    TJPEGImage Picture;
    bool Stretch = false;

protected:
    // Enter and Space launch like a click; the arrow keys move in the grid.
    bool keyPressed(int key) override;

private:
    friend class ImageWidget;
    void paintPicture(QWidget* widget);
    QSize deviceSize(const QWidget* widget) const;
    bool damaged_ = false;
};

class TStatusBar : public TControl {
    Q_OBJECT
public:
    explicit TStatusBar(TComponent* owner);

    TProperty<String> SimpleText;
    bool SimplePanel = true;

    QLabel* textLabel() const { return text_; }

private:
    QStatusBar* bar_;
    QLabel* text_;
};

// The hidden media player: it only holds a file name, and nothing opens or
// plays it.
class TMediaPlayer : public TComponent {
    Q_OBJECT
public:
    explicit TMediaPlayer(TComponent* owner) : TComponent(owner) {}

    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    bool AutoOpen = false;
    String FileName;
};
