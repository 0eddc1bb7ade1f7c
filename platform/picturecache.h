#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The user's own cache of pictures already decoded and scaled, so that only
// the first start pays for the decoding. An entry is named by the picture's
// bytes (length and CRC-32), the size and the decoder, and holds the pixels
// as they are drawn; a start finds them with one read of a file. Entries
// are written off the window's thread, after the frame that needed them.
namespace pictureCache {

// The folder of the cache; empty (the default) turns the cache off.
// The application sets it to the user's cache folder.
void setFolder(const QString& folder);
QString folder();

// The folder the desktop gives for caches ($XDG_CACHE_HOME or ~/.cache),
// with the program's folder in it.
QString userFolder();

// The pixels kept for `jpeg` at `size`, or a null image.
QImage find(const QByteArray& jpeg, QSize size);

// Keeps `image` as the pixels of `jpeg` at `size`. The entry is written on a
// thread of its own, which runs only when no other thread of this program
// wants a processor and starts when the event loop next turns.
void keep(const QByteArray& jpeg, QSize size, const QImage& image);

// Starts writing what keep() was handed and has not been written, without
// waiting; for a program that ends before its loop turns again.
void writePending();

// Waits until every entry handed to keep() so far has been written or
// given up.
void waitForWrites();

} // namespace pictureCache
