// Preloaded (LD_PRELOAD) alike into the launcher and into the bare Qt window
// it is compared with, so that both are measured by the same code and neither
// carries a benchmark mode of its own. At the first complete frame (the loop's
// next turn after the first paint, when the whole window has been painted and
// flushed in that pass) it prints two lines and holds the frame until standard
// input gives a byte or ends, so that another process can read this one's
// memory at that moment:
//
//   first-frame rss_kib=PEAK monotonic_ns=CLOCK
//   phases loaded_ns=CLOCK qt_ns=CLOCK catalogues_ns=CLOCK shown_ns=CLOCK paint_ns=CLOCK
//
// `loaded` is the probe's own constructor (the libraries loaded and linked),
// `qt` the toolkit's start (the application object made, its screen known),
// `catalogues` the last translator installed, `shown` the first window
// shown (every window built), `paint` the first paint event. A moment a
// program does not have is the one before it.
//
// On a byte the loop goes on, as a user's start would, until the input ends;
// then it prints `settled icon_ns=CLOCK` (0 when no window icon was set) and
// ends the event loop, and the program ends as it would when closed. On end
// of input at the frame it ends at once.
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

long long now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct {
    long long loaded = 0, qt = 0, catalogues = 0, shown = 0, paint = 0, icon = 0;
} moments;

__attribute__((constructor)) void loaded()
{
    moments.loaded = now();
}

void settle()
{
    std::printf("settled icon_ns=%lld\n", moments.icon);
    std::fflush(stdout);
    QCoreApplication::quit();
}

void report()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long long frame = now();
    auto orBefore = [](long long moment, long long before) { return moment ? moment : before; };
    const long long catalogues = orBefore(moments.catalogues, moments.qt);
    const long long shown = orBefore(moments.shown, catalogues);
    std::printf("first-frame rss_kib=%ld monotonic_ns=%lld\n", usage.ru_maxrss, frame);
    std::printf("phases loaded_ns=%lld qt_ns=%lld catalogues_ns=%lld shown_ns=%lld paint_ns=%lld\n",
                moments.loaded, moments.qt, catalogues, shown, orBefore(moments.paint, shown));
    std::fflush(stdout);
    char byte;
    if (read(0, &byte, 1) != 1) {
        QCoreApplication::quit();
        return;
    }
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(input, &QSocketNotifier::activated, [input] {
        char buffer[64];
        if (read(0, buffer, sizeof buffer) <= 0) {
            input->setEnabled(false);
            settle();
        }
    });
}

class Probe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::LanguageChange:
            if (watched == QCoreApplication::instance() && !moments.paint)
                moments.catalogues = now();
            break;
        case QEvent::Show:
            if (!moments.shown && watched->isWidgetType())
                moments.shown = now();
            break;
        case QEvent::Paint:
            if (!moments.paint && watched->isWidgetType()) {
                moments.paint = now();
                QTimer::singleShot(0, report);
            }
            break;
        case QEvent::ApplicationWindowIconChange:
            if (!moments.icon)
                moments.icon = now();
            break;
        default:
            break;
        }
        return false;
    }
};

void install()
{
    moments.qt = now();
    QCoreApplication::instance()->installEventFilter(new Probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
