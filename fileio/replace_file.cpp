// Replacing a file whole, through a temporary file beside it.
#include "fileio/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio/failure.h"
#include "fileio/path_parts.h"
#include "fileio/write_all.h"

// The letters mkstemp puts in place of its six X.
constexpr size_t TEMP_RANDOM = 6;
constexpr char TEMP_RANDOM_PATTERN[] = "XXXXXX";
// Permissions of a new file before the umask, as any created file gets.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr mode_t ANY_WRITE_BIT = 0222;
// Symbolic links followed to the file a dangling link would make, as the
// kernel's own limit on a path's links.
constexpr int MAX_LINKS = 40;
// A folder held alone by another run is either being cleared (a moment) or
// held for that run's whole length; the shared lock is tried for about 0.1 s.
constexpr int SHARED_LOCK_TRIES = 20;
constexpr long SHARED_LOCK_WAIT_NS = 5 * 1000 * 1000;

int read_file_state(const char* path, file_state* state)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return errno;
    state->dev = info.st_dev;
    state->ino = info.st_ino;
    state->size = info.st_size;
    state->modified = info.st_mtim;
    return 0;
}

bool is_same_file_state(const file_state* a, const file_state* b)
{
    return a->dev == b->dev && a->ino == b->ino && a->size == b->size &&
           a->modified.tv_sec == b->modified.tv_sec && a->modified.tv_nsec == b->modified.tv_nsec;
}

// Whether the file at the target's name is still the one expected.
static bool target_unchanged(const file_replacement* r)
{
    file_state now;
    return read_file_state(r->target, &now) == 0 && is_same_file_state(&now, &r->expected);
}

bool is_temp_file_name(const char* name, const char* prefix)
{
    size_t p = std::strlen(prefix);
    if (std::strncmp(name, prefix, p) != 0 || std::strlen(name) != p + TEMP_RANDOM)
        return false;
    for (const char* c = name + p; *c; c++)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// Removes the regular files of the prefix's pattern in the open folder.
static void clear_stale_in(int folder_fd, const char* prefix)
{
    int list_fd = dup(folder_fd);
    if (list_fd < 0)
        return;
    DIR* dir = fdopendir(list_fd);
    if (!dir) {
        close(list_fd);
        return;
    }
    while (dirent* e = readdir(dir)) {
        struct stat st;
        if (is_temp_file_name(e->d_name, prefix) &&
            fstatat(folder_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder_fd, e->d_name, 0);
    }
    closedir(dir);
}

// Opens the folder and holds it for the replacement (see the header). A
// folder that cannot be opened for reading (mode 0300) is written all the
// same, without the clearing.
static void hold_folder(file_replacement* r, const char* folder, const char* prefix)
{
    r->folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r->folder_fd < 0)
        return;
    if (r->rule & REPLACE_IN_HELD_FOLDER) {
        clear_stale_in(r->folder_fd, prefix);
        return;
    }
    if (flock(r->folder_fd, LOCK_EX | LOCK_NB) == 0) {
        clear_stale_in(r->folder_fd, prefix);
        // Shared from here on: a run starting meanwhile leaves this run's
        // temporary file alone.
        flock(r->folder_fd, LOCK_SH);
        return;
    }
    for (int k = 0; k < SHARED_LOCK_TRIES; k++) {
        if (flock(r->folder_fd, LOCK_SH | LOCK_NB) == 0)
            return;
        struct timespec wait = {0, SHARED_LOCK_WAIT_NS};
        nanosleep(&wait, nullptr);
    }
    // Held alone for another run's whole length (an emulated cartridge's
    // folder): nobody clears there until that run ends.
}

static void release_folder(file_replacement* r)
{
    if (r->folder_fd >= 0)
        close(r->folder_fd);
    r->folder_fd = -1;
}

// Copies src into dest of PATH_MAX bytes; false when it does not fit.
static bool copy_path(char* dest, const char* src)
{
    size_t n = std::strlen(src);
    if (n >= PATH_MAX)
        return false;
    std::memcpy(dest, src, n + 1);
    return true;
}

// The file a chain of links at path ends in, when that file is not there
// yet: each relative link is read from the folder of the link. 0 or errno.
static int follow_dangling_links(const char* path, char* target)
{
    char current[PATH_MAX];
    if (!copy_path(current, path))
        return ENAMETOOLONG;
    for (int k = 0; k < MAX_LINKS; k++) {
        struct stat st;
        if (lstat(current, &st) != 0)
            return errno == ENOENT && copy_path(target, current) ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return copy_path(target, current) ? 0 : ENAMETOOLONG;
        char text[PATH_MAX];
        ssize_t n = readlink(current, text, sizeof text - 1);
        if (n < 0)
            return errno;
        text[n] = '\0';
        char next[PATH_MAX];
        const char* slash = std::strrchr(current, '/');
        size_t folder = text[0] == '/' || !slash ? 0 : static_cast<size_t>(slash - current) + 1;
        if (folder + static_cast<size_t>(n) >= PATH_MAX)
            return ENAMETOOLONG;
        std::memcpy(next, current, folder);
        std::memcpy(next + folder, text, static_cast<size_t>(n) + 1);
        std::memcpy(current, next, folder + static_cast<size_t>(n) + 1);
    }
    return ELOOP;
}

// The file path names, links followed, into r->target.
static int resolve_target(file_replacement* r, const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode))
        return copy_path(r->target, path) ? 0 : ENAMETOOLONG;
    if (stat(path, &st) == 0)
        return realpath(path, r->target) ? 0 : errno;
    return follow_dangling_links(path, r->target);
}

static mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_MODE & ~mask;
}

// Resolves the target of path into r and sees that it may be replaced
// under rule; the folder and the name's place in r->target come back for
// the temporary name.
static int check_target(file_replacement* r, const char* path, unsigned rule, char* folder,
                        const char** name, struct stat* st, bool* exists)
{
    // No name at all, or a folder's: nothing that could be made.
    size_t length = std::strlen(path);
    if (length == 0)
        return ENOENT;
    if (path[length - 1] == '/')
        return EISDIR;
    int code = resolve_target(r, path);
    if (code != 0)
        return code;

    *exists = stat(r->target, st) == 0;
    if (!*exists && errno != ENOENT)
        return errno;
    if (*exists && !S_ISREG(st->st_mode))
        return FILE_NOT_REGULAR;
    if (*exists && (rule & REPLACE_ONLY_NEW))
        return EEXIST;
    // A file its owner made read-only is not replaced behind its back, even
    // by a user (root) whom its permissions do not stop.
    if (*exists && (access(r->target, W_OK) != 0 || (st->st_mode & ANY_WRITE_BIT) == 0))
        return FILE_READ_ONLY;
    if (r->check_unchanged && !target_unchanged(r))
        return FILE_CHANGED;

    if (split_path(r->target, folder, PATH_MAX, name) != 0)
        return ENAMETOOLONG;
    struct stat folder_info;
    if (stat(folder, &folder_info) != 0)
        return errno;
    if (!S_ISDIR(folder_info.st_mode))
        return ENOTDIR;
    long longest = pathconf(folder, _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    if (std::strlen(*name) > static_cast<size_t>(longest))
        return FILE_NAME_TOO_LONG;
    return 0;
}

static void start(file_replacement* r, unsigned rule, const file_state* unchanged_since)
{
    r->target[0] = '\0';
    r->temp[0] = '\0';
    r->fd = -1;
    r->folder_fd = -1;
    r->rule = rule;
    r->check_unchanged = unchanged_since != nullptr;
    if (unchanged_since)
        r->expected = *unchanged_since;
}

int check_file_replaceable(const char* path, unsigned rule)
{
    file_replacement r;
    start(&r, rule, nullptr);
    char folder[PATH_MAX];
    const char* name;
    struct stat st;
    bool exists;
    return check_target(&r, path, rule, folder, &name, &st, &exists);
}

int begin_replacing_file(file_replacement* r, const char* path, const char* prefix, unsigned rule,
                         const file_state* unchanged_since)
{
    start(r, rule, unchanged_since);
    char folder[PATH_MAX];
    const char* name;
    struct stat st;
    bool exists;
    int code = check_target(r, path, rule, folder, &name, &st, &exists);
    if (code != 0)
        return code;

    // The temporary name: the target's folder as written, then the pattern.
    size_t folder_len = static_cast<size_t>(name - r->target);
    size_t prefix_len = std::strlen(prefix);
    if (folder_len + prefix_len + TEMP_RANDOM >= PATH_MAX)
        return ENAMETOOLONG;
    std::memcpy(r->temp, r->target, folder_len);
    std::memcpy(r->temp + folder_len, prefix, prefix_len);
    std::memcpy(r->temp + folder_len + prefix_len, TEMP_RANDOM_PATTERN, TEMP_RANDOM + 1);

    hold_folder(r, folder, prefix);
    r->fd = mkostemp(r->temp, O_CLOEXEC);
    if (r->fd < 0) {
        code = errno;
        r->temp[0] = '\0';
        release_folder(r);
        return code;
    }
    // mkostemp makes the file private; it gets the permissions of the file
    // it replaces, or those of any new file.
    if (fchmod(r->fd, exists ? st.st_mode & PERMISSION_BITS : new_file_mode()) != 0) {
        code = errno;
        abandon_replacing_file(r);
        return code;
    }
    return 0;
}

void abandon_replacing_file(file_replacement* r)
{
    if (r->fd >= 0)
        close(r->fd);
    r->fd = -1;
    if (r->temp[0])
        unlink(r->temp);
    r->temp[0] = '\0';
    release_folder(r);
}

// Gives the closed temporary file the target's name; 0 or the code.
static int place(file_replacement* r)
{
    if (r->check_unchanged && !target_unchanged(r))
        return FILE_CHANGED;
    if (!(r->rule & REPLACE_ONLY_NEW))
        return rename(r->temp, r->target) == 0 ? 0 : errno;
    // A hard link takes the name only where nothing is yet, so a file that
    // appeared since the run looked is never replaced.
    if (link(r->temp, r->target) == 0) {
        unlink(r->temp);
        return 0;
    }
    if (errno == EEXIST)
        return FILE_APPEARED;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // Folders without hard links (FAT on a memory card): look, then rename.
    struct stat st;
    if (lstat(r->target, &st) == 0)
        return FILE_APPEARED;
    return rename(r->temp, r->target) == 0 ? 0 : errno;
}

int finish_replacing_file(file_replacement* r)
{
    if (!r->temp[0])
        return EBADF;
    int code = 0;
    // On the disk before it has its name: a crash never leaves a short file.
    if (r->fd >= 0 && fsync(r->fd) != 0)
        code = errno;
    if (r->fd >= 0 && close(r->fd) != 0 && code == 0)
        code = errno;
    r->fd = -1;
    if (code == 0)
        code = place(r);
    if (code != 0) {
        abandon_replacing_file(r);
        return code;
    }
    r->temp[0] = '\0';
    // The new name on the disk too.
    char folder[PATH_MAX];
    const char* name;
    int folder_fd = r->folder_fd;
    if (folder_fd < 0 && split_path(r->target, folder, sizeof folder, &name) == 0)
        folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0)
        fsync(folder_fd);
    if (folder_fd >= 0 && folder_fd != r->folder_fd)
        close(folder_fd);
    release_folder(r);
    return 0;
}

int replace_file_with(const char* path, const void* data, size_t n, const char* prefix, unsigned rule)
{
    file_replacement r;
    int code = begin_replacing_file(&r, path, prefix, rule, nullptr);
    if (code != 0)
        return code;
    code = write_all(r.fd, data, n);
    if (code != 0) {
        abandon_replacing_file(&r);
        return code;
    }
    return finish_replacing_file(&r);
}
