#include "platform/hotkeys.h"

#include <cstdlib>
#include <vector>

String WithoutHotkey(const String& caption)
{
    String text = caption;
    // An access key added after the text, as in "退出(&X)", goes with its brackets.
    if (text.size() >= 4 && text.endsWith(QLatin1Char(')')) && text.at(text.size() - 4) == QLatin1Char('(')
        && text.at(text.size() - 3) == QLatin1Char('&'))
        text.chop(4);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

bool IsDoubleByteLocale()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        if (value && *value)
            break;
        value = nullptr;
    }
    if (!value)
        return false;
    const QByteArray language = QByteArray(value).split('_').first().split('.').first().split('@').first();
    return language == "zh" || language == "ja" || language == "ko";
}

namespace {

const QString hotkeyChars = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// The access key a caption already has: the character after a single '&'.
QChar existingHotkey(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toUpper();
            ++i;
        }
    }
    return {};
}

} // namespace

QStringList WithHotkeys(const QStringList& captions, bool doubleByte)
{
    QStringList result = captions;
    QString available = hotkeyChars;
    std::vector<bool> done(result.size(), false);
    for (int i = 0; i < result.size(); ++i) {
        const QChar key = existingHotkey(result[i]);
        done[i] = !key.isNull() || result[i].isEmpty() || result[i] == QLatin1String("-");
        if (!key.isNull())
            available.remove(key);
    }
    // First a free key among the caption's own single-byte characters.
    for (int i = 0; i < result.size(); ++i) {
        if (done[i])
            continue;
        for (int c = 0; c < result[i].size(); ++c) {
            const QChar ch = result[i][c];
            if (ch.unicode() < 0x80 && available.contains(ch.toUpper())) {
                available.remove(ch.toUpper());
                result[i].insert(c, QLatin1Char('&'));
                done[i] = true;
                break;
            }
        }
    }
    // Then, on a double-byte system, an added key from the end of the list,
    // the items served from the last to the first.
    if (doubleByte) {
        for (int i = int(result.size()) - 1; i >= 0 && !available.isEmpty(); --i) {
            if (done[i])
                continue;
            const QChar key = available.back();
            available.chop(1);
            result[i] += QStringLiteral("(&%1)").arg(key);
        }
    }
    return result;
}
