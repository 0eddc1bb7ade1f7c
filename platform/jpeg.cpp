#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's own error handler calls exit(); ours jumps back and keeps what
// went wrong: the message's code and values, and the library's own words.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code;
    decltype(jpeg_error_mgr::msg_parm) parm;
    int warnings;
    bool outOfMemory;
};

void keepMessage(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    err->code = cinfo->err->msg_code;
    std::memcpy(&err->parm, &cinfo->err->msg_parm, sizeof err->parm);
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

// libjpeg's message in Chinese, with its values, for what a damaged or
// foreign file can cause; empty for the library's own faults and for what
// only an encoder meets, where its words stand.
String detailInChinese(const ErrorManager& err)
{
    const int* i = err.parm.i;
    auto hex = [](int v) { return QStringLiteral("0x%1").arg(unsigned(v) & 0xFF, 2, 16, QLatin1Char('0')); };
    auto n = [](int v) { return QString::number(v); };
    auto u = [](int v) { return QString::number(unsigned(v)); };
    switch (err.code) {
    case JWRN_JPEG_EOF: return QStringLiteral("文件在图像数据结束之前就结束了");
    case JWRN_HIT_MARKER: return QStringLiteral("图像数据已损坏：数据段提前结束");
    case JWRN_HUFF_BAD_CODE: return QStringLiteral("图像数据已损坏：霍夫曼编码错误");
    case JWRN_EXTRANEOUS_DATA: return QStringLiteral("图像数据已损坏：标记 %1 之前有 %2 个多余的字节").arg(hex(i[1]), u(i[0]));
    case JWRN_MUST_RESYNC: return QStringLiteral("图像数据已损坏：应是 RST%1 标记，却是标记 %2").arg(n(i[1]), hex(i[0]));
    case JWRN_NOT_SEQUENTIAL: return QStringLiteral("顺序式 JPEG 的扫描参数无效");
    case JWRN_BOGUS_PROGRESSION: return QStringLiteral("渐进式扫描的次序不一致（分量 %1，系数 %2）").arg(n(i[0]), n(i[1]));
    case JWRN_JFIF_MAJOR: return QStringLiteral("未知的 JFIF 版本 %1.%2").arg(n(i[0]), QStringLiteral("%1").arg(i[1], 2, 10, QLatin1Char('0')));
    case JWRN_ADOBE_XFORM: return QStringLiteral("未知的 Adobe 颜色变换代码 %1").arg(n(i[0]));
    case JWRN_BOGUS_ICC: return QStringLiteral("ICC 颜色配置标记已损坏");
    case JERR_INPUT_EMPTY: return QStringLiteral("文件是空的");
    case JERR_INPUT_EOF: return QStringLiteral("文件提前结束");
    case JERR_NO_SOI: return QStringLiteral("不是 JPEG 文件：文件以 %1 %2 开头").arg(hex(i[0]), hex(i[1]));
    case JERR_SOI_DUPLICATE: return QStringLiteral("文件结构无效：有两个 SOI 标记");
    case JERR_SOF_DUPLICATE: return QStringLiteral("文件结构无效：有两个 SOF 标记");
    case JERR_SOS_NO_SOF: return QStringLiteral("文件结构无效：SOS 标记在 SOF 标记之前");
    case JERR_SOF_NO_SOS: return QStringLiteral("文件结构无效：缺少 SOS 标记");
    case JERR_SOF_UNSUPPORTED: return QStringLiteral("不支持的 JPEG 编码方式：SOF 类型 %1").arg(hex(i[0]));
    case JERR_UNKNOWN_MARKER: return QStringLiteral("不支持的标记类型 %1").arg(hex(i[0]));
    case JERR_NO_IMAGE: return QStringLiteral("JPEG 数据中没有图像");
    case JERR_EMPTY_IMAGE: return QStringLiteral("帧头中的图像高度为零（不支持由 DNL 标记给出高度）");
    case JERR_IMAGE_TOO_BIG: return QStringLiteral("图像超过了支持的最大尺寸 %1 像素").arg(u(i[0]));
    case JERR_WIDTH_OVERFLOW: return QStringLiteral("图像太宽，无法处理");
    case JERR_BAD_LENGTH: return QStringLiteral("标记的长度无效");
    case JERR_BAD_PRECISION: return QStringLiteral("不支持 %1 位的数据精度").arg(n(i[0]));
    case JERR_COMPONENT_COUNT: return QStringLiteral("颜色分量太多：%1 个，最多 %2 个").arg(n(i[0]), n(i[1]));
    case JERR_BAD_COMPONENT_ID: return QStringLiteral("SOS 标记中的分量编号 %1 无效").arg(n(i[0]));
    case JERR_BAD_SAMPLING: return QStringLiteral("采样因子无效");
    case JERR_BAD_MCU_SIZE: return QStringLiteral("采样因子太大，无法交错扫描");
    case JERR_BAD_HUFF_TABLE: return QStringLiteral("霍夫曼表的定义无效");
    case JERR_DHT_INDEX: return QStringLiteral("霍夫曼表的编号 %1 无效").arg(n(i[0]));
    case JERR_DQT_INDEX: return QStringLiteral("量化表的编号 %1 无效").arg(n(i[0]));
    case JERR_NO_HUFF_TABLE: return QStringLiteral("霍夫曼表 %1 没有定义").arg(hex(i[0]));
    case JERR_NO_QUANT_TABLE: return QStringLiteral("量化表 %1 没有定义").arg(hex(i[0]));
    case JERR_HUFF_CLEN_OVERFLOW: return QStringLiteral("霍夫曼编码长度表溢出");
    case JERR_HUFF_MISSING_CODE: return QStringLiteral("霍夫曼编码表缺少条目");
    case JERR_BAD_J_COLORSPACE: return QStringLiteral("JPEG 颜色空间无效");
    case JERR_CONVERSION_NOTIMPL: return QStringLiteral("不支持所需的颜色转换");
    case JERR_BAD_DCT_COEF: return QStringLiteral("DCT 系数超出范围");
    case JERR_BAD_PROGRESSION:
        return QStringLiteral("渐进式扫描的参数无效：Ss=%1 Se=%2 Ah=%3 Al=%4").arg(n(i[0]), n(i[1]), n(i[2]), n(i[3]));
    case JERR_EOI_EXPECTED: return QStringLiteral("只应有一次扫描，却有多次");
    case JERR_NOT_COMPILED: return QStringLiteral("所需的功能没有编译进解码器");
    case JERR_OUT_OF_MEMORY: return QStringLiteral("内存不足");
    default: return {};
    }
}

// What went wrong in Chinese; what libjpeg said, if anything, follows on a
// line of its own, in Chinese unless we have no text for it, and its own
// words go to the log for whoever looks into it.
String describe(const String& name, const char* what, const ErrorManager* err = nullptr)
{
    String text = QStringLiteral("图片 %1 %2。").arg(name, QString::fromUtf8(what));
    if (!err || !err->message[0])
        return text;
    const String libraryWords = QString::fromLocal8Bit(err->message);
    const String detail = detailInChinese(*err);
    text += QStringLiteral("\n详细信息：%1").arg(detail.isEmpty() ? libraryWords : detail);
    qWarning("%s: libjpeg: %s", qPrintable(name), qPrintable(libraryWords));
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
        err.message[0] = 0;
        err.code = 0;
        std::memset(&err.parm, 0, sizeof err.parm);
        err.warnings = 0;
        err.outOfMemory = false;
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
        throw EInvalidGraphic(describe(name, "的文件头无法读取：它不是完好的 JPEG 文件", &d.err));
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
    if (!readPixels(&d, data_, size)) {
        if (d.err.outOfMemory)
            throw EInvalidGraphic(QStringLiteral("图片 %1 太大：没有足够的内存存放它的 %2×%3 个像素。")
                                      .arg(name_)
                                      .arg(d.cinfo.output_width)
                                      .arg(d.cinfo.output_height));
        throw EInvalidGraphic(describe(name_, "的图像数据已损坏或不完整，无法显示", &d.err));
    }
    cache_ = std::move(d.image);
    if (cache_.size() != size)
        cache_ = cache_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cache_;
}
