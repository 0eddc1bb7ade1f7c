#include "platform/shell/winheader.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace {

constexpr size_t dosHeaderSize = 0x40;
constexpr size_t lfanewOffset = 0x3c;
// "PE\0\0" and the two bytes of the machine that follow it.
constexpr size_t signatureAndMachine = 6;

constexpr uint16_t machineI386 = 0x014c;
constexpr uint16_t machineAmd64 = 0x8664;

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Bytes read, never more than asked for even from a reader that claims so, or -1.
ssize_t readBounded(const ReadAt& readAt, uint64_t offset, unsigned char* buffer, size_t size)
{
    const ssize_t got = readAt(offset, buffer, size);
    return got < 0 || size_t(got) > size ? -1 : got;
}

} // namespace

WindowsHeader readWindowsHeader(const ReadAt& readAt)
{
    WindowsHeader header;
    unsigned char dos[dosHeaderSize];
    const ssize_t dosGot = readBounded(readAt, 0, dos, sizeof dos);
    if (dosGot < ssize_t(sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return header;

    // Signed, as the loaders read it: a "negative" offset points nowhere
    // rather than wrapping to somewhere near 4 GiB.
    const int32_t lfanew = int32_t(uint32_t(dos[lfanewOffset]) | uint32_t(dos[lfanewOffset + 1]) << 8
                                   | uint32_t(dos[lfanewOffset + 2]) << 16 | uint32_t(dos[lfanewOffset + 3]) << 24);
    header.kind = WindowsProgramKind::Dos;
    if (lfanew < 0)
        return header;

    unsigned char next[signatureAndMachine];
    const ssize_t got = readBounded(readAt, uint64_t(lfanew), next, sizeof next);
    if (got < 0) {
        header.kind = WindowsProgramKind::Bad;
        return header;
    }
    if (got >= 2 && next[0] == 'N' && next[1] == 'E') {
        header.kind = WindowsProgramKind::Win16;
        return header;
    }
    if (got < 4 || std::memcmp(next, "PE\0\0", 4) != 0)
        return header;
    if (got < ssize_t(signatureAndMachine)) {
        header.kind = WindowsProgramKind::Bad;
        return header;
    }
    header.machine = le16(next + 4);
    header.kind = header.machine == machineI386    ? WindowsProgramKind::Win32
                  : header.machine == machineAmd64 ? WindowsProgramKind::Win64
                                                   : WindowsProgramKind::OtherMachine;
    return header;
}

WindowsHeader readWindowsHeader(int fd)
{
    return readWindowsHeader([fd](uint64_t offset, void* buffer, size_t size) -> ssize_t {
        // An offset off_t cannot hold lies past any file's end.
        if (offset > uint64_t(INT64_MAX))
            return 0;
        size_t done = 0;
        while (done < size) {
            const ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += size_t(got);
        }
        return ssize_t(done);
    });
}
