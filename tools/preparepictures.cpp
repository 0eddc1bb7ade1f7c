// Prepares, when the program is built, the pixels of the pictures a start
// draws: those of the first definition (the main window's), at the size it
// draws them (device pixel ratio 1), with the program's own decoder, so that
// a start draws them from read-only data instead of decoding. Every picture
// of every definition is decoded and checked all the same: a damaged one, or
// one a definition names and the folder lacks, fails the build with its
// cause. The other windows' pictures are decoded when first shown.
//
//   preparepictures SOURCE.cpp PIXELS.bin PICTURE_FOLDER MAIN.json [DEFINITION.json...]
//
// PIXELS.bin holds the pixels (QImage::Format_RGB32), each picture 64-byte
// aligned; SOURCE.cpp embeds that file and registers the table.
#include "platform/jpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "preparepictures: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// In the order the definitions draw them, each once: what one window shows
// lies together, so that its first paint touches only pages it draws.
using Wanted = std::vector<std::pair<QString, QSize>>;

// The pictures a definition draws and at what size: a stretched picture
// fills its control, any other is drawn at its own size.
void collect(const QString& path, Wanted& wanted)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(readAll(path), &error);
    if (document.isNull())
        fail(QStringLiteral("%1: %2").arg(path, error.errorString()));
    for (const QJsonValue& v : document["Components"].toArray()) {
        const QJsonObject c = v.toObject();
        if (c["Kind"].toString() != QLatin1String("TImage") || !c["Picture"].isObject())
            continue;
        const QJsonObject picture = c["Picture"].toObject();
        const QSize size = c["Stretch"].toBool() ? QSize(c["Width"].toInt(), c["Height"].toInt())
                                                 : QSize(picture["Width"].toInt(), picture["Height"].toInt());
        const std::pair<QString, QSize> item {picture["File"].toString(), size};
        if (!size.isEmpty() && std::find(wanted.begin(), wanted.end(), item) == wanted.end())
            wanted.push_back(item);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        fail(QStringLiteral("usage: preparepictures SOURCE.cpp PIXELS.bin PICTURE_FOLDER MAIN.json [DEFINITION.json...]"));
    const QString source = QFile::decodeName(argv[1]);
    const QString pixelsPath = QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath();
    const QString folder = QFile::decodeName(argv[3]);
    Wanted wanted;
    collect(QFile::decodeName(argv[4]), wanted);
    const std::size_t prepared = wanted.size();
    for (int i = 5; i < argc; ++i)
        collect(QFile::decodeName(argv[i]), wanted);

    if (prepared == 0)
        fail(QStringLiteral("the first definition draws no picture"));

    QByteArray pixels;
    QString table;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto& [name, size] = wanted[i];
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('"')))
            fail(QStringLiteral("a definition names the picture \"%1\"").arg(name));
        const QByteArray jpeg = readAll(folder + QLatin1Char('/') + name);
        QImage image;
        try {
            TJPEGImage picture;
            picture.loadFromData(jpeg, name);
            image = picture.scaled(size).convertToFormat(QImage::Format_RGB32);
        } catch (const EInvalidGraphic& e) {
            fail(e.Message);
        }
        if (i >= prepared)
            continue;
        while (pixels.size() % 64)
            pixels.append('\0');
        table += QStringLiteral("    {\":/assets/%1\", %2, %3, quenvar_prepared_pixels + %4},\n")
                     .arg(name).arg(size.width()).arg(size.height()).arg(pixels.size());
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    }

    QFile bin(pixelsPath);
    if (!bin.open(QIODevice::WriteOnly) || bin.write(pixels) != pixels.size() || !bin.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(pixelsPath, bin.errorString()));
    QString cpp = QStringLiteral(
        "// Made by the build (tools/preparepictures.cpp) from the stored pictures.\n"
        "#include \"platform/jpeg.h\"\n\n"
        "#include <iterator>\n\n"
        "asm(\".pushsection .rodata\\n\"\n"
        "    \".balign 64\\n\"\n"
        "    \".hidden quenvar_prepared_pixels\\n\"\n"
        "    \".globl quenvar_prepared_pixels\\n\"\n"
        "    \"quenvar_prepared_pixels:\\n\"\n"
        "    \".incbin \\\"%1\\\"\\n\"\n"
        "    \".popsection\\n\");\n"
        "extern \"C\" const uchar quenvar_prepared_pixels[];\n\n"
        "namespace {\n"
        "const TPreparedPicture table[] = {\n%2};\n"
        "[[maybe_unused]] const bool registered = (registerPreparedPictures(table, std::size(table)), true);\n"
        "} // namespace\n")
                      .arg(pixelsPath, table);
    QFile out(source);
    if (!out.open(QIODevice::WriteOnly) || out.write(cpp.toUtf8()) < 0 || !out.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(source, out.errorString()));
    return 0;
}
