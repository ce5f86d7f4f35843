// Advisory run locks, see run_lock.h.
#include "link/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/iowrap_backend.h"

// Where the lock files of the raw ports live; the first that exists is used.
static const char* const LOCK_DIRS[] = {"/run/lock", "/var/lock", "/tmp"};

// The system's table of file locks, one line per lock with the holder's pid.
static const char PROC_LOCKS[] = "/proc/locks";

// The process holding a lock on the file fd refers to, or 0 when it cannot
// be found out. A line reads "3: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF";
// lines of waiting processes carry "->" after the number and are skipped.
static long lock_holder(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    FILE* f = std::fopen(PROC_LOCKS, "r");
    if (!f)
        return 0;
    long holder = 0;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, f)) {
        char kind[16], advisory[16], access[16];
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::strstr(line, "->"))
            continue;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, advisory, access, &pid, &maj,
                        &min, &ino) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && maj == major(st.st_dev) && min == minor(st.st_dev) &&
            ino == static_cast<unsigned long>(st.st_ino) && pid > 0)
            holder = pid;
    }
    std::fclose(f);
    return holder;
}

bool lock_for_run(int fd, const char* what)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK) {
        // Without the lock two runs could drive one cartridge together.
        backend_failure("%s cannot be locked for this run (%s); a second run could not be kept "
                        "out, so none is started",
                        what, std::strerror(errno));
        return false;
    }
    long holder = lock_holder(fd);
    if (holder)
        backend_failure("%s is in use by another run (process %ld); wait until it ends, then "
                        "start this one again",
                        what, holder);
    else
        backend_failure("%s is in use by another run; wait until it ends, then start this one "
                        "again",
                        what);
    return false;
}

// The one raw-port lock of the run, kept open until the process ends.
static int raw_lock_fd = -1;

bool lock_raw_ports(unsigned base)
{
    if (raw_lock_fd >= 0)
        return true;
    const char* dir = nullptr;
    struct stat st;
    for (const char* candidate : LOCK_DIRS) {
        if (stat(candidate, &st) == 0 && S_ISDIR(st.st_mode)) {
            dir = candidate;
            break;
        }
    }
    char what[64];
    std::snprintf(what, sizeof what, "the parallel port at %x", base);
    if (!dir) {
        backend_failure("%s cannot be locked for this run: none of /run/lock, /var/lock and /tmp "
                        "is there; make one of them",
                        what);
        return false;
    }
    char path[96];
    std::snprintf(path, sizeof path, "%s/porter-port-%x.lock", dir, base);
    // The folder is writable by everyone: a symlink planted under the lock's
    // name is not followed, and the run is refused rather than run unlocked.
    int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        backend_failure("%s cannot be locked for this run: %s cannot be opened (%s); remove it if "
                        "it is not a plain file",
                        what, path, std::strerror(errno));
        return false;
    }
    if (!lock_for_run(fd, what)) {
        close(fd);
        return false;
    }
    raw_lock_fd = fd;
    return true;
}

void unlock_raw_ports()
{
    if (raw_lock_fd >= 0)
        close(raw_lock_fd);
    raw_lock_fd = -1;
}
