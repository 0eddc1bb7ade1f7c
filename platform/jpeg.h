#pragma once

#include "platform/sysutils.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <future>
#include <string>

// A picture that cannot be read; the message names the picture and the cause.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A baseline JFIF picture. Loading reads only the header; the pixels are
// decoded when a size is first asked for, straight to that size, and kept for
// as long as that size is asked for again.
class TJPEGImage {
public:
    TJPEGImage() = default;
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Throws EInvalidGraphic unless `data` is a baseline JFIF file.
    void loadFromData(const QByteArray& data, const String& name);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool isEmpty() const { return data_.isEmpty(); }
    String name() const { return name_; }

    // Starts decoding to `size` on a worker thread, so that the first
    // scaled(size) finds the pixels ready; where the program may use one
    // processor only it leaves the decoding to that call. Damaged data are
    // reported by that call, on the caller's thread, not here.
    void prepare(QSize size);

    // The picture scaled smoothly to `size` (device pixels); throws
    // EInvalidGraphic when the picture data are damaged.
    const QImage& scaled(QSize size);

    // How many times pixels were decoded, for tests of the cache.
    int decodeCount() const { return decodes_; }

private:
    QByteArray data_;
    String name_;
    int width_ = 0;
    int height_ = 0;
    QImage cache_;
    int decodes_ = 0;

    // What one decoding gives: the pixels, or the cause of the damage.
    struct Decoded {
        QImage image;
        std::string cause;
    };
    // Touches nothing but its arguments, so that it may run on any thread.
    static Decoded decode(const QByteArray& data, QSize size);
    std::future<Decoded> pending_;
    QSize pendingSize_;
};
