#pragma once

#include "platform/classes.h"
#include "platform/controls.h"
#include "platform/messagebox.h"

#include <QFont>

#include <optional>
#include <vector>

class QScrollArea;
class TMainMenu;
class QVBoxLayout;
class FormWindow;
class ClientArea;

enum TPosition { poDesigned, poDesktopCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TBorderIcon : unsigned { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };
using TBorderIcons = unsigned;

// Colours as the definitions write them: 0x00BBGGRR, or a system colour.
using TColor = int;
constexpr TColor clBtnFace = int(0xFF00000F);

// A window. Its controls and settings come from its definition, a resource
// named after its unit; the unit's class adds only event handlers.
class TForm : public TComponent {
    Q_OBJECT
public:
    TForm(TComponent* owner, const char* unit);
    ~TForm() override;

    void Show();
    void Hide();
    void Close();
    bool Visible() const;
    HWND Handle() const;
    String Unit() const { return unit_; }

    TProperty<String> Caption;
    TNotifyEvent OnCreate;
    TCloseEvent OnClose;

    void setClientSize(int width, int height);
    void setDesignedPosition(int left, int top);
    TPosition Position = poDesigned;
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderIcons(TBorderIcons icons);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetColor(TColor color);
    void SetAutoScroll(bool on);
    // The window's font, which its controls take. A window not yet shown
    // takes it when it is first shown, not when it is polished (the main
    // window polishes the others, its children, at start-up): a text field
    // lays its text out at once for every new font, and loading a font
    // costs start-up.
    void SetFont(const QFont& font);

    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }
    void setTransientFor(TForm* main);

    // Places a control: docked ones along the edge, the rest in the client
    // area, whose scroll extent they make up.
    void insertControl(TControl* control);
    TComponent* findComponent(const String& name) const;

    // Once the definition is read: the tab order, the unit's fields, then
    // OnCreate.
    void Loaded();

signals:
    // The form was closed and its owner listens: what follows is the owner's.
    void closed();

protected:
    // Looks a component of the definition up once, typed; a missing or
    // mistyped name stops the window from being built.
    template <class T>
    void field(T*& member, const char* name)
    {
        member = qobject_cast<T*>(findComponent(String::fromLatin1(name)));
        if (!member)
            missingField(name, T::staticMetaObject.className());
    }
    virtual void bindFields() {}

private:
    friend class FormWindow;
    [[noreturn]] void missingField(const char* name, const char* kind) const;
    void updateFlags();
    void fixSize();
    void placeOnFirstShow();
    void updateExtent();
    void updateTabOrder();
    void applyFont();

    String unit_;
    FormWindow* window_;
    QVBoxLayout* layout_;
    QScrollArea* scroll_;
    ClientArea* client_;
    std::vector<TControl*> controls_;
    TMainMenu* menu_ = nullptr;
    int clientWidth_ = 0, clientHeight_ = 0;
    int left_ = 0, top_ = 0;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool shown_ = false;
    bool owned_ = false;
    std::optional<QFont> font_;
};
