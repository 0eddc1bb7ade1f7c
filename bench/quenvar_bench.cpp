// The benchmark program for the launcher's start-up and picture path.
//
//   quenvar_bench redecode      the real start-up; after the first frame,
//                               resizes and repaints and counts decodes
//   quenvar_bench click CONTROL the real start-up in the current folder;
//                               clicks the picture CONTROL at the first frame
//   quenvar_bench open-request [RUNS [script|windows|windows-trusted]]
//                               times ShellExecuteA for an executable
//   quenvar_bench pictures [RUNS]
//                               the picture path of each cell against Qt's
//                               reader, with PSNR against a reference
//
// Whole-process start-up is timed from outside, on the launcher itself
// (bench/run, bench/outside.py); the lines printed here are for bench/run.

#include "platform/application.h"
#include "platform/jpeg.h"
#include "platform/shell/shell.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long long monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Calls `done` once, after the paint in which every watched widget has been
// painted at least once, so that the frame has been flushed.
class FrameWatch : public QObject {
public:
    FrameWatch(const std::vector<QWidget*>& widgets, std::function<void()> done)
        : waiting_(widgets.begin(), widgets.end()), done_(std::move(done))
    {
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && waiting_.erase(static_cast<QWidget*>(watched)) && waiting_.empty())
            QTimer::singleShot(0, this, done_);
        return false;
    }

private:
    std::set<QWidget*> waiting_;
    std::function<void()> done_;
};

std::vector<TImage*> mainPictures()
{
    std::vector<TImage*> images;
    for (TImage* image : Form2->findChildren<TImage*>())
        images.push_back(image);
    return images;
}

// The main window's definition, for how many pictures it has.
QJsonObject mainDefinition()
{
    QFile file(QStringLiteral(":/windows/Unit2.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

size_t definedPictures()
{
    const QJsonArray components = mainDefinition()["Components"].toArray();
    return size_t(std::count_if(components.begin(), components.end(),
                                [](const QJsonValue& c) { return c["Kind"].toString() == QLatin1String("TImage"); }));
}

int totalDecodes()
{
    int n = 0;
    for (TImage* image : mainPictures())
        n += image->Picture.decodeCount();
    return n;
}

// The program's own start-up, as app/main.cpp does it, with `atFirstFrame`
// run once all pictures of the main window have been painted.
int realStart(int argc, char* argv[], const std::function<void()>& atFirstFrame)
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Form2);
        Application->CreateForm(Form1);
        Application->CreateForm(Form3);
        Application->CreateForm(Form4);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message));
        return 1;
    }
    std::vector<QWidget*> widgets;
    for (TImage* image : mainPictures())
        widgets.push_back(image->widget());
    if (widgets.size() != definedPictures()) {
        std::fprintf(stderr, "the main window has %zu pictures, its definition %zu\n", widgets.size(), definedPictures());
        return 1;
    }
    FrameWatch watch(widgets, atFirstFrame);
    Application->Run();
    return 0;
}

// ---------------------------------------------------------------------------
// The picture path

struct Cell {
    QString file;
    QSize size;
    QByteArray data;
};

std::vector<Cell> mainCells()
{
    QFile definition(QStringLiteral(":/windows/Unit2.json"));
    definition.open(QIODevice::ReadOnly);
    std::vector<Cell> cells;
    for (const QJsonValue& v : QJsonDocument::fromJson(definition.readAll())["Components"].toArray()) {
        const QJsonObject c = v.toObject();
        if (c["Kind"].toString() != QLatin1String("TImage") || !c["Stretch"].toBool())
            continue;
        Cell cell;
        cell.file = c["Picture"]["File"].toString();
        cell.size = QSize(c["Width"].toInt(), c["Height"].toInt());
        QFile picture(QStringLiteral(":/assets/") + cell.file);
        picture.open(QIODevice::ReadOnly);
        cell.data = picture.readAll();
        cells.push_back(cell);
    }
    return cells;
}

