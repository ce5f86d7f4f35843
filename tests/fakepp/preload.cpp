// The fake ppdev device as an LD_PRELOAD library: it takes over open, ioctl,
// read, write and close for the one path named by FAKE_PPDEV_PATH and leaves
// every other file to the C library. Behind it sits the emulated cartridge
// of FAKE_PPDEV_CART. When the device is closed (or the process ends with
// it open), the call counters and the port's final state are written to
// FAKE_PPDEV_COUNTS, one "name value" line each. FAKE_PPDEV_FAIL lists the
// failures to give (see fake_port.h).
//
// The path must name an existing file: its descriptor stands for the
// device, so locks taken on it work across processes as on a real one. The
// cartridge is opened at the first call that reaches the port, so a process
// that only opens and closes the device leaves it untouched.
// Both the plain and the 64-bit names are defined here, so the headers must
// not map one onto the other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/fakepp/fake_port.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using ioctl_fn = int (*)(int, unsigned long, ...);
using read_fn = ssize_t (*)(int, void*, size_t);
using write_fn = ssize_t (*)(int, const void*, size_t);
using close_fn = int (*)(int);

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The one device of the process.
struct Device {
    int fd = -1;
    std::unique_ptr<fakepp::FakePort> port;
    bool written = false;
};

Device& device()
{
    static Device* d = new Device;  // lives to the very end of the process
    return *d;
}

const char* env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool is_device_path(const char* path)
{
    const char* want = env("FAKE_PPDEV_PATH");
    return want && path && std::strcmp(path, want) == 0;
}

void write_counts(bool closed)
{
    Device& d = device();
    const char* path = env("FAKE_PPDEV_COUNTS");
    if (!d.port || !path || d.written)
        return;
    d.written = true;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    for (const auto& [kind, n] : d.port->counts())
        std::fprintf(f, "%s %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
    std::fprintf(f, "%sclosed %d\n", d.port->state_lines().c_str(), closed ? 1 : 0);
    std::fclose(f);
}

// Opens the device: the injected open failure, or the real file plus the
// emulated cartridge behind it.
int open_device(int real_fd_or_error, int flags)
{
    Device& d = device();
    fakepp::Faults faults;
    std::string error;
    const char* fail = env("FAKE_PPDEV_FAIL");
    if (fail && !fakepp::parse_faults(fail, faults, error)) {
        std::fprintf(stderr, "fake ppdev: FAKE_PPDEV_FAIL: %s\n", error.c_str());
        std::abort();
    }
    if (faults.open_errno) {
        if (real_fd_or_error >= 0)
            next<close_fn>("close")(real_fd_or_error);
        errno = faults.open_errno;
        return -1;
    }
    if (real_fd_or_error < 0)
        return real_fd_or_error;
    d.fd = real_fd_or_error;
    d.port = std::make_unique<fakepp::FakePort>(env("FAKE_PPDEV_CART"), faults, (flags & O_NONBLOCK) != 0);
    d.written = false;
    return d.fd;
}

mode_t mode_arg(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Counters of a device never closed still reach the file at process end.
struct AtEnd {
    ~AtEnd() { write_counts(false); }
} at_end;

// The descriptor an open of the C library gave, or the device's when it
// was the device path.
int taken_over(const char* path, int flags, int fd)
{
    return is_device_path(path) ? open_device(fd, flags) : fd;
}

}  // namespace

// The mode argument that follows the flags of an open that creates.
#define FAKE_OPEN_MODE(flags)          \
    va_list ap;                        \
    va_start(ap, flags);               \
    mode_t mode = mode_arg(flags, ap); \
    va_end(ap)

FAKE_EXPORT int open(const char* path, int flags, ...)
{
    FAKE_OPEN_MODE(flags);
    return taken_over(path, flags, next<open_fn>("open")(path, flags, mode));
}

FAKE_EXPORT int open64(const char* path, int flags, ...)
{
    FAKE_OPEN_MODE(flags);
    return taken_over(path, flags, next<open_fn>("open64")(path, flags, mode));
}

FAKE_EXPORT int __open_2(const char* path, int flags) { return open(path, flags); }
FAKE_EXPORT int __open64_2(const char* path, int flags) { return open64(path, flags); }

FAKE_EXPORT int openat(int dirfd, const char* path, int flags, ...)
{
    FAKE_OPEN_MODE(flags);
    return taken_over(path, flags, next<openat_fn>("openat")(dirfd, path, flags, mode));
}

FAKE_EXPORT int openat64(int dirfd, const char* path, int flags, ...)
{
    FAKE_OPEN_MODE(flags);
    return taken_over(path, flags, next<openat_fn>("openat64")(dirfd, path, flags, mode));
}

FAKE_EXPORT int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    Device& d = device();
    if (d.port && fd == d.fd)
        return d.port->ioctl(request, arg);
    return next<ioctl_fn>("ioctl")(fd, request, arg);
}

FAKE_EXPORT ssize_t read(int fd, void* buf, size_t count)
{
    Device& d = device();
    if (d.port && fd == d.fd)
        return d.port->read(buf, count);
    return next<read_fn>("read")(fd, buf, count);
}

FAKE_EXPORT ssize_t write(int fd, const void* buf, size_t count)
{
    Device& d = device();
    if (d.port && fd == d.fd)
        return d.port->write(buf, count);
    return next<write_fn>("write")(fd, buf, count);
}

FAKE_EXPORT int close(int fd)
{
    Device& d = device();
    if (d.port && fd == d.fd) {
        std::string error;
        d.port->close(error);
        if (!error.empty())
            std::fprintf(stderr, "fake ppdev: cartridge not saved: %s\n", error.c_str());
        write_counts(true);
        d.port.reset();
        d.fd = -1;
    }
    return next<close_fn>("close")(fd);
}
