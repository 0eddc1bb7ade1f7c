/*
 * Both conversions ask localeCodeset for a name and hand it to Qt's converter, with UTF-8 as the
 * fallback when Qt has no converter for it; printErrorLine sends its line through the encoding
 * one.
 */
#include "platform/localetext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>

#include <langinfo.h>
#include <locale.h>

namespace {
// The codeset of the locale the environment names, or UTF-8 where it is
// ASCII (the C locale) or unknown to Qt.
QByteArray localeCodeset()
{
    QByteArray codeset;
    // The codeset comes from a separate locale object, so the process's own locale stays
    // untouched. It is copied into the QByteArray before freelocale, after which the string may be
    // gone.
    if (const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
        codeset = nl_langinfo_l(CODESET, user);
        freelocale(user);
    }
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968")
        return QByteArrayLiteral("UTF-8");
    return codeset;
}
}

QByteArray toLocale(const QString& text)
{
    QStringEncoder encoder(localeCodeset().constData());
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

QString fromLocale(QByteArrayView bytes)
{
    QStringDecoder decoder(localeCodeset().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

void printErrorLine(const QString& line)
{
    const QByteArray bytes = toLocale(line + QLatin1Char('\n'));
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
