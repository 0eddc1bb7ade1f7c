#include "platform/picturecache.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bumped whenever what an entry holds or how the pixels are made changes.
constexpr int kFormatVersion = 1;
constexpr char kMagic[8] = {'Q', 'V', 'N', 'R', 'P', 'I', 'X', '1'};

struct Header {
    char magic[8];
    quint32 width;
    quint32 height;
    quint32 bytesPerLine;
    quint32 format;
    quint64 sourceSize;
    quint32 sourceCrc;
    quint32 reserved;
    char padding[24];
};
static_assert(sizeof(Header) == 64, "the pixels start 64 bytes into an entry");

struct Pending {
    QByteArray path;
    Header header;
    QImage image;
};

struct State {
    std::mutex mutex;
    std::condition_variable idle;
    QByteArray base;    // the cache's folder, in the file system's encoding
    QByteArray tagName; // pictures-TAG, the folder in it of this program's kind of entry
    std::vector<Pending> pending;
    bool scheduled = false;
    int writing = 0;
};

// Never destroyed: a writer may still be at work while the program ends.
State& state()
{
    static State* s = new State;
    return *s;
}

bool acceptedFormat(quint32 format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

quint32 crcOf(const QByteArray& data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(data.constData());
    for (qsizetype left = data.size(); left > 0;) {
        const uInt n = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return quint32(crc);
}

// The entry for `jpeg` at `size`, and the header it must carry; an empty
// path when the cache is off or the size cannot be kept.
QByteArray entryPath(const QByteArray& jpeg, QSize size, Header* header)
{
    QByteArray entries;
    {
        std::lock_guard lock(state().mutex);
        if (!state().tagName.isEmpty())
            entries = state().base + '/' + state().tagName;
    }
    if (entries.isEmpty() || size.isEmpty() || jpeg.isEmpty())
        return {};
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, kMagic, sizeof kMagic);
    header->width = quint32(size.width());
    header->height = quint32(size.height());
    header->sourceSize = quint64(jpeg.size());
    header->sourceCrc = crcOf(jpeg);
    char name[96];
    std::snprintf(name, sizeof name, "/%08x-%llx-%dx%d", unsigned(header->sourceCrc),
                  static_cast<unsigned long long>(header->sourceSize), size.width(), size.height());
    return entries + name;
}

// Like `mkdir -p`, each new folder for the user alone, as the desktop's
// base-folder rules ask of a cache.
bool makeFolders(const QByteArray& path)
{
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Written beside the entry and renamed over it once on disk: a start never
// finds a half-written entry, and a program that ends meanwhile leaves only
// the temporary file, which a later writer clears.
void writeEntry(const Pending& p)
{
    if (!makeFolders(p.path.left(p.path.lastIndexOf('/'))))
        return;
    static std::atomic<int> serial = 0;
    const QByteArray temporary = p.path + ".tmp." + QByteArray::number(getpid()) + '.' + QByteArray::number(++serial);
    const int fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    Header header = p.header;
    header.bytesPerLine = quint32(p.image.bytesPerLine());
    header.format = quint32(p.image.format());
    const bool written = writeAll(fd, reinterpret_cast<const char*>(&header), sizeof header)
        && writeAll(fd, reinterpret_cast<const char*>(p.image.constBits()), size_t(p.image.sizeInBytes()))
        && fdatasync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.constData(), p.path.constData()) != 0)
        unlink(temporary.constData());
}

void removeFolder(const QByteArray& path)
{
    if (DIR* dir = opendir(path.constData())) {
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((path + '/' + e->d_name).constData());
        }
        closedir(dir);
    }
    rmdir(path.constData());
}

// Entries of other versions are never read again, and a writer that was cut
// off leaves its temporary file: both go.
void prune(const QByteArray& base, const QByteArray& tagName)
{
    if (DIR* dir = opendir(base.constData())) {
        while (const dirent* e = readdir(dir)) {
            if (std::strncmp(e->d_name, "pictures-", 9) == 0 && tagName != e->d_name)
                removeFolder(base + '/' + e->d_name);
        }
        closedir(dir);
    }
    const QByteArray entries = base + '/' + tagName;
    if (DIR* dir = opendir(entries.constData())) {
        const time_t stale = time(nullptr) - 600;
        while (const dirent* e = readdir(dir)) {
            struct stat st;
            const QByteArray path = entries + '/' + e->d_name;
            if (std::strstr(e->d_name, ".tmp.") && stat(path.constData(), &st) == 0 && st.st_mtime < stale)
                unlink(path.constData());
        }
        closedir(dir);
    }
}

} // namespace

