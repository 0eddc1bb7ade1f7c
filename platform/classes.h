#pragma once

#include "platform/sysutils.h"

#include <QObject>
#include <functional>

// The base of everything a window definition can name. The QObject name is the
// component's Name, so that tests and accessibility tools find it.
class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(TComponent* owner) : QObject(owner) {}
    String Name() const { return objectName(); }
};

// Handlers receive their sender as a TObject, as the window units spell it.
using TObject = TComponent;

enum TShiftFlag : unsigned {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
};
using TShiftState = unsigned;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A property with a setter that has effects, so that units can write
// `StatusBar1->SimpleText = "..."` and read it back.
template <typename T>
class TProperty {
public:
    TProperty(std::function<T()> get, std::function<void(const T&)> set)
        : get_(std::move(get)), set_(std::move(set)) {}
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty& other) { set_(other.get_()); return *this; }
    TProperty& operator=(const T& value) { set_(value); return *this; }
    operator T() const { return get_(); }
    T operator()() const { return get_(); }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};
