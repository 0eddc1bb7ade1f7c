#pragma once

#include <QByteArray>
#include <QString>

// Text and file names as the user's locale encodes them: by its character
// set (LC_CTYPE's codeset, such as GB18030), read from the environment at
// each call. Qt 6 takes local 8-bit text and file names as UTF-8 whatever
// the locale. The C locale's ASCII is taken as UTF-8, as Qt takes it.
QByteArray toLocale(const QString& text);
QString fromLocale(QByteArrayView bytes);

// One line of the program's own on standard error, in the locale's encoding.
void printErrorLine(const QString& line);
