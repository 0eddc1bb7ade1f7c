#include "platform/programicon.h"

#include <QApplication>
#include <QHash>
#include <QTimer>
#include <QDirIterator>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Pictures decoded since the event loop last turned.
class RecentPictures : public std::enable_shared_from_this<RecentPictures> {
public:
    QPixmap picture(const QString& file)
    {
        if (const auto it = pictures_.find(file); it != pictures_.end())
            return *it;
        const QPixmap picture = QPixmap::fromImage(QImage(file, "PNG"));
        // The timer holds the pictures as long as it waits, even if the icon
        // goes first.
        if (pictures_.isEmpty() && QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(), [self = shared_from_this()] { self->pictures_.clear(); });
        pictures_.insert(file, picture);
        return picture;
    }

private:
    QHash<QString, QPixmap> pictures_;
};

class SizedPicturesEngine final : public QIconEngine {
public:
    explicit SizedPicturesEngine(const QString& folder)
    {
        // Without name filters: entryList's would build a regular expression,
        // which costs more at start-up than the rest of the icon together.
        QDirIterator files(folder, QDir::Files);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString name = files.fileName();
            bool ok = false;
            const int side = name.endsWith(QLatin1String(".png")) ? QStringView(name).chopped(4).toInt(&ok) : 0;
            if (ok && side > 0)
                pictures_.push_back({side, file});
        }
        std::sort(pictures_.begin(), pictures_.end(),
            [](const Picture& a, const Picture& b) { return a.side < b.side; });
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const Picture& picture : pictures_)
            sizes << QSize(picture.side, picture.side);
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const Picture* picture = pictureFor(size);
        if (!picture)
            return {};
        return QSize(picture->side, picture->side).scaled(size.boundedTo(QSize(picture->side, picture->side)),
            Qt::KeepAspectRatio);
    }

    // Never larger than asked for: the smallest picture that covers the
    // size, scaled down if it is larger, or the largest there is.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const Picture* picture = pictureFor(size);
        if (!picture || size.isEmpty())
            return {};
        // Kept only until the loop next turns (the X11 window asks for each
        // size twice as it is made), not for good: the window system has its
        // own copy, and all six sizes kept would be a megabyte.
        QPixmap result = recent_->picture(picture->file);
        if (!result.isNull() && (result.width() > size.width() || result.height() > size.height()))
            result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && !result.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            result = QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        return result;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSize shown = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(QPoint(), shown).translated(rect.center() - QRect(QPoint(), shown).center()),
            drawn);
    }

    QIconEngine* clone() const override { return new SizedPicturesEngine(*this); }
    bool isNull() override { return pictures_.empty(); }

private:
    struct Picture {
        int side;
        QString file;
    };

    const Picture* pictureFor(const QSize& size) const
    {
        if (pictures_.empty())
            return nullptr;
        const int wanted = std::max(size.width(), size.height());
        auto covering = std::find_if(pictures_.begin(), pictures_.end(),
            [wanted](const Picture& picture) { return picture.side >= wanted; });
        return covering != pictures_.end() ? &*covering : &pictures_.back();
    }

    std::vector<Picture> pictures_;
    std::shared_ptr<RecentPictures> recent_ = std::make_shared<RecentPictures>();
};
}

QIcon programIcon(const QString& folder)
{
    return QIcon(new SizedPicturesEngine(folder));
}
