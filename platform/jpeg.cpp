#include "platform/jpeg.h"

#include "platform/localetext.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// libjpeg's own error handler calls exit(); ours jumps back and keeps the
// library's own words.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
    bool outOfMemory;
};

void keepMessage(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
}

void errorExit(j_common_ptr cinfo)
{
    keepMessage(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    // A file cut short is only a warning to libjpeg, which then fills the
    // rest with grey; we count warnings and treat the picture as damaged.
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->warnings++ == 0)
        keepMessage(cinfo);
}

void outputMessage(j_common_ptr) {}

// What went wrong, in Chinese. What libjpeg said, if anything, follows the
// Chinese in the same line on standard error, for whoever looks into it.
String describe(const String& name, const String& what, const ErrorManager* err = nullptr)
{
    const String text = QStringLiteral("图片 %1 %2。").arg(name, what);
    if (err && err->message[0])
        printErrorLine(QStringLiteral("%1 libjpeg: %2").arg(text, QLatin1String(err->message)));
    return text;
}

// Reading a stored picture's header faults in, with it, the pages around it
// (the kernel maps up to 64 KiB about each fault of a file's page), most of
// the picture's bytes, which are needed only if it is ever decoded. They are
// given back: the pages lie unchanged in the executable, and a decode reads
// them in again.
void releaseStoredBytes(const QByteArray& data)
{
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto begin = (quintptr(data.constData()) + page - 1) & ~(page - 1);
    const auto end = (quintptr(data.constData()) + quintptr(data.size())) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

// The header a window's build reads, without the decoder: the markers up to
// the first scan, which must hold a JFIF marker and a baseline frame of one
// or three components. Returns why the picture is refused, or nothing and the
// frame's size; what is wrong after the frame, in the tables or the picture
// data, the decoder finds when the picture is first drawn.
String readHeader(const QByteArray& data, int* width, int* height)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype n = data.size();
    if (n == 0)
        return QStringLiteral("文件是空的");
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8) {
        QStringList first;
        for (qsizetype i = 0; i < qMin<qsizetype>(n, 2); ++i)
            first << QStringLiteral("0x%1").arg(p[i], 2, 16, QLatin1Char('0'));
        return QStringLiteral("它不是 JPEG 文件，文件以 %1 开头").arg(first.join(QLatin1Char(' ')));
    }
    const String cutShort = QStringLiteral("文件在图像数据之前就结束了");
    bool jfif = false;
    bool frame = false;
    for (qsizetype i = 2;;) {
        if (i + 2 > n)
            return cutShort;
        if (p[i] != 0xFF)
            return QStringLiteral("标记已损坏");
        const uchar marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8)
            return QStringLiteral("文件结构无效，有两个 SOI 标记");
        if (marker == 0xD9)
            return QStringLiteral("缺少帧头，它不是完整的 JPEG 文件");
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 4 > n)
            return cutShort;
        const qsizetype length = bigEndian16(p + i + 2);
        if (length < 2)
            return QStringLiteral("标记长度无效");
        if (i + 2 + length > n)
            return cutShort;
        const uchar* segment = p + i + 4;
        const qsizetype size = length - 2;
        if (marker == 0xE0 && size >= 14 && std::memcmp(segment, "JFIF", 5) == 0)
            jfif = true;
        if (marker == 0xC0) {
            if (frame)
                return QStringLiteral("文件结构无效，有两个 SOF 标记");
            frame = true;
            if (size < 6)
                return QStringLiteral("帧头长度无效");
            if (segment[0] != 8)
                return QStringLiteral("它不是基线 JPEG 文件，数据精度是 %1 位，而不是 8 位").arg(segment[0]);
            *height = bigEndian16(segment + 1);
            *width = bigEndian16(segment + 3);
            const int components = segment[5];
            if (*height == 0 || *width == 0)
                return QStringLiteral("帧头无效，图像高度为零或宽度为零");
            if (components != 1 && components != 3)
                return QStringLiteral("它有 %1 个颜色分量，而 JFIF 文件只有 1 个或 3 个").arg(components);
            if (size != 6 + 3 * components)
                return QStringLiteral("帧头长度无效");
            for (int c = 0; c < components; ++c) {
                const uchar sampling = segment[7 + 3 * c];
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4)
                    return QStringLiteral("帧头中的采样因子无效");
            }
        } else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return QStringLiteral("它不是基线 JPEG 文件，而是渐进式、无损或算术编码的");
        } else if (marker == 0xDA) {
            if (!frame)
                return QStringLiteral("文件结构无效，SOS 标记在 SOF 标记之前");
            break;
        }
        i += 2 + length;
    }
    if (!jfif)
        return QStringLiteral("它不是 JFIF 文件，缺少 JFIF 标记");
    return {};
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
        err.message[0] = 0;
        err.warnings = 0;
        err.outOfMemory = false;
        jpeg_create_decompress(&cinfo);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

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
        d->err.outOfMemory = true;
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

const TPreparedPicture* findPrepared(const String& resource, QSize size)
{
    if (resource.isEmpty())
        return nullptr;
    const QByteArray key = resource.toUtf8();
    for (std::size_t i = 0; i < preparedCount; ++i) {
        const TPreparedPicture& p = prepared[i];
        if (p.width == size.width() && p.height == size.height() && std::strcmp(p.resource, key.constData()) == 0)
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

void TJPEGImage::loadFromData(const QByteArray& data, const String& name, const String& resource)
{
    int width = 0;
    int height = 0;
    const String cause = readHeader(data, &width, &height);
    if (!cause.isEmpty())
        throw EInvalidGraphic(describe(name, QStringLiteral("的文件头无法读取：%1").arg(cause)));
    // Only bytes that are not ours (a stored picture's, in the executable's
    // mapping) are given back; a copy on the heap would be wiped.
    if (!resource.isEmpty() && !QByteArray(data).data_ptr().isMutable())
        releaseStoredBytes(data);
    data_ = data;
    name_ = name;
    resource_ = resource;
    width_ = width;
    height_ = height;
    cache_ = QImage();
}

const QImage& TJPEGImage::scaled(QSize size)
{
    if (!cache_.isNull() && cache_.size() == size)
        return cache_;
    if (const TPreparedPicture* p = findPrepared(resource_, size)) {
        // Read-only pixels: Qt draws them where they lie and copies them
        // only if something would write to them.
        cache_ = QImage(p->pixels, p->width, p->height, qsizetype(p->width) * 4, QImage::Format_RGB32);
        return cache_;
    }
    ++decodes_;
    Decoder d;
    if (!readPixels(&d, data_, size)) {
        if (d.err.outOfMemory)
            throw EInvalidGraphic(QStringLiteral("图片 %1 太大：没有足够的内存存放它的 %2×%3 个像素。")
                                      .arg(name_)
                                      .arg(d.cinfo.output_width)
                                      .arg(d.cinfo.output_height));
        throw EInvalidGraphic(describe(name_, QStringLiteral("的图像数据已损坏或不完整，无法显示"), &d.err));
    }
    cache_ = std::move(d.image);
    if (cache_.size() != size)
        cache_ = cache_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cache_;
}
