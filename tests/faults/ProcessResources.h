#pragma once

// What this process holds right now: open file descriptors, heap in use and
// resident memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// From the sanitizer runtime (GCC ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace faults {

// Entries of /proc/self/fd, less the one the listing itself opens.
inline int OpenFileDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1;
}

// Bytes handed out by the allocator and not yet freed, large blocks that it
// maps on their own included. Under AddressSanitizer its own allocator is
// asked, since it replaces malloc.
inline std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Bytes handed out and not yet freed, exactly, for comparing two quiet
// moments; slower than HeapInUse. Under AddressSanitizer the running total
// that HeapInUse reads drifts by hundreds of KiB on a busy machine while
// threads come and go, so the chunks in use are added up instead, by the
// sanitizer's own walk of them: the first line of its memory profile,
// "Live Heap Allocations: N bytes in M chunks", which it is told to write
// into a scratch file rather than standard error. Empty when that line
// can't be read, or when the sanitizer writes its reports to a file of its
// own (which this would change).
inline std::optional<std::size_t> LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    if (const char* reports = __sanitizer_get_report_path(); reports && *reports)
        return std::nullopt;
    std::FILE* profile = std::tmpfile();
    if (!profile)
        return std::nullopt;
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(::fileno(profile))));
    __sanitizer_print_memory_profile(0, 1);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
    std::rewind(profile);
    char line[512] = {};
    std::optional<std::size_t> bytes;
    while (!bytes && std::fgets(line, sizeof line, profile)) {
        unsigned long long live = 0;
        if (std::sscanf(line, "Live Heap Allocations: %llu bytes", &live) == 1)
            bytes = static_cast<std::size_t>(live);
    }
    std::fclose(profile);
    return bytes;
#else
    return HeapInUse();
#endif
}

// VmRSS of /proc/self/status, in KiB.
inline long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

} // namespace faults
