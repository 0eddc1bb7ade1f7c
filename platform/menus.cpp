/*
 * Turns a tree of TMenuItem into a QMenuBar with drop-downs, shortcuts, access keys and names for
 * screen readers. The tree is filled first; attach then walks it once, parents before children,
 * and gives each item its action, its key and its place. The action holds the caption, and a
 * choice by mouse, key or screen reader triggers an action that leads to Click. After
 * claimShortcuts an event filter keeps focused controls from taking the menu's keys, and one
 * shared style draws the bar and the drop-downs.
 */
#include "platform/menus.h"

#include "platform/guard.h"
#include "platform/hotkeys.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <utility>

// The low byte is the key and the three bits above it are the modifiers: 0x4053 splits into 0x53,
// the letter S, and scCtrl, giving Ctrl+S; 0x8073 gives Alt+F4, as 0x73 is three past 0x70.
QKeySequence shortCutToKey(TShortCut shortcut)
{
    const int code = shortcut & 0xFF;
    // A stray bit rejects the whole value instead of being dropped: 0x1041 gives an empty
    // sequence, not the letter A.
    if ((shortcut & ~(0xFF | scShift | scCtrl | scAlt)) != 0)
        return {};
    int key = 0;
    // Qt's codes for these letters and digits equal their character codes, so they pass unchanged;
    // the function keys need the shift to Qt::Key_F1.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        key = code;
    else if (code >= 0x70 && code <= 0x7B)
        key = Qt::Key_F1 + (code - 0x70);
    else
        return {};
    int modifiers = 0;
    if (shortcut & scShift)
        modifiers |= Qt::SHIFT;
    if (shortcut & scCtrl)
        modifiers |= Qt::CTRL;
    if (shortcut & scAlt)
        modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

namespace {

// The mark by which menuItemFactory knows the actions of these menus; for other objects it returns
// null and leaves them to Qt.
const char* const itemProperty = "quenvarMenuItem";

// What a screen reader is told of a menu item: its caption without the
// access key added to it. Qt's own item would read the key out too.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ && owner(); }
    QObject* object() const override { return action_; }
    QWindow* window() const override
    {
        QWidget* w = owner();
        return w && w->window()->windowHandle() ? w->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
    }
    int childCount() const override { return action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && action_->menu() && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return WithoutHotkey(action_->text());
        case QAccessible::Accelerator:
            return action_->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QWidget* w = owner();
        QRect r;
        if (auto* menu = qobject_cast<QMenu*>(w))
            r = menu->actionGeometry(action_);
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            r = bar->actionGeometry(action_);
        // actionGeometry counts from the corner of the menu or bar, while accessibility expects
        // screen coordinates.
        return w ? QRect(w->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.disabled = !action_->isEnabled();
        s.invisible = !action_->isVisible();
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result travels as void*: with two base classes, the action
        // interface lies at another address than the object's start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && action_->isEnabled())
            action_->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Finds the menu or bar that holds the action by searching the objects it was added to. The
    // result is null until placeItem has run, and isValid is false for as long.
    QWidget* owner() const
    {
        if (!action_)
            return nullptr;
        for (QObject* o : action_->associatedObjects()) {
            if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
                return static_cast<QWidget*>(o);
        }
        return nullptr;
    }

    // Becomes null when the action is deleted, which isValid and owner test for.
    QPointer<QAction> action_;
};

QAccessibleInterface* menuItemFactory(const QString&, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    if (action && action->property(itemProperty).toBool())
        return new MenuItemAccessible(action);
    return nullptr;
}

void markForReaders(QAction* action)
{
    static const bool installed = [] {
        QAccessible::installFactory(menuItemFactory);
        return true;
    }();
    (void)installed;
    action->setProperty(itemProperty, true);
}

// F10 chooses the menu bar as a tap of Alt does: its first item is
// highlighted, the arrows move, Enter or Down opens and Esc leaves. Qt
// offers that mode only through the tap of Alt, so F10 plays one to the
// window, whose keys the menu bar watches.
void addF10(QWidget* window, QObject* context)
{
    auto* f10 = new QAction(window);
    f10->setShortcut(Qt::Key_F10);
    f10->setShortcutContext(Qt::WindowShortcut);
    // With the bar as context, the connection ends when the bar is destroyed, though the action
    // belongs to the window.
    QObject::connect(f10, &QAction::triggered, context, [window] {
        // The order is that of a real tap: Alt is held for the first two events and already up at
        // the release. sendEvent returns only after delivery, so an event on the stack is enough.
        for (auto [type, modifiers] : {std::pair{QEvent::ShortcutOverride, Qt::AltModifier},
                                       {QEvent::KeyPress, Qt::AltModifier}, {QEvent::KeyRelease, Qt::NoModifier}}) {
            QKeyEvent alt(type, Qt::Key_Alt, modifiers);
            QCoreApplication::sendEvent(window, &alt);
        }
    });
    window->addAction(f10);
}

} // namespace

// Caption's two functions look action_ up at each use, so the property keeps working after
// makeDropDown has put another action there.
TMenuItem::TMenuItem(TComponent* owner, TMenuItem* parent)
    : TComponent(owner),
      Caption([this] { return action_->text(); }, [this](const String& v) { action_->setText(v); }),
      parent_(parent),
      action_(new QAction(this))
{
    QObject::connect(action_, &QAction::triggered, this, [this] { Click(); });
}

TMenuItem::~TMenuItem() = default;

// The tree is walked by items_ but placed by parent_, which only the constructor sets, so an item
// must be added to the same item it was given as parent.
void TMenuItem::add(TMenuItem* item)
{
    items_.push_back(item);
}

void TMenuItem::Click()
{
    if (OnClick)
        Guard([&] { OnClick(this); });
}

TMainMenu::TMainMenu(TComponent* owner)
    : TComponent(owner), bar_(new QMenuBar), root_(new TMenuItem(this, nullptr))
{
    // Menus keep the system's font, not the window's.
    QFont font = QApplication::font();
    // With all attributes marked as set, the bar inherits none of them from the window it is put
    // into.
    font.setResolveMask(QFont::AllPropertiesResolved);
    bar_->setFont(font);
}

TMainMenu::~TMainMenu() = default;

QStyle* menuStyle();

namespace {

// Calls `f` for every item below `item`, each before its own items.
template <class F>
void forEachItem(TMenuItem* item, F&& f)
{
    // Parents come first because placeItem needs the parent's drop-down. `f` must not add to or
    // remove from the lists, since the loops are still running over them.
    for (TMenuItem* child : item->Items()) {
        f(child);
        forEachItem(child, f);
    }
}

} // namespace

void TMainMenu::attach(QWidget* window)
{
    window_ = window;
    // makeDropDown goes first because it replaces the item's action; a mark or key set earlier
    // would be lost with the old one.
    forEachItem(root_, [&](TMenuItem* item) {
        if (!item->items_.empty())
            makeDropDown(item);
        markForReaders(item->action_);
        bindShortCut(item, window);
        placeItem(item);
    });
    bar_->setStyle(menuStyle());
    addF10(window, bar_);
    giveHotkeys(root_->items_);
}

void TMainMenu::makeDropDown(TMenuItem* item)
{
    item->menu_ = new QMenu(item->action_->text(), bar_);
    // A drop-down is a window of its own and takes neither style nor font from the bar, so it is
    // given both.
    item->menu_->setStyle(menuStyle());
    item->menu_->setFont(bar_->font());
    // The drop-down's action replaces the item's own, so that the caption is
    // kept in one place.
    delete item->action_;
    // The constructor's connection to Click went with the old action, so opening the drop-down
    // does not run OnClick; a key set on the item still does, through bindShortCut.
    item->action_ = item->menu_->menuAction();
    item->menu_->setAccessibleName(WithoutHotkey(item->action_->text()));
    QObject::connect(item->menu_, &QMenu::aboutToShow, this, [this, item] {
        // The flag keeps later openings from running captions that already carry access keys
        // through WithHotkeys again.
        if (!item->hotkeysGiven_) {
            item->hotkeysGiven_ = true;
            giveHotkeys(item->items_);
        }
    });
}

void TMainMenu::bindShortCut(TMenuItem* item, QWidget* window)
{
    const QKeySequence key = shortCutToKey(item->ShortCut);
    if (key.isEmpty())
        return;
    if (item->parent_ != root_ && item->items_.empty()) {
        item->action_->setShortcut(key);
        item->action_->setShortcutContext(Qt::ApplicationShortcut);
        return;
    }
    // A menu-bar item shows no shortcut; its key still reaches it.
    item->shortcutAction_ = new QAction(window);
    item->shortcutAction_->setShortcut(key);
    item->shortcutAction_->setShortcutContext(Qt::ApplicationShortcut);
    // The action belongs to the window, so the item is the context: once it is gone, the key no
    // longer calls it.
    QObject::connect(item->shortcutAction_, &QAction::triggered, item, [item] { item->Click(); });
    // A QAction's shortcut works only once the action has been added to a widget.
    window->addAction(item->shortcutAction_);
}

// Its parent, met before it, already has its drop-down.
void TMainMenu::placeItem(TMenuItem* item)
{
    if (item->parent_ == root_) {
        if (item->menu_)
            bar_->addMenu(item->menu_);
        else
            bar_->addAction(item->action_);
    } else if (item->menu_) {
        item->parent_->menu_->addMenu(item->menu_);
    } else {
        item->parent_->menu_->addAction(item->action_);
    }
}

// A whole level goes in together, since access keys need to differ only within one menu. Results
// are matched by position, so WithHotkeys must return one caption for each it gets, in the same
// order.
void TMainMenu::giveHotkeys(const std::vector<TMenuItem*>& level)
{
    if (!AutoHotkeys)
        return;
    QStringList captions;
    for (TMenuItem* item : level)
        captions << item->Caption();
    const QStringList given = WithHotkeys(captions, IsDoubleByteLocale());
    for (size_t i = 0; i < level.size(); ++i)
        level[i]->Caption = given[int(i)];
}

std::vector<TMenuItem*> TMainMenu::shortCutItems() const
{
    std::vector<TMenuItem*> found;
    forEachItem(root_, [&](TMenuItem* item) {
        if (item->ShortCut)
            found.push_back(item);
    });
    return found;
}

void TMainMenu::claimShortcuts()
{
    qApp->installEventFilter(this);
}

// A control claims a key by accepting ShortcutOverride, as a text field does with Ctrl+C.
// Returning true stops the event before it gets there, so it stays unaccepted and Qt goes on to
// try the key as a shortcut.
bool TMainMenu::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !window_ || !window_->isEnabled())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Other bits, such as the keypad's, would spoil the comparison. Meta stays in, so that
    // Meta+Ctrl+S is not taken for Ctrl+S.
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key->key())));
    for (TMenuItem* item : shortCutItems()) {
        if (shortCutToKey(item->ShortCut) == pressed)
            return true;
    }
    return false;
}

