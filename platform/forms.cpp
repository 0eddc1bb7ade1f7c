#include "platform/forms.h"

#include "platform/guard.h"
#include "platform/menus.h"
#include "platform/ownedwindows.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QMetaMethod>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form) : form_(form) {}
    bool centreFrame = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            form_->applyFont();
        return QWidget::event(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Closing is the form's decision: the main form ends the program,
        // any other only hides.
        event->ignore();
        form_->Close();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        const bool maximized = windowState() & Qt::WindowMaximized;
        if (maximized && !(form_->BorderIcons() & biMaximize) && form_->BorderStyle() != bsNone)
            QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
        // A fixed frame keeps its size, except when maximised.
        if (form_->BorderStyle() == bsSingle) {
            if (maximized) {
                setMinimumSize(0, 0);
                setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            } else {
                form_->fixSize();
            }
        }
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        recentre();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        recentre();
    }

private:
    // The frame a window manager adds is known only once the window is
    // mapped; centring the outer frame takes one more move then.
    void recentre()
    {
        if (!centreFrame || frameGeometry().size() == size())
            return;
        centreFrame = false;
        form_->placeOnFirstShow();
    }

    TForm* form_;
};

namespace {

// A screen reader sees each window as a frame named by its caption.
QAccessibleInterface* windowAccessible(const QString&, QObject* object)
{
    auto* window = dynamic_cast<FormWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

} // namespace

// The client area below the menu bar: it holds the free controls at their
// positions and lays out those aligned to fill it.
class ClientArea : public QWidget {
public:
    std::vector<TControl*> filling;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (TControl* control : filling)
            control->widget()->setGeometry(rect());
    }
};

// The scroll area around the client area. Qt's own size hint measures the
// text of the window's font, which would load that font at start-up for a
// window that shows no text in it; the window's size comes from its
// definition, and the hint is the extent of the controls.
class ClientScroll : public QScrollArea {
public:
    QSize sizeHint() const override { return widget() ? widget()->minimumSize() : QSize(0, 0); }
};

TForm::TForm(TComponent* owner, const char* unit)
    : TComponent(owner),
      Caption([this] { return window_->windowTitle(); }, [this](const String& v) { window_->setWindowTitle(v); }),
      unit_(String::fromLatin1(unit)),
      window_(new FormWindow(this)),
      layout_(new QVBoxLayout(window_)),
      scroll_(new ClientScroll),
      client_(new ClientArea)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)installed;
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(client_);
    client_->setMouseTracking(true);
    client_->setAutoFillBackground(true);
    scroll_->viewport()->setMouseTracking(true);
    layout_->addWidget(scroll_, 1);
    window_->setMouseTracking(true);
    updateFlags();
    SetColor(clBtnFace);
}

TForm::~TForm()
{
    delete window_;
}

void TForm::Loaded()
{
    updateTabOrder();
    bindFields();
    if (OnCreate)
        Guard([&] { OnCreate(this); });
}

void TForm::missingField(const char* name, const char* kind) const
{
    throw Exception(QStringLiteral("%1.json：窗口 %2 缺少 %3 类型的控件 %4")
                        .arg(unit_, Name(), QLatin1String(kind), QLatin1String(name)));
}

void TForm::Show()
{
    if (window_->isVisible()) {
        // A visible window comes to the front; one minimised stays so.
        if (!window_->isMinimized()) {
            window_->raise();
            window_->activateWindow();
        }
        return;
    }
    if (!shown_) {
        shown_ = true;
        placeOnFirstShow();
        window_->centreFrame = Position == poDesktopCenter;
    }
    window_->show();
    window_->activateWindow();
}

void TForm::placeOnFirstShow()
{
    if (Position == poDesktopCenter) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect();
        const QSize outer = window_->frameGeometry().size();
        window_->move(desktop.left() + std::max(0, (desktop.width() - outer.width()) / 2),
                      desktop.top() + std::max(0, (desktop.height() - outer.height()) / 2));
    } else {
        window_->move(left_, top_);
    }
}

void TForm::Hide()
{
    window_->hide();
}

