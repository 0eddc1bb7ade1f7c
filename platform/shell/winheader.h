#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// What kind of Windows program a file that begins with "MZ" is.
enum class WindowsProgramKind {
    Bad,          // the DOS header itself is cut short, or a PE header is cut short: not a valid program
    Dos,          // no "PE\0\0" or "NE" signature at e_lfanew (including an e_lfanew outside the file, negative or huge)
    Win16,        // "NE" at e_lfanew
    Win32,        // PE, machine i386 (0x014c)
    Win64,        // PE, machine amd64 (0x8664)
    OtherMachine, // PE for another machine (arm64 0xaa64, ARM 0x01c0/0x01c4, IA-64 0x0200, ...)
};

struct WindowsHeader {
    WindowsProgramKind kind = WindowsProgramKind::Bad;
    uint16_t machine = 0; // the PE machine field when there is one
};

// Reads up to `size` bytes at `offset` into `buffer`; returns the count read (fewer at the end of the file) or -1.
using ReadAt = std::function<ssize_t(uint64_t offset, void* buffer, size_t size)>;

// Classifies from the first bytes and one more bounded read at e_lfanew (the 32-bit little-endian value at 0x3c).
WindowsHeader readWindowsHeader(const ReadAt& readAt);

// Same, from an open file descriptor (pread, retrying on EINTR).
WindowsHeader readWindowsHeader(int fd);

