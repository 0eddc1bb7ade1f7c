// Windows program headers from arbitrary bytes, read as the shell reads a
// file it is asked to open. Whatever the bytes, the reader stays within its
// two small reads and names whatever machine it finds.

#include "platform/shell/winheader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const WindowsHeader header = readWindowsHeader([&](uint64_t offset, void* buffer, size_t wanted) -> ssize_t {
        if (wanted > 64) {
            std::fprintf(stderr, "read of %zu bytes\n", wanted);
            std::abort();
        }
        if (offset >= size)
            return 0;
        const size_t count = std::min(wanted, size_t(size - offset));
        std::memcpy(buffer, data + offset, count);
        return ssize_t(count);
    });
    const bool pe = header.kind == WindowsProgramKind::Win32 || header.kind == WindowsProgramKind::Win64
        || header.kind == WindowsProgramKind::OtherMachine;
    if (!pe && header.machine != 0)
        std::abort();
    return 0;
}
