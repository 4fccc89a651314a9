/*
 * Fills a buffer with random bytes from the kernel through getrandom; if that stops short, it
 * starts the buffer over from /dev/urandom.
 */
#include "SystemRandom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace report {

bool FillSystemRandom(unsigned char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        // A call may give fewer bytes than asked, so the loop moves on by what came; EINTR only
        // repeats the call.
        ssize_t n = ::getrandom(data + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == size)
        return true;
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == size;
}

} // namespace report
