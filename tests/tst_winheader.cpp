/*
 * Checks how readWindowsHeader sorts a program into 16-bit, 32-bit, 64-bit, other machine, DOS or
 * bad. One test feeds byte images built in memory through a read callback, with no file involved;
 * another goes through a file descriptor, on a file written from given bytes or compiled on the
 * spot. For both, a _data slot fills the rows that the slot of the same name fetches, so column
 * names and types must agree.
 */
#include "platform/shell/winheader.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(WindowsProgramKind)

namespace {

// `size` bytes that begin with "MZ", with e_lfanew set when they reach it,
// and `tail` (when given) at `tailAt`, the file growing to hold it.
QByteArray dosHeader(uint32_t lfanew, qsizetype size = 0x40, const QByteArray& tail = {}, qsizetype tailAt = 0x40)
{
    // With no tail, tailAt is ignored and the length is exactly size, so the rows below 0x40 bytes
    // stay short. Six tail bytes at 0x40 give 0x46 bytes.
    QByteArray bytes(tail.isEmpty() ? size : std::max(size, tailAt + tail.size()), '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // e_lfanew takes the bytes 0x3c to 0x3f, lowest first, and is left out unless all four exist:
    // 0x80000040 becomes 40 00 00 80.
    if (bytes.size() >= 0x40)
        for (int i = 0; i < 4; ++i)
            bytes[0x3c + i] = char(lfanew >> (8 * i));
    bytes.replace(tailAt, tail.size(), tail);
    return bytes;
}

QByteArray pe(uint16_t machine)
{
    // The explicit length keeps the two NULs, which a plain literal would lose. The machine
    // follows low byte first: 0x8664 is stored as 64 86.
    return dosHeader(0x40, 0x40, QByteArray("PE\0\0", 4) + char(machine & 0xff) + char(machine >> 8));
}

} // namespace

class TestWinHeader : public QObject {
    Q_OBJECT
private slots:
    void classifies_data();
    void classifies();
    void realFiles_data();
    void realFiles();
    void readErrorIsBad();
};

void TestWinHeader::classifies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WindowsProgramKind>("kind");
    QTest::addColumn<int>("machine");

    using K = WindowsProgramKind;
    QTest::newRow("i386") << pe(0x014c) << K::Win32 << 0x014c;
    QTest::newRow("amd64") << pe(0x8664) << K::Win64 << 0x8664;
    QTest::newRow("arm64") << pe(0xaa64) << K::OtherMachine << 0xaa64;
    QTest::newRow("ARM") << pe(0x01c0) << K::OtherMachine << 0x01c0;
    QTest::newRow("ARM Thumb-2") << pe(0x01c4) << K::OtherMachine << 0x01c4;
    QTest::newRow("IA-64") << pe(0x0200) << K::OtherMachine << 0x0200;
    QTest::newRow("unknown machine") << pe(0x1234) << K::OtherMachine << 0x1234;
    QTest::newRow("NE") << dosHeader(0x80, 0x100, "NE\x05\x3c", 0x80) << K::Win16 << 0;
    QTest::newRow("NE exactly at the end") << dosHeader(0x40, 0x40, "NE") << K::Win16 << 0;

    QTest::newRow("no signature") << dosHeader(0x40, 0x80) << K::Dos << 0;
    QTest::newRow("e_lfanew 0") << dosHeader(0, 0x80) << K::Dos << 0;
    QTest::newRow("e_lfanew past the end") << dosHeader(0x80, 0x80) << K::Dos << 0;
    // A valid i386 header does lie at 0x40, so a reader that dropped the top bit of the offset
    // would answer Win32.
    QTest::newRow("e_lfanew negative") << dosHeader(0x80000040, 0x80, QByteArray("PE\0\0\x4c\x01", 6)) << K::Dos << 0;
    QTest::newRow("e_lfanew 0x7fffffff") << dosHeader(0x7fffffff) << K::Dos << 0;
    QTest::newRow("e_lfanew 0xffffffff") << dosHeader(0xffffffff) << K::Dos << 0;
    // A cut signature still counts as Dos, while a whole one without both machine bytes, as in two
    // rows below, counts as Bad.
    QTest::newRow("PE\\0 at the end") << dosHeader(0x40, 0x40, QByteArray("PE\0", 3)) << K::Dos << 0;

