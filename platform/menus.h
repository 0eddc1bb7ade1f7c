#pragma once

#include "platform/classes.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// A shortcut as the definitions write it: the key's code plus 0x2000 for
// Shift, 0x4000 for Ctrl and 0x8000 for Alt.
using TShortCut = int;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
// An empty sequence for a value that names no key this library knows.
QKeySequence shortCutToKey(TShortCut shortcut);

class TMainMenu;

class TMenuItem : public TComponent {
    Q_OBJECT
public:
    TMenuItem(TComponent* owner, TMenuItem* parent);
    ~TMenuItem() override;

    TProperty<String> Caption;
    // Read when the menu is attached to its window.
    TShortCut ShortCut = 0;
    TNotifyEvent OnClick;

    const std::vector<TMenuItem*>& Items() const { return items_; }
    void add(TMenuItem* item);

    // The action that stands for this item in its menu, or for a menu-bar
    // item the action of its drop-down menu.
    QAction* action() const { return action_; }
    QMenu* Menu() const { return menu_; }

    void Click();

private:
    friend class TMainMenu;
    TMenuItem* parent_;
    std::vector<TMenuItem*> items_;
    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
    QPointer<QAction> shortcutAction_;
    bool hotkeysGiven_ = false;
};

class TMainMenu : public TComponent {
    Q_OBJECT
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    // Access keys are given automatically, as far as the system allows.
    bool AutoHotkeys = true;

    // The root item, whose items are those of the menu bar.
    TMenuItem* Items() const { return root_; }
    QMenuBar* bar() const { return bar_; }

    // Builds the menu bar for `window`: its items get their access keys now,
    // each drop-down its own when it is first opened.
    void attach(QWidget* window);

    // Every item of the menu, at any depth, that has a shortcut.
    std::vector<TMenuItem*> shortCutItems() const;

    // The menu sees its shortcuts before the focused control does, from every
    // window of the program, while its own window is enabled: the main
    // window's menu asks for this.
    void claimShortcuts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveHotkeys(const std::vector<TMenuItem*>& level);
    void makeDropDown(TMenuItem* item);
    void bindShortCut(TMenuItem* item, QWidget* window);
    void placeItem(TMenuItem* item);

    QMenuBar* bar_;
    QPointer<QWidget> window_;
    TMenuItem* root_;
};
