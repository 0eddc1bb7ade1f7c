#include "platform/jpeg.h"

#include "platform/picturecache.h"
#include "platform/processors.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <QThread>
#include <QThreadPool>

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

// Two workers at most: they finish well before the first paint, and the
// thread that builds the windows keeps a core of its own.
QThreadPool& workers()
{
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 2)), true);
    (void)sized;
    return pool;
}

} // namespace

TJPEGImage::Decoded TJPEGImage::decode(const QByteArray& data, QSize size)
{
    Decoded out;
    Decoder d;
    if (!readPixels(&d, data, size)) {
        out.cause = d.err.message;
        return out;
    }
    out.image = std::move(d.image);
    if (out.image.size() != size)
        out.image = out.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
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

    pending_ = {};
    data_ = data;
    name_ = name;
    width_ = int(d.cinfo.image_width);
    height_ = int(d.cinfo.image_height);
    cache_ = QImage();
}

void TJPEGImage::prepare(QSize size)
{
    if (data_.isEmpty() || size.isEmpty() || (!cache_.isNull() && cache_.size() == size)
        || (pending_.valid() && pendingSize_ == size))
        return;
    if (QImage kept = pictureCache::find(data_, size); !kept.isNull()) {
        pending_ = {};
        cache_ = std::move(kept);
        return;
    }
    // The decode runs away from the thread that asked for it, the one that
    // builds the windows. With no other processor a worker could only take
    // turns with that thread: the first paint decodes instead.
    cpu_set_t elsewhere;
    if (!otherProcessors(&elsewhere))
        return;
    auto task = std::make_shared<std::packaged_task<Decoded()>>([data = data_, size] { return decode(data, size); });
    pending_ = task->get_future();
    workers().start([task, elsewhere] {
        sched_setaffinity(0, sizeof elsewhere, &elsewhere);
        (*task)();
    });
    ++decodes_;
    pendingSize_ = size;
}

const QImage& TJPEGImage::scaled(QSize size)
{
    if (!cache_.isNull() && cache_.size() == size)
        return cache_;
    Decoded decoded;
    if (pending_.valid() && pendingSize_ == size) {
        decoded = pending_.get();
    } else if (QImage kept = pictureCache::find(data_, size); !kept.isNull()) {
        pending_ = {};
        cache_ = std::move(kept);
        return cache_;
    } else {
        pending_ = {};
        ++decodes_;
        decoded = decode(data_, size);
    }
    if (decoded.image.isNull())
        throw EInvalidGraphic(describe(name_, "的图像数据已损坏或不完整，无法显示", decoded.cause.c_str()));
    cache_ = std::move(decoded.image);
    pictureCache::keep(data_, size, cache_);
    return cache_;
}