// Our decoder, under a name the build prepared no pixels for: the path a
// size other than the designed one takes (another device pixel ratio).
QImage ourPath(const Cell& cell)
{
    TJPEGImage picture;
    picture.loadFromData(cell.data, QStringLiteral("decoded-") + cell.file);
    return picture.scaled(cell.size);
}

// Qt's reader asked for the cell's size, then a smooth scale if it gave
// another; quality 49 lets it shrink while decoding.
QImage qtPath(const Cell& cell, int quality)
{
    QByteArray data = cell.data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(cell.size);
    if (quality >= 0)
        reader.setQuality(quality);
    QImage image = reader.read();
    if (image.size() != cell.size)
        image = image.scaled(cell.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The reference: the full decode averaged over each target pixel's exact
// footprint (a box filter with fractional coverage), in double precision.
QImage reference(const Cell& cell)
{
    const QImage full = QImage::fromData(cell.data, "jpeg").convertToFormat(QImage::Format_RGB32);
    const int sw = full.width(), sh = full.height();
    const int dw = cell.size.width(), dh = cell.size.height();
    auto weights = [](int src, int dst) {
        // For each target index, the source indices and their coverage.
        std::vector<std::vector<std::pair<int, double>>> w(dst);
        const double step = double(src) / dst;
        for (int d = 0; d < dst; ++d) {
            const double a = d * step, b = (d + 1) * step;
            for (int s = int(std::floor(a)); s < int(std::ceil(b)) && s < src; ++s) {
                const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
                if (cover > 0)
                    w[d].push_back({s, cover / step});
            }
        }
        return w;
    };
    const auto wx = weights(sw, dw), wy = weights(sh, dh);
    std::vector<double> rows(size_t(sh) * dw * 3);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        for (int x = 0; x < dw; ++x) {
            double r = 0, g = 0, b = 0;
            for (auto [s, f] : wx[x]) {
                r += qRed(line[s]) * f;
                g += qGreen(line[s]) * f;
                b += qBlue(line[s]) * f;
            }
            double* out = &rows[(size_t(y) * dw + x) * 3];
            out[0] = r, out[1] = g, out[2] = b;
        }
    }
    QImage ref(cell.size, QImage::Format_RGB32);
    for (int y = 0; y < dh; ++y) {
        auto* line = reinterpret_cast<QRgb*>(ref.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            double c[3] = {0, 0, 0};
            for (auto [s, f] : wy[y])
                for (int k = 0; k < 3; ++k)
                    c[k] += rows[(size_t(s) * dw + x) * 3 + k] * f;
            auto q = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
            line[x] = qRgb(q(c[0]), q(c[1]), q(c[2]));
        }
    }
    return ref;
}

double psnr(const QImage& a, const QImage& ref)
{
    if (a.size() != ref.size())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < ref.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        for (int i = 0; i < ref.width(); ++i) {
            const int d[3] = {qRed(p[i]) - qRed(q[i]), qGreen(p[i]) - qGreen(q[i]), qBlue(p[i]) - qBlue(q[i])};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    const double mse = sum / (3.0 * ref.width() * ref.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One line per cell: medians of interleaved runs in microseconds, and PSNR in
// dB against the reference.
int pictures(int argc, char* argv[], int runs)
{
    QApplication app(argc, argv);
    const std::vector<Cell> cells = mainCells();
    for (const Cell& cell : cells) {
        std::vector<double> ours, qt, qtFast;
        QImage ourImage, qtImage, qtFastImage;
        for (int i = 0; i < runs + 3; ++i) {
            auto t = Clock::now();
            ourImage = ourPath(cell);
            const double a = msSince(t) * 1000;
            t = Clock::now();
            qtImage = qtPath(cell, -1);
            const double b = msSince(t) * 1000;
            t = Clock::now();
            qtFastImage = qtPath(cell, 49);
            const double c = msSince(t) * 1000;
            if (i >= 3) {
                ours.push_back(a);
                qt.push_back(b);
                qtFast.push_back(c);
            }
        }
        const QImage ref = reference(cell);
        std::printf("picture file=%s cell=%dx%d source=%dx%d ours_us=%.0f qt_us=%.0f qt49_us=%.0f "
                    "psnr_ours=%.2f psnr_qt=%.2f psnr_qt49=%.2f\n",
                    qPrintable(cell.file), cell.size.width(), cell.size.height(),
                    QImageReader(QStringLiteral(":/assets/") + cell.file).size().width(),
                    QImageReader(QStringLiteral(":/assets/") + cell.file).size().height(), median(ours),
                    median(qt), median(qtFast), psnr(ourImage, ref), psnr(qtImage, ref), psnr(qtFastImage, ref));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Launching

// What is opened: "script" an executable #! script; "windows" a 32-bit
// Windows program handed to a `wine` on PATH shaped as Debian's (so that the
// check of Wine's halves stats its files); "windows-trusted" the same with a
// `wine` the check trusts without a look. Both fake Wines end at once.
int openRequest(int argc, char* argv[], int runs, const QByteArray& kind)
{
    TApplication application(argc, argv);
    Application->Initialize();
    QTemporaryDir dir;
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString program = dir.filePath(QStringLiteral("tool.exe"));
    if (kind == "script") {
        // It outlives the request by far: the launcher must not wait for it.
        write(program, "#!/bin/sh\nexec sleep 2 </dev/null >/dev/null 2>&1\n");
    } else {
        QByteArray pe(0x200, '\0');
        pe.replace(0, 2, "MZ");
        pe[0x3c] = char(0x80);
        pe.replace(0x80, 6, QByteArray("PE\0\0\x4c\x01", 6));
        write(program, pe);
        const QByteArray wine = kind == "windows" ? "#!/bin/sh\n# as Debian's: wine32=/usr/lib/wine/wine\nexit 0\n"
                                                  : "#!/bin/sh\nexit 0\n";
        write(dir.filePath(QStringLiteral("wine")), wine);
        qputenv("PATH", QFile::encodeName(dir.path()));
    }
    const QByteArray path = QFile::encodeName(program);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        const HINSTANCE result = ShellExecuteA(nullptr, "open", path.constData(), nullptr, nullptr, SW_SHOWNORMAL);
        times.push_back(msSince(t));
        if (result <= 32) {
            std::fprintf(stderr, "the request failed with %ld\n", long(result));
            return 1;
        }
    }
    // The last program started reads its script after the request returned.
    QThread::msleep(100);
    std::printf("open-request kind=%s runs=%d median_ms=%.3f max_ms=%.3f\n", kind.constData(), runs, median(times),
                *std::max_element(times.begin(), times.end()));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    int qtArgc = 1;
    if (mode == "redecode") {
        return realStart(qtArgc, argv, [] {
            const int before = totalDecodes();
            QWidget* window = Form2->Handle();
            const QSize size = window->size();
            window->resize(size.width() - 150, size.height() - 140);
            window->resize(size);
            for (TImage* image : mainPictures())
                image->widget()->repaint();
            QTest::qWait(20);
            std::printf("redecode before=%d after=%d\n", before, totalDecodes());
            std::fflush(stdout);
            std::_Exit(0);
        });
    }
    if (mode == "click" && argc == 3) {
        const QString control = QString::fromLocal8Bit(argv[2]);
        return realStart(qtArgc, argv, [control] {
            auto* picture = qobject_cast<TImage*>(Form2->findComponent(control));
            if (!picture) {
                std::fprintf(stderr, "the main window has no picture %s\n", qPrintable(control));
                std::_Exit(2);
            }
            QWidget* widget = picture->widget();
            std::printf("click ns=%lld\n", monotonicNs());
            std::fflush(stdout);
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        });
    }
    if (mode == "open-request")
        return openRequest(qtArgc, argv, runs, argc > 3 ? QByteArray(argv[3]) : QByteArray("script"));
    if (mode == "pictures")
        return pictures(qtArgc, argv, runs);
    std::fprintf(stderr, "usage: %s redecode|click CONTROL|open-request [RUNS [KIND]]|pictures [RUNS]\n", argv[0]);
    return 2;
}
