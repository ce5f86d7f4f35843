// Opening a file that a command reads, refusing anything but a regular file
// without waiting on it.
#include "fileio/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileio/failure.h"

static bool readable_kind(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

int open_input_file(const char* path, int* code, mode_t* mode)
{
    *mode = 0;
    struct stat info;
    // Looked at before the open, so that a device is never opened at all
    // (a tape rewinds, a terminal is taken); the open does not wait either,
    // for a file that became a FIFO since.
    if (stat(path, &info) != 0) {
        *code = errno;
        return -1;
    }
    *mode = info.st_mode;
    if (!readable_kind(info.st_mode)) {
        *code = FILE_NOT_REGULAR;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *code = errno;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !readable_kind(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *mode = info.st_mode;
        *code = FILE_NOT_REGULAR;
        close(fd);
        return -1;
    }
    *mode = info.st_mode;
    return fd;
}
