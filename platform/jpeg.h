#pragma once

#include "platform/sysutils.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>

// A picture that cannot be read; the message names the picture and the cause.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Pixels the build prepared for a stored picture at the size a window's
// definition draws it: what decoding and scaling that picture would give,
// drawn straight from the program's read-only data.
struct TPreparedPicture {
    const char* resource; // the Qt resource the pixels were made from, ":/assets/NAME"
    int width, height;
    const uchar* pixels;  // QImage::Format_RGB32, four bytes a pixel, lines 4-byte aligned
};

// The program's table of prepared pixels; the build registers it at load time.
void registerPreparedPictures(const TPreparedPicture* table, std::size_t count);

// A baseline JFIF picture. Loading reads only the header, with no decoder;
// the pixels are taken from what the build prepared or decoded when a size
// is first asked for, straight to that size, and kept for as long as that
// size is asked for again.
class TJPEGImage {
public:
    TJPEGImage() = default;
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Throws EInvalidGraphic unless `data` is a baseline JFIF file. Bytes
    // read from a stored picture name its `resource`: only those are drawn
    // from the pixels the build prepared from that resource.
    void loadFromData(const QByteArray& data, const String& name, const String& resource = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool isEmpty() const { return data_.isEmpty(); }
    String name() const { return name_; }

    // The picture scaled smoothly to `size` (device pixels); throws
    // EInvalidGraphic when the picture data are damaged.
    const QImage& scaled(QSize size);

    // How many times pixels were decoded rather than found prepared.
    int decodeCount() const { return decodes_; }

private:
    QByteArray data_;
    String name_;
    String resource_;
    int width_ = 0;
    int height_ = 0;
    QImage cache_;
    int decodes_ = 0;
};
