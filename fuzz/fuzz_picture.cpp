// Pictures from arbitrary bytes: the header is read as the loader reads it,
// and a picture that passes is decoded to pixels as a control draws it. Each
// must either work or throw EInvalidGraphic naming the picture.

#include "platform/jpeg.h"

#include <QtGlobal>

#include <cstdint>

namespace {

void expectNamed(const EInvalidGraphic& e)
{
    if (!e.Message.contains(QLatin1String("Fuzz.jpg")))
        qFatal("error without the picture's name: %s", qPrintable(e.Message));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TJPEGImage picture;
    try {
        picture.loadFromData(bytes, QStringLiteral("Fuzz.jpg"));
    } catch (const EInvalidGraphic& e) {
        expectNamed(e);
        return 0;
    }
    // The sizes a window asks for: the designed one for a small picture,
    // a reduced one (through libjpeg's scaled decoding) for a large one.
    const QSize wanted(qBound(1, picture.Width(), 256), qBound(1, picture.Height(), 256));
    const QSize smaller((wanted.width() + 1) / 2, (wanted.height() + 1) / 2);
    try {
        const QImage& image = picture.scaled(wanted);
        if (image.size() != wanted)
            qFatal("decoded to %dx%d instead of %dx%d", image.width(), image.height(), wanted.width(),
                   wanted.height());
        if (&picture.scaled(wanted) != &image || picture.decodeCount() != 1)
            qFatal("the decoded pixels were not kept");
        if (picture.scaled(smaller).size() != smaller)
            qFatal("decoded to the wrong size");
    } catch (const EInvalidGraphic& e) {
        expectNamed(e);
    }
    return 0;
}