namespace pictureCache {

void writePending()
{
    std::vector<Pending> batch;
    QByteArray base, tagName;
    {
        std::lock_guard lock(state().mutex);
        state().scheduled = false;
        batch.swap(state().pending);
        if (batch.empty())
            return;
        base = state().base;
        tagName = state().tagName;
        ++state().writing;
    }
    const auto done = [] {
        std::lock_guard lock(state().mutex);
        --state().writing;
        state().idle.notify_all();
    };
    // Detached: the program may end before the disk is done, and nothing it
    // does waits for the cache. Without a thread to spare, nothing is kept.
    try {
        std::thread([batch = std::move(batch), base, tagName, done] {
            // Only when no other thread of the program wants a processor.
            sched_param idle {};
            sched_setscheduler(0, SCHED_IDLE, &idle);
            for (const Pending& p : batch)
                writeEntry(p);
            prune(base, tagName);
            done();
        }).detach();
    } catch (const std::system_error&) {
        done();
    }
}

void setFolder(const QString& folder)
{
    std::lock_guard lock(state().mutex);
    state().base = QFile::encodeName(folder);
    if (folder.isEmpty()) {
        state().tagName.clear();
        return;
    }
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    const long decoder = LIBJPEG_TURBO_VERSION_NUMBER;
#else
    const long decoder = JPEG_LIB_VERSION;
#endif
    state().tagName = QByteArray("pictures-") + QByteArray::number(kFormatVersion) + "-qt" + qVersion() + "-jpeg"
        + QByteArray::number(qlonglong(decoder));
}

QString folder()
{
    std::lock_guard lock(state().mutex);
    return QFile::decodeName(state().base);
}

QString userFolder()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return caches.isEmpty() ? QString() : caches + QStringLiteral("/quenvar");
}

QImage find(const QByteArray& jpeg, QSize size)
{
    Header expected;
    const QByteArray path = entryPath(jpeg, size, &expected);
    if (path.isEmpty())
        return {};
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    Header header;
    struct stat st;
    QImage image;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, &header, sizeof header, 0) == sizeof header
        && std::memcmp(header.magic, expected.magic, sizeof header.magic) == 0 && header.width == expected.width
        && header.height == expected.height && header.sourceSize == expected.sourceSize
        && header.sourceCrc == expected.sourceCrc && acceptedFormat(header.format)) {
        image = QImage(size, QImage::Format(header.format));
        // Read, not mapped: a file cut short under a mapping would end the
        // program at the next paint.
        const qsizetype length = image.sizeInBytes();
        if (image.isNull() || quint32(image.bytesPerLine()) != header.bytesPerLine
            || st.st_size != off_t(sizeof header + length)
            || pread(fd, image.bits(), size_t(length), sizeof header) != ssize_t(length))
            image = QImage();
    }
    close(fd);
    return image;
}

void keep(const QByteArray& jpeg, QSize size, const QImage& image)
{
    if (image.size() != size || !acceptedFormat(quint32(image.format())))
        return;
    Pending p;
    p.path = entryPath(jpeg, size, &p.header);
    if (p.path.isEmpty())
        return;
    p.image = image;
    bool schedule;
    {
        std::lock_guard lock(state().mutex);
        state().pending.push_back(std::move(p));
        schedule = !std::exchange(state().scheduled, true);
    }
    if (!schedule)
        return;
    // One writer for the pictures of one frame, started once it is drawn.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &writePending, Qt::QueuedConnection);
    else
        writePending();
}

void waitForWrites()
{
    writePending();
    std::unique_lock lock(state().mutex);
    state().idle.wait(lock, [] { return state().writing == 0; });
}

} // namespace pictureCache
