// The folder and the name of a path, without allocating.
#include "fileio/path_parts.h"

#include <cstring>

int split_path(const char* path, char* folder, size_t size, const char** name)
{
    const char* slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (!slash) {
        if (size < 2)
            return -1;
        std::strcpy(folder, ".");
        return 0;
    }
    size_t len = slash == path ? 1 : static_cast<size_t>(slash - path);  // "/name": the root
    if (len + 1 > size)
        return -1;
    std::memcpy(folder, path, len);
    folder[len] = '\0';
    return 0;
}