QStyle* menuStyle()
{
    // Shortcut texts stand right-aligned beside the captions; Fusion would
    // put them in a column of their own, aligned left. The menu bar shows the
    // item the keyboard has chosen.
    class Style : public QProxyStyle {
    public:
        void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const override
        {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // A menu-bar item chosen from the keyboard (F10 or a tap of Alt)
            // is drawn as chosen; Fusion highlights one only while its menu
            // is open.
            if (element == CE_MenuBarItem && item && widget && widget->hasFocus() && (item->state & State_Selected)) {
                QStyleOptionMenuItem chosen = *item;
                chosen.state |= State_Sunken;
                QProxyStyle::drawControl(element, &chosen, painter, widget);
                return;
            }
            // Qt joins caption and shortcut text with a tab: "Save\tCtrl+S" splits at 4 into
            // "Save" and "Ctrl+S". Without a tab the base style draws the item alone.
            const qsizetype tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
            if (element != CE_MenuItem || tab < 0) {
                QProxyStyle::drawControl(element, option, painter, widget);
                return;
            }
            QStyleOptionMenuItem plain = *item;
            plain.text = item->text.left(tab);
            // The base style paints the background along with the caption, so the shortcut text
            // has to be drawn after it.
            QProxyStyle::drawControl(element, &plain, painter, widget);
            const bool selected = item->state & State_Selected;
            const bool enabled = item->state & State_Enabled;
            painter->save();
            painter->setPen(item->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                                selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(item->font);
            // Only the right edge moves: with a menu margin of 2 the text ends 14 pixels inside
            // the item.
            const QRect area = item->rect.adjusted(0, 0, -pixelMetric(PM_MenuHMargin, option, widget) - 12, 0);
            painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                              item->text.mid(tab + 1));
            painter->restore();
        }
    };
    // Created at the first call, which needs the QApplication to exist. setStyle takes no
    // ownership, so the application object owns the style that all these widgets share.
    static Style* style = [] {
        auto* s = new Style;
        s->setParent(qApp);
        return s;
    }();
    return style;
}
