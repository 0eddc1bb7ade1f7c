// Preloaded (LD_PRELOAD) alike into the launcher and into the bare Qt window
// it is compared with, so that both are measured by the same code and neither
// carries a benchmark mode of its own. At the first complete frame (the loop's
// next turn after the first paint, when the whole window has been painted and
// flushed in that pass) it prints one line and holds the frame until standard
// input ends, so that another process can read this one's memory; then it ends
// the event loop, and the program ends as it would when closed.
//
//   first-frame rss_kib=PEAK monotonic_ns=CLOCK
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

void report()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame rss_kib=%ld monotonic_ns=%lld\n", usage.ru_maxrss,
                now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
}

class Probe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, report);
        }
        return false;
    }
};

void install()
{
    QCoreApplication::instance()->installEventFilter(new Probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
