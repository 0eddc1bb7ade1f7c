#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

// The facts a test compares the running windows with: the window definitions
// the program is built from, and, for what only a unit's handlers know, the
// tests' one table of tools (tools.json, in tab order). A window changes in
// its definition; a tool is added there, in its unit and in that table.
namespace facts {

struct Tool {
    QString control;
    QString program;
    QString hint;
    QString status;
};

inline QJsonDocument readJson(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no %s among the test's resources", qPrintable(resource));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("%s: %s", qPrintable(resource), qPrintable(error.errorString()));
    return document;
}

inline QJsonObject definition(const QString& unit)
{
    return readJson(QStringLiteral(":/windows/%1.json").arg(unit)).object();
}

inline QSize clientSize(const QString& unit)
{
    const QJsonObject d = definition(unit);
    return QSize(d["ClientWidth"].toInt(), d["ClientHeight"].toInt());
}

inline QList<QJsonObject> controls(const QString& unit, const QString& kind)
{
    QList<QJsonObject> found;
    for (const QJsonValue& v : definition(unit)["Components"].toArray()) {
        if (v["Kind"].toString() == kind)
            found << v.toObject();
    }
    return found;
}

inline QJsonObject control(const QString& unit, const QString& name)
{
    for (const QJsonValue& v : definition(unit)["Components"].toArray()) {
        if (v["Name"].toString() == name)
            return v.toObject();
    }
    qFatal("%s.json has no control %s", qPrintable(unit), qPrintable(name));
}

inline QRect rect(const QJsonObject& control)
{
    return QRect(control["Left"].toInt(), control["Top"].toInt(), control["Width"].toInt(), control["Height"].toInt());
}

inline QList<Tool> tools()
{
    QList<Tool> tools;
    for (const QJsonValue& v : readJson(QStringLiteral(":/tests/tools.json")).array())
        tools << Tool{v["control"].toString(), v["program"].toString(), v["hint"].toString(), v["status"].toString()};
    if (tools.isEmpty())
        qFatal("the table of tools is empty");
    return tools;
}

} // namespace facts
