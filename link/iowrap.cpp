// Port access: chooses the backend named by VEKIO, dispatches every access to
// it and, when VEKTRACE names a file, appends one line per access.
#include "link/iowrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/write_all.h"
#include "link/iowrap_backend.h"
#include "link/run_lock.h"
#include "link/run_stop.h"

volatile sig_atomic_t port_stop_signal;
bool port_run_ending;

// Which backend answers the accesses. IO_NONE: none could be opened (or none
// was asked for yet); writes go nowhere and reads answer 0xFF, as an empty
// port does.
enum io_backend { IO_NONE, IO_RAW, IO_PPDEV, IO_EMU };


// VEKIO prefixes of the backends that take a path.
constexpr char VEKIO_DIRECT[] = "direct";
constexpr char VEKIO_PPDEV[] = "ppdev:";
constexpr char VEKIO_EMU[] = "emu:";

static io_backend backend = IO_NONE;
static uint16_t io_base;
// The emulated cartridge's folder VEKIO named at the last grant; null for
// the hardware.
static char emu_dir[PORT_FILE_PATH_MAX];

// The held failure line of the last backend that could not be opened; empty
// when there is none.
static char held_failure[1024];

void backend_failure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(held_failure, sizeof held_failure, format, args);
    va_end(args);
}

const char* port_failure() { return held_failure; }

// The trace: lines gather in a buffer and go out a whole buffer at a time,
// with writes that resume after a signal, so a run that is stopped still
// leaves every line up to its last access.
constexpr size_t TRACE_BUFFER = 4096;
static int trace_fd = -1;
static char trace_buffer[TRACE_BUFFER];
static size_t trace_used;
static bool trace_failed;  // a write went wrong; reported when the trace is closed
static int trace_errno;

void trace_port_to(const char* path)
{
    trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    trace_used = 0;
    trace_failed = false;
    if (trace_fd < 0)
        std::fprintf(stderr, "porter: cannot open trace file %s (%s); no trace is written\n", path,
                     std::strerror(errno));
}

static void flush_trace()
{
    if (trace_used > 0 && !trace_failed) {
        trace_errno = write_all(trace_fd, trace_buffer, trace_used);
        trace_failed = trace_errno != 0;
    }
    trace_used = 0;
}

// Opens the backend that choice (the value of VEKIO, null when unset) names.
static void open_backend(uint16_t base, const char* choice)
{
    size_t ppdev_len = sizeof VEKIO_PPDEV - 1;
    size_t emu_len = sizeof VEKIO_EMU - 1;
    if (!choice || std::strcmp(choice, VEKIO_DIRECT) == 0) {
        // Raw ports: the base is checked first, then the lock is taken,
        // before the grant: a base that is no parallel port is never asked
        // for, and a second run is refused before it could touch the port.
        // A refused grant gives the lock back at once: this run has no
        // ports to guard, and it must not keep out a run that has them.
        if (raw_base_allowed(base) && lock_raw_ports(base)) {
            if (raw_open(base))
                backend = IO_RAW;
            else
                unlock_raw_ports();
        }
    } else if (std::strncmp(choice, VEKIO_PPDEV, ppdev_len) == 0 && choice[ppdev_len]) {
        if (ppdev_open(choice + ppdev_len))
            backend = IO_PPDEV;
    } else if (std::strncmp(choice, VEKIO_EMU, emu_len) == 0 && choice[emu_len]) {
        std::snprintf(emu_dir, sizeof emu_dir, "%s", choice + emu_len);
        if (emu_open(choice + emu_len, base))
            backend = IO_EMU;
    } else {
        backend_failure("VEKIO=%s is not understood; use direct (raw ports), "
                        "ppdev:/dev/parportN or emu:DIR",
                        choice);
    }
}

void set_perm(uint16_t base)
{
    if (backend != IO_NONE || trace_fd >= 0)
        iowrap_shutdown();
    held_failure[0] = '\0';
    io_base = base;
    emu_dir[0] = '\0';
    open_backend(base, std::getenv("VEKIO"));  // VEKIO read once per grant
}

unsigned port_own_files(port_file* list, unsigned max)
{
    if (!emu_dir[0])
        return 0;
    return emu_own_files(emu_dir, list, max);
}

void unset_perm(uint16_t base)
{
    // Released for good by iowrap_shutdown at exit; the port stays usable
    // until then, as the entry's last end_port has already run.
    (void)base;
}

// One trace line, "W +2 05" or "R +4 ff": the offset from the base in
// decimal, the value in two lower-case hex digits.
static void trace_access(char kind, uint16_t port, uint8_t value)
{
    static const char hex[] = "0123456789abcdef";
    unsigned offset = static_cast<uint16_t>(port - io_base);
    char line[16];
    size_t n = 0;
    line[n++] = kind;
    line[n++] = ' ';
    line[n++] = '+';
    if (offset < 10) {
        line[n++] = static_cast<char>('0' + offset);
    } else {
        n += static_cast<size_t>(std::snprintf(line + n, sizeof line - n, "%u", offset));
    }
    line[n++] = ' ';
    line[n++] = hex[value >> 4];
    line[n++] = hex[value & 0xF];
    line[n++] = '\n';
    if (trace_used + n > sizeof trace_buffer)
        flush_trace();
    std::memcpy(trace_buffer + trace_used, line, n);
    trace_used += n;
}

