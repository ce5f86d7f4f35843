// Whether any descriptor of this process is open on one given file. The
// fuzz target asks it about the one file the routines under test open: a
// count of all descriptors (or the lowest free one) would also see the
// engine's own pipes, opened and closed at moments of its choosing.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

namespace fuzzcheck {

// The file's identity, taken while it exists.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
};

inline FileId file_id(const char* path)
{
    FileId id;
    struct stat st;
    if (stat(path, &st) == 0) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.known = true;
    }
    return id;
}

// True when some open descriptor refers to the file (unlinked or not).
inline bool open_on(const FileId& id)
{
    if (!id.known)
        return false;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        abort();  // nothing could be checked: the check must not pass silently
    int own = dirfd(fds);
    bool found = false;
    while (struct dirent* entry = readdir(fds)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        int fd = atoi(entry->d_name);
        struct stat st;
        if (fd != own && fstat(fd, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino)
            found = true;
    }
    closedir(fds);
    return found;
}

}  // namespace fuzzcheck
