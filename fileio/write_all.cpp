// Writing all of a buffer to a file descriptor.
#include "fileio/write_all.h"

#include <unistd.h>

#include <cerrno>

int write_all(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return 0;
}
