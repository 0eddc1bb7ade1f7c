#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg's own error handler calls exit(); ours jumps back and keeps the text.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    // A file cut short is only a warning to libjpeg, which then fills the
    // rest with grey; we count warnings and treat the picture as damaged.
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->warnings++ == 0)
        cinfo->err->format_message(cinfo, err->message);
}

void outputMessage(j_common_ptr) {}

// What went wrong in Chinese; the library's own words, if any, follow on a
// line of their own for whoever looks into it.
String describe(const String& name, const char* what, const char* libraryWords = nullptr)
{
    String text = QStringLiteral("图片 %1 %2。").arg(name, QString::fromUtf8(what));
    if (libraryWords && *libraryWords)
        text += QStringLiteral("\n详细信息：%1").arg(QString::fromLocal8Bit(libraryWords));
    return text;
}

// The frame type must be read from the markers: libjpeg does not say whether
// a sequential picture was written as baseline or extended.
bool isBaseline(const QByteArray& data, const char** cause)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) {
            *cause = "的标记已损坏";
            return false;
        }
        const unsigned char marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xC0)
            return true;
        if ((marker >= 0xC1 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            *cause = "不是基线 JPEG 文件：它是渐进式、无损或算术编码的";
            return false;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        i += 2 + ((p[i + 2] << 8) | p[i + 3]);
    }
    *cause = "缺少帧头，不是完整的 JPEG 文件";
    return false;
}

// Everything libjpeg touches lives in this object, owned by the caller, so that
// a longjmp back into the setjmp frame leaves no C++ local in doubt.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    QImage image;

    Decoder()
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = errorExit;
        err.pub.emit_message = emitMessage;
        err.pub.output_message = outputMessage;
        err.warnings = 0;
        err.message[0] = 0;
        jpeg_create_decompress(&cinfo);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

bool readHeader(Decoder* d, const QByteArray& data)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

// Decodes with libjpeg's DCT scaling to the smallest power-of-two reduction
// that is still at least `size`; other reductions are slower than none.
bool readPixels(Decoder* d, const QByteArray& data, QSize size)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    jpeg_read_header(&d->cinfo, TRUE);
    d->cinfo.out_color_space = JCS_EXT_BGRA;
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = 1;
    for (unsigned denom = 8; denom > 1; denom /= 2) {
        if ((d->cinfo.image_width + denom - 1) / denom >= unsigned(size.width())
            && (d->cinfo.image_height + denom - 1) / denom >= unsigned(size.height())) {
            d->cinfo.scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(&d->cinfo);
    d->image = QImage(int(d->cinfo.output_width), int(d->cinfo.output_height), QImage::Format_RGB32);
    if (d->image.isNull()) {
        std::snprintf(d->err.message, sizeof d->err.message, "not enough memory for %ux%u pixels",
                      d->cinfo.output_width, d->cinfo.output_height);
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = d->image.scanLine(int(d->cinfo.output_scanline));
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    return d->err.warnings == 0;
}

// The build's table: set once, before main, and only read after.
const TPreparedPicture* prepared = nullptr;
std::size_t preparedCount = 0;

const TPreparedPicture* findPrepared(const String& name, qsizetype jpegSize, QSize size)
{
    const QByteArray key = name.toUtf8();
    for (std::size_t i = 0; i < preparedCount; ++i) {
        const TPreparedPicture& p = prepared[i];
        if (p.width == size.width() && p.height == size.height() && p.jpegSize == jpegSize
            && std::strcmp(p.name, key.constData()) == 0)
            return &p;
    }
    return nullptr;
}

} // namespace

void registerPreparedPictures(const TPreparedPicture* table, std::size_t count)
{
    prepared = table;
    preparedCount = count;
}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::loadFromData(const QByteArray& data, const String& name)
{
    Decoder d;
    if (data.isEmpty())
        throw EInvalidGraphic(describe(name, "的文件头无法读取：文件是空的"));
    if (!readHeader(&d, data))
        throw EInvalidGraphic(describe(name, "的文件头无法读取：它不是完好的 JPEG 文件", d.err.message));
    if (!d.cinfo.saw_JFIF_marker)
        throw EInvalidGraphic(describe(name, "不是 JFIF 文件：缺少 JFIF 标记"));
    const char* cause = nullptr;
    if (!isBaseline(data, &cause))
        throw EInvalidGraphic(describe(name, cause));

    data_ = data;
    name_ = name;
    width_ = int(d.cinfo.image_width);
    height_ = int(d.cinfo.image_height);
    cache_ = QImage();
}

const QImage& TJPEGImage::scaled(QSize size)
{
    if (!cache_.isNull() && cache_.size() == size)
        return cache_;
    if (const TPreparedPicture* p = findPrepared(name_, data_.size(), size)) {
        // Read-only pixels: Qt draws them where they lie and copies them
        // only if something would write to them.
        cache_ = QImage(p->pixels, p->width, p->height, qsizetype(p->width) * 4, QImage::Format_RGB32);
        return cache_;
    }
    ++decodes_;
    Decoder d;
    if (!readPixels(&d, data_, size))
        throw EInvalidGraphic(describe(name_, "的图像数据已损坏或不完整，无法显示", d.err.message));
    cache_ = std::move(d.image);
    if (cache_.size() != size)
        cache_ = cache_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cache_;
}