    QTest::newRow("empty") << QByteArray() << K::Bad << 0;
    QTest::newRow("MZ alone") << dosHeader(0, 2) << K::Bad << 0;
    QTest::newRow("DOS header one byte short") << dosHeader(0, 0x3f) << K::Bad << 0;
    QTest::newRow("PE, no machine") << dosHeader(0x40, 0x40, QByteArray("PE\0\0", 4)) << K::Bad << 0;
    QTest::newRow("PE, half a machine") << dosHeader(0x40, 0x40, QByteArray("PE\0\0\x4c", 5)) << K::Bad << 0;
    QByteArray notMz = pe(0x014c);
    notMz[0] = 'Z';
    notMz[1] = 'M';
    QTest::newRow("not MZ") << notMz << K::Bad << 0;
}

void TestWinHeader::classifies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(WindowsProgramKind, kind);
    QFETCH(int, machine);

    size_t largestRead = 0;
    const WindowsHeader header = readWindowsHeader([&](uint64_t offset, void* buffer, size_t size) -> ssize_t {
        largestRead = std::max(largestRead, size);
        // Answers as pread does: 0 at or past the end, a short count when the request crosses it.
        // Testing this first keeps the subtraction below from going negative.
        if (offset >= uint64_t(bytes.size()))
            return 0;
        const size_t count = std::min(size, size_t(bytes.size() - qsizetype(offset)));
        std::memcpy(buffer, bytes.constData() + offset, count);
        return ssize_t(count);
    });
    QCOMPARE(header.kind, kind);
    QCOMPARE(int(header.machine), machine);
    // A hostile header must not make it read (or allocate) by a size the file gives.
    QVERIFY(largestRead <= 0x40);
}

void TestWinHeader::realFiles_data()
{
    QTest::addColumn<QString>("compiler");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WindowsProgramKind>("kind");

    QTest::newRow("e_lfanew past the first 256 bytes")
        << QString() << dosHeader(0x400, 0x400, QByteArray("PE\0\0\x4c\x01", 6), 0x400) << WindowsProgramKind::Win32;
    QTest::newRow("32-bit MinGW program") << "i686-w64-mingw32-gcc" << QByteArray() << WindowsProgramKind::Win32;
    QTest::newRow("64-bit MinGW program") << "x86_64-w64-mingw32-gcc" << QByteArray() << WindowsProgramKind::Win64;
}

void TestWinHeader::realFiles()
{
    QFETCH(QString, compiler);
    QFETCH(QByteArray, bytes);
    QFETCH(WindowsProgramKind, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("program.exe");
    if (compiler.isEmpty()) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    } else {
        const QString found = QStandardPaths::findExecutable(compiler);
        if (found.isEmpty()) {
            // A missing compiler skips the row, except where CI is "true", which makes it a
            // failure.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(qPrintable(compiler + " is needed under CI"));
            QSKIP(qPrintable(compiler + " is not installed"));
        }
        const QString source = dir.filePath("program.c");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("int main(void) { return 0; }\n");
        // Buffered text must reach the file before the compiler reads it; in the other branch the
        // QFile destructor sees to that.
        file.close();
        QProcess cc;
        cc.setProcessChannelMode(QProcess::ForwardedChannels);
        cc.start(found, {"-o", program, source});
        QVERIFY(cc.waitForFinished(-1));
        QCOMPARE(cc.exitCode(), 0);
    }

    const int fd = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const WindowsHeader header = readWindowsHeader(fd);
    ::close(fd);
    // Compared after the close, because a failing QCOMPARE returns at once and would leave the
    // descriptor open.
    QCOMPARE(header.kind, kind);
}

void TestWinHeader::readErrorIsBad()
{
    // Descriptor -1 makes the read itself fail, which must give Bad and not Dos.
    QCOMPARE(readWindowsHeader(-1).kind, WindowsProgramKind::Bad);
}

QTEST_GUILESS_MAIN(TestWinHeader)
#include "tst_winheader.moc"