// After an access that failed: the entry ends the run, unless it is already
// being ended; a stop signal that came meanwhile is what ends it then.
static void end_run_after_failure()
{
    if (run_stopping())
        return;
    if (stop_pending())
        end_run_on_stop_signal();
    end_run_on_port_failure(backend == IO_PPDEV ? ppdev_fault() : "");
}

// One write as outportb makes it, without looking for a stop signal.
static void write_port(uint16_t port, uint8_t value)
{
    bool ok = true;
    switch (backend) {
    case IO_EMU: emu_out(port, value); break;
    case IO_RAW: raw_out(port, value); break;
    case IO_PPDEV: ok = ppdev_out(static_cast<uint16_t>(port - io_base), value); break;
    case IO_NONE: break;
    }
    if (trace_fd >= 0)
        trace_access('W', port, value);
    if (!ok)
        end_run_after_failure();
}

void outportb(uint16_t port, uint8_t value)
{
    // A stop signal is acted on here, between two accesses, never inside one.
    if (stop_pending())
        end_run_on_stop_signal();
    write_port(port, value);
}

uint8_t inportb(uint16_t port)
{
    if (stop_pending())
        end_run_on_stop_signal();
    uint8_t value = NO_ANSWER;
    bool ok = true;
    switch (backend) {
    case IO_EMU: value = emu_in(port); break;
    case IO_RAW: value = raw_in(port); break;
    case IO_PPDEV: ok = ppdev_in(static_cast<uint16_t>(port - io_base), value); break;
    case IO_NONE: break;
    }
    if (trace_fd >= 0)
        trace_access('R', port, value);
    if (!ok)
        end_run_after_failure();
    return value;
}

// Whether a run at port goes to the backend whole: only ppdev gains by it.
static bool run_goes_whole(uint16_t port)
{
    return backend == IO_PPDEV && ppdev_takes_runs(static_cast<uint16_t>(port - io_base));
}

void outportb_run(uint16_t port, const uint8_t* src, uint32_t n)
{
    // A run of writes is one flash program unit or one page: a stop signal
    // is acted on before it or after it, never between its bytes, so a unit
    // never reaches the chip cut short.
    if (stop_pending())
        end_run_on_stop_signal();
    if (!run_goes_whole(port)) {
        for (uint32_t k = 0; k < n; k++)
            write_port(port, src[k]);
        return;
    }
    uint32_t moved = 0;
    bool ok = ppdev_out_run(static_cast<uint16_t>(port - io_base), src, n, moved);
    if (trace_fd >= 0) {
        // The bytes that went out, and the one whose cycle failed.
        for (uint32_t k = 0; k < moved + (ok ? 0 : 1) && k < n; k++)
            trace_access('W', port, src[k]);
    }
    if (!ok)
        end_run_after_failure();
}

void inportb_run(uint16_t port, uint8_t* dest, uint32_t n)
{
    if (!run_goes_whole(port)) {
        for (uint32_t k = 0; k < n; k++)
            dest[k] = inportb(port);
        return;
    }
    if (stop_pending())
        end_run_on_stop_signal();
    uint32_t moved = 0;
    bool ok = ppdev_in_run(static_cast<uint16_t>(port - io_base), dest, n, moved);
    // A read that did not arrive answers as an empty port does.
    for (uint32_t k = moved; k < n; k++)
        dest[k] = NO_ANSWER;
    if (trace_fd >= 0) {
        for (uint32_t k = 0; k < moved + (ok ? 0 : 1) && k < n; k++)
            trace_access('R', port, dest[k]);
    }
    if (!ok)
        end_run_after_failure();
}

uint32_t inportb_compare_run(uint16_t port, const uint8_t* expected, uint32_t n)
{
    if (!run_goes_whole(port)) {
        // Byte by byte, so that no byte after the first difference is read.
        for (uint32_t k = 0; k < n; k++) {
            if (inportb(port) != expected[k])
                return k;
        }
        return n;
    }
    // The run in pieces of what the driver moves in one call; after a piece
    // with a difference nothing more is read.
    uint8_t piece[PPDEV_RUN_MAX];
    for (uint32_t done = 0; done < n;) {
        uint32_t ask = n - done < PPDEV_RUN_MAX ? n - done : PPDEV_RUN_MAX;
        inportb_run(port, piece, ask);
        for (uint32_t k = 0; k < ask; k++) {
            if (piece[k] != expected[done + k])
                return done + k;
        }
        done += ask;
    }
    return n;
}

void iowrap_shutdown()
{
    switch (backend) {
    case IO_EMU: emu_close(); break;
    case IO_RAW: raw_close(io_base); break;
    case IO_PPDEV: ppdev_close(); break;
    case IO_NONE: break;
    }
    backend = IO_NONE;
    if (trace_fd >= 0) {
        flush_trace();
        if (close(trace_fd) != 0 && !trace_failed) {
            trace_failed = true;
            trace_errno = errno;
        }
        if (trace_failed)
            std::fprintf(stderr, "porter: the trace file could not be completed (%s)\n",
                         std::strerror(trace_errno));
        trace_fd = -1;
    }
}
