#pragma once

#include <QIcon>
#include <QString>

// The program's icon from a folder of PNG pictures named by their size
// ("16.png", "32.png", ...). A picture is read only when a size it serves is
// asked for, and not kept, so an icon that is never drawn costs nothing at
// start-up.
QIcon programIcon(const QString& folder);
