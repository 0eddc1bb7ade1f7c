#pragma once

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

// What the windows must show, as the design gives it (tests/facts.json, read
// by the shell tests through facts.py): the tests compare the windows the
// program builds with these, never with the definitions they are built from,
// so that a wrong definition fails. A tool is added in its definition, its
// unit and this file; facts.py check keeps the definitions and the facts in
// agreement.
namespace facts {

inline QJsonObject all()
{
    QFile file(QStringLiteral(":/tests/facts.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no facts.json among the test's resources");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("facts.json: %s", qPrintable(error.errorString()));
    return document.object();
}

inline QSize size(const QJsonValue& v)
{
    return QSize(v[0].toInt(), v[1].toInt());
}

inline QRect place(const QJsonValue& v)
{
    return QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
}

struct Tool {
    QString control;
    QString program;
    QString hint;
    QString status;
    QRect place;
    QSize picture;
};

// A control other than a tool; a field the facts do not give stays empty.
struct Control {
    QString name;
    QString kind;
    QRect place;        // null when docked (align)
    QString align;
    QSize picture;
    bool stretch = false;
    bool visible = true;
    bool hasText = false;
    QString text;
    int tabOrder = -1;  // -1: not a tab stop
};

struct MenuItem {
    QString name;
    QString caption;
    QString key;        // the access key a double-byte system gives it
    int shortcut = 0;
    QString shown;      // the shortcut as the menu shows it
    QList<MenuItem> items;
};

struct Window {
    QString unit;
    QString form;
    QString caption;
    QSize outer;        // invalid where the design gives none
    QSize client;
    QPoint at;          // the designed place, for poDesigned
    bool centred = false;
    QString borderStyle;
    bool maximize = true;
    QColor color;       // invalid for the system's button face
    QString fontName;
    int fontHeight = 0;
    QSize extent;
    QList<Control> controls;
    QList<MenuItem> menu;

    Control control(const QString& name) const
    {
        for (const Control& c : controls) {
            if (c.name == name)
                return c;
        }
        qFatal("the facts give %s no control %s", qPrintable(unit), qPrintable(name));
    }
};

inline QList<MenuItem> menuItems(const QJsonArray& array)
{
    QList<MenuItem> items;
    for (const QJsonValue& v : array)
        items << MenuItem{v["name"].toString(), v["caption"].toString(), v["key"].toString(), v["shortcut"].toInt(),
                          v["shown"].toString(), menuItems(v["items"].toArray())};
    return items;
}

// In the order they are created.
inline QList<Window> windows()
{
    QList<Window> windows;
    for (const QJsonValue& v : all()["windows"].toArray()) {
        Window w;
        w.unit = v["unit"].toString();
        w.form = v["form"].toString();
        w.caption = v["caption"].toString();
        if (v["outer"].isArray())
            w.outer = size(v["outer"]);
        w.client = size(v["client"]);
        if (v["at"].isArray())
            w.at = QPoint(v["at"][0].toInt(), v["at"][1].toInt());
        w.centred = v["position"].toString() == QLatin1String("poDesktopCenter");
        w.borderStyle = v["borderStyle"].toString();
        w.maximize = v["maximize"].toBool(true);
        if (v["color"].isArray())
            w.color = QColor(v["color"][0].toInt(), v["color"][1].toInt(), v["color"][2].toInt());
        w.fontName = v["font"][0].toString();
        w.fontHeight = v["font"][1].toInt();
        if (v["extent"].isArray())
            w.extent = size(v["extent"]);
        for (const QJsonValue& c : v["controls"].toArray()) {
            Control control;
            control.name = c["name"].toString();
            control.kind = c["kind"].toString();
            if (c["place"].isArray())
                control.place = place(c["place"]);
            control.align = c["align"].toString();
            if (c["picture"].isArray())
                control.picture = size(c["picture"]);
            control.stretch = c["stretch"].toBool();
            control.visible = c["visible"].toBool(true);
            control.hasText = c.toObject().contains(QLatin1String("text"));
            control.text = c["text"].toString();
            control.tabOrder = c["tabOrder"].toInt(-1);
            w.controls << control;
        }
        w.menu = menuItems(v["menu"].toArray());
        windows << w;
    }
    return windows;
}

inline Window window(const QString& unit)
{
    for (const Window& w : windows()) {
        if (w.unit == unit)
            return w;
    }
    qFatal("the facts have no window %s", qPrintable(unit));
}

// Every menu item, the menu-bar items first, each followed by its own.
inline QList<MenuItem> allMenuItems(const QList<MenuItem>& items = window(QStringLiteral("Unit2")).menu)
{
    QList<MenuItem> all;
    for (const MenuItem& item : items)
        all << item << allMenuItems(item.items);
    return all;
}

inline MenuItem menuItem(const QString& name)
{
    for (const MenuItem& item : allMenuItems()) {
        if (item.name == name)
            return item;
    }
    qFatal("the facts have no menu item %s", qPrintable(name));
}

// In tab order.
inline QList<Tool> tools()
{
    QList<Tool> tools;
    for (const QJsonValue& v : all()["tools"].toArray())
        tools << Tool{v["control"].toString(), v["program"].toString(), v["hint"].toString(), v["status"].toString(),
                      place(v["place"]), size(v["picture"])};
    if (tools.isEmpty())
        qFatal("the facts have no tools");
    return tools;
}

inline Tool tool(const QString& control)
{
    for (const Tool& t : tools()) {
        if (t.control == control)
            return t;
    }
    qFatal("the facts have no tool %s", qPrintable(control));
}

// The help file and the sound, as the program names them.
inline QString help() { return all()["help"].toString(); }
inline QString sound() { return all()["sound"].toString(); }

} // namespace facts
