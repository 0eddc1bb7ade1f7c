#pragma once

#include "platform/sysutils.h"

#include <QStringList>

// The rules of access keys, the letters marked by '&' in captions.

// The caption as a reader says it: without the marker of its access key.
String WithoutHotkey(const String& caption);

// Whether the user's locale is one of a double-byte system, the only kind on
// which items whose captions hold no usable letter get an added access key:
// Chinese, Japanese or Korean, by LC_ALL, else LC_MESSAGES, else LANG.
bool IsDoubleByteLocale();

// The access keys automatic hotkeys would give a menu level, applied to the
// captions; exposed for tests.
QStringList WithHotkeys(const QStringList& captions, bool doubleByte);