void TForm::Close()
{
    TCloseAction action = caHide;
    if (OnClose)
        Guard([&] { OnClose(this, action); });
    if (action == caNone)
        return;
    // A form whose owner listens to its close leaves the rest to the owner.
    if (isSignalConnected(QMetaMethod::fromSignal(&TForm::closed))) {
        emit closed();
        return;
    }
    if (action == caMinimize)
        window_->showMinimized();
    else
        Hide();
}

bool TForm::Visible() const
{
    return window_->isVisible();
}

HWND TForm::Handle() const
{
    return window_;
}

void TForm::setClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    const int menu = layout_->menuBar() ? layout_->menuBar()->sizeHint().height() : 0;
    window_->resize(width, height + menu);
    fixSize();
}

void TForm::fixSize()
{
    if (borderStyle_ == bsSingle && !(window_->windowState() & Qt::WindowMaximized)) {
        const int menu = layout_->menuBar() ? layout_->menuBar()->sizeHint().height() : 0;
        window_->setFixedSize(clientWidth_, clientHeight_ + menu);
    }
}

void TForm::SetMenu(TMainMenu* menu)
{
    menu_ = menu;
    layout_->setMenuBar(menu->bar());
    menu->attach(window_);
}

void TForm::setTransientFor(TForm* main)
{
    owned_ = true;
    window_->setParent(main->Handle(), window_->windowFlags());
    updateFlags();
    keepOffTaskBar(window_);
}

void TForm::updateTabOrder()
{
    std::vector<TControl*> ordered;
    for (TControl* control : controls_) {
        if (control->TabOrder >= 0 && (control->widget()->focusPolicy() & Qt::TabFocus))
            ordered.push_back(control);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->widget(), ordered[i]->widget());
    // The first showing gives the focus to the first in the order.
    if (!ordered.empty())
        ordered.front()->widget()->setFocus(Qt::OtherFocusReason);
}

void TForm::setDesignedPosition(int left, int top)
{
    left_ = left;
    top_ = top;
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    updateFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    borderIcons_ = icons;
    updateFlags();
}

void TForm::updateFlags()
{
    // A window that belongs to another is typed as a dialog, the only kind
    // whose owner Qt tells the window manager; its buttons stay its own.
    Qt::WindowFlags flags = owned_ ? Qt::Dialog : Qt::Window;
    if (borderStyle_ == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_ & biSystemMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderIcons_ & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_ & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    window_->setWindowFlags(flags);
}

void TForm::SetColor(TColor color)
{
    const QColor colour = color == clBtnFace
        ? QApplication::palette().color(QPalette::Button)
        : QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    QPalette palette = scroll_->palette();
    palette.setColor(QPalette::Window, colour);
    scroll_->setPalette(palette);
}

void TForm::SetAutoScroll(bool on)
{
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scroll_->setHorizontalScrollBarPolicy(policy);
    scroll_->setVerticalScrollBarPolicy(policy);
}

void TForm::SetFont(const QFont& font)
{
    font_ = font;
    if (window_->isVisible())
        applyFont();
}

void TForm::applyFont()
{
    if (font_)
        window_->setFont(*std::exchange(font_, std::nullopt));
}

void TForm::insertControl(TControl* control)
{
    controls_.push_back(control);
    QWidget* widget = control->widget();
    switch (control->Align) {
    case alBottom:
        widget->setFixedHeight(control->Height());
        layout_->addWidget(widget);
        break;
    case alTop:
        widget->setFixedHeight(control->Height());
        layout_->insertWidget(layout_->indexOf(scroll_), widget);
        break;
    case alClient:
        widget->setParent(client_);
        client_->filling.push_back(control);
        widget->setGeometry(client_->rect());
        break;
    default:
        widget->setParent(client_);
        widget->setGeometry(control->Left(), control->Top(), control->Width(), control->Height());
        break;
    }
    updateExtent();
}

void TForm::updateExtent()
{
    QSize extent(0, 0);
    for (const TControl* control : controls_) {
        if (control->Align == alNone)
            extent = extent.expandedTo(QSize(control->Left() + control->Width(), control->Top() + control->Height()));
    }
    client_->setMinimumSize(extent);
}

TComponent* TForm::findComponent(const String& name) const
{
    return findChild<TComponent*>(name, Qt::FindDirectChildrenOnly);
}
