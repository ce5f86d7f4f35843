// What the file-safety routines report, in words.
#include "fileio/failure.h"

#include <sys/stat.h>

#include <cstring>

// Turns a failure code or a file mode into a fixed phrase that fits inside a longer message,
// leaving codes it doesn't list to strerror.
const char* file_failure_text(int code)
{
    switch (code) {
    case FILE_NOT_REGULAR:
        return "it is not a regular file";
    case FILE_READ_ONLY:
        return "it is read-only";
    case FILE_APPEARED:
        return "a file of that name appeared while the new one was being written";
    case FILE_CHANGED:
        return "another program changed it meanwhile";
    case FILE_NAME_TOO_LONG:
        return "the name is longer than its folder takes";
    default:
        // strerror may reuse its buffer, so use or copy this text before another call; the
        // literals above stay valid.
        return std::strerror(code);
    }
}

const char* file_kind_text(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISREG(mode))
        return "a regular file";
    // Reached by a mode of 0, which open_input_file leaves when its first stat fails.
    return "not a regular file";
}
