// The Linux ppdev backend in EPP mode. Every platform-dependent line of the
// ppdev backend is in this file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/iowrap_backend.h"
#include "link/port_regs.h"
#include "link/run_lock.h"
#include "link/run_stop.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(__linux__)

static int pp_fd = -1;
static const char* pp_path = "";
static bool pp_claimed;
static int pp_mode = -1;        // EPP mode flags last set with PPSETMODE

// The two EPP cycle kinds: address cycles reach the adapter's register
// select, data cycles the selected register.
constexpr int EPP_ADDRESS_CYCLES = IEEE1284_MODE_EPP | IEEE1284_ADDR;
constexpr int EPP_DATA_CYCLES = IEEE1284_MODE_EPP;
// The port is handed back in compatibility mode, so nothing drives the lines
// in EPP cycles once the run has let go of it.
constexpr int RELEASED_MODE = IEEE1284_MODE_COMPAT;

// Status register bit 0: the port met an EPP time-out and holds it.
constexpr unsigned char STATUS_EPP_TIMEOUT = 0x01;
// The driver clears a pending time-out only when an EPP transfer meets it,
// and that transfer then moves nothing. The start sequence selects the
// adapter's mode register next anyway, so an address cycle selecting it is
// the transfer that lets the driver clear the flag.
constexpr unsigned char TIMEOUT_CLEARING_SELECT = 0x02;

// Why a transfer moved fewer bytes than asked: a short transfer with no
// error is the port's EPP time-out (the card did not answer the cycle), and
// so is "try again" from a device opened without blocking.
static const char* transfer_reason(ssize_t moved)
{
    if (moved >= 0 || errno == EAGAIN)
        return "EPP time-out";
    return std::strerror(errno);
}

// The first failed access of the run, held for the entry, which names it in
// the run's closing line: one line per run is enough to show a failing port.
static char pp_fault[512];

static void report_pp_fault(const char* what, const char* why)
{
    if (pp_fault[0] || run_stopping())
        return;
    std::snprintf(pp_fault, sizeof pp_fault, "%s: %s failed (%s)", pp_path, what, why);
}

const char* ppdev_fault() { return pp_fault; }

// A failure while the port is handed back, after the command: said at once,
// unless an access of the run has failed already.
static void report_close_fault(const char* what, const char* why)
{
    if (pp_fault[0])
        return;
    std::fprintf(stderr, "porter: %s: %s failed (%s); check the cable and that the card is powered\n",
                 pp_path, what, why);
}

// An ioctl that a signal may interrupt: retried unless the run is to stop.
static bool pp_ioctl(unsigned long request, void* arg)
{
    for (;;) {
        if (ioctl(pp_fd, request, arg) == 0)
            return true;
        if (errno != EINTR || stop_pending())
            return false;
    }
}

static bool pp_set_mode(int mode)
{
    if (mode == pp_mode)
        return true;
    if (!pp_ioctl(PPSETMODE, &mode)) {
        if (!stop_pending())
            report_pp_fault("setting the EPP cycle kind", std::strerror(errno));
        pp_mode = -1;
        return false;
    }
    pp_mode = mode;
    return true;
}

// A run of n EPP cycles of one kind. The driver moves up to its buffer in
// one call and, without its fast-transfer flags, checks the status register
// after every byte: it stops at the first cycle that met a time-out and
// returns how many came before it. moved counts the bytes answered.
static bool pp_transfer_run(int mode, unsigned char* bytes, uint32_t n, bool is_write,
                            const char* what, uint32_t& moved)
{
    moved = 0;
    if (!pp_set_mode(mode))
        return false;
    while (moved < n) {
        size_t ask = n - moved < PPDEV_RUN_MAX ? n - moved : PPDEV_RUN_MAX;
        ssize_t got = is_write ? write(pp_fd, bytes + moved, ask) : read(pp_fd, bytes + moved, ask);
        if (got > 0)
            moved += static_cast<uint32_t>(got);
        if (got == static_cast<ssize_t>(ask))
            continue;
        if (got < 0 && errno == EINTR && !stop_pending())
            continue;
        // Short (the cycle after the bytes moved met a time-out) or failed.
        if (!stop_pending())
            report_pp_fault(what, transfer_reason(got));
        return false;
    }
    return true;
}

// One byte in or out as an EPP cycle of the given kind.
static bool pp_transfer(int mode, unsigned char* byte, bool is_write, const char* what)
{
    uint32_t moved = 0;
    return pp_transfer_run(mode, byte, 1, is_write, what, moved);
}

// The start's status write: the program cannot write the status register
// through the driver, so it reads it and, when a time-out is pending, has
// the driver clear it with one transfer that is allowed to move nothing.
static bool pp_clear_timeout()
{
    unsigned char status = 0;
    if (!pp_ioctl(PPRSTATUS, &status)) {
        if (!stop_pending())
            report_pp_fault("reading the status register", std::strerror(errno));
        return false;
    }
    if (!(status & STATUS_EPP_TIMEOUT))
        return true;
    if (!pp_set_mode(EPP_ADDRESS_CYCLES))
        return false;
    unsigned char select = TIMEOUT_CLEARING_SELECT;
    ssize_t moved = write(pp_fd, &select, 1);
    if (moved < 0 && !stop_pending()) {
        report_pp_fault("clearing the EPP time-out", std::strerror(errno));
        return false;
    }
    return true;
}

static void pp_give_up(bool release)
{
    if (release)
        ioctl(pp_fd, PPRELEASE);
    close(pp_fd);
    pp_fd = -1;
    pp_claimed = false;
}

bool ppdev_open(const char* path)
{
    pp_path = path;
    pp_fault[0] = '\0';
    pp_mode = -1;
    pp_claimed = false;
    // Without blocking: the driver would otherwise try a read that meets
    // a time-out again and again, and a card that stopped answering would
    // hang the run instead of failing it.
    pp_fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pp_fd < 0) {
        backend_failure("cannot open %s (%s); check that the device exists, load the ppdev "
                        "and parport_pc modules (modprobe ppdev parport_pc) and be in group lp",
                        path, std::strerror(errno));
        return false;
    }
    // Another run on this device is refused here; the driver's claim would
    // otherwise wait behind it without a word.
    char what[128];
    std::snprintf(what, sizeof what, "the parallel port %s", path);
    if (!lock_for_run(pp_fd, what)) {
        pp_give_up(false);
        return false;
    }
    if (ioctl(pp_fd, PPCLAIM) != 0) {
        // The claim waits while another program holds the port; a stop
        // signal ends that wait, and the run then ends with its own line.
        if (errno == EINTR && stop_pending()) {
            pp_give_up(false);
            return false;
        }
        backend_failure("cannot claim %s (%s); check that no other program (a printer "
                        "daemon) holds the port and that it is a ppdev device",
                        path, std::strerror(errno));
        pp_give_up(false);
        return false;
    }
    pp_claimed = true;
    // The driver takes any mode it is given, so ask the port what it has.
    unsigned int modes = 0;
    const char* no_epp = nullptr;
    if (ioctl(pp_fd, PPGETMODES, &modes) != 0)
        no_epp = std::strerror(errno);
    else if (!(modes & PARPORT_MODE_EPP))
        no_epp = "the port has no EPP hardware";
    int mode = EPP_DATA_CYCLES;
    if (!no_epp && ioctl(pp_fd, PPSETMODE, &mode) != 0)
        no_epp = std::strerror(errno);
    if (no_epp) {
        backend_failure("%s does not accept EPP mode (%s); set the parallel port to EPP in "
                        "the BIOS setup",
                        path, no_epp);
        pp_give_up(true);
        return false;
    }
    pp_mode = mode;
    // The driver's fast-transfer flags (PP_FASTREAD, PP_FASTWRITE) are left
    // off. With them a run goes out as 32-bit port accesses, which a port
    // need not split into the four byte cycles the card takes, and the
    // status register is checked once at the end: a card that stopped
    // answering would still get the rest of a flash page's program cycles,
    // and the call would say only that it failed, not where. Without them
    // the driver checks after every byte and stops at the first time-out.
    return true;
}

void ppdev_close()
{
    if (pp_fd < 0)
        return;
    if (pp_claimed) {
        int mode = RELEASED_MODE;
        if (ioctl(pp_fd, PPSETMODE, &mode) != 0)
            report_close_fault("setting compatibility mode", std::strerror(errno));
        if (ioctl(pp_fd, PPRELEASE) != 0)
            report_close_fault("releasing the port", std::strerror(errno));
    }
    close(pp_fd);
    pp_fd = -1;
    pp_claimed = false;
}

bool ppdev_out(unsigned offset, uint8_t value)
{
    unsigned char byte = value;
    switch (offset) {
    case OFFSET_DATA:
        if (pp_ioctl(PPWDATA, &byte))
            return true;
        if (!stop_pending())
            report_pp_fault("writing the data register", std::strerror(errno));
        return false;
    case OFFSET_STATUS:
        // The only status write is 0x01 at each start: clear a pending time-out.
        return pp_clear_timeout();
    case OFFSET_CONTROL:
        if (pp_ioctl(PPWCONTROL, &byte))
            return true;
        if (!stop_pending())
            report_pp_fault("writing the control register", std::strerror(errno));
        return false;
    case OFFSET_EPP_ADDRESS:
        return pp_transfer(EPP_ADDRESS_CYCLES, &byte, true, "an EPP address write");
    case OFFSET_EPP_DATA:
        return pp_transfer(EPP_DATA_CYCLES, &byte, true, "an EPP data write");
    default:
        return true;
    }
}

bool ppdev_in(unsigned offset, uint8_t& value)
{
    unsigned char byte = NO_ANSWER;
    bool ok = true;
    const char* what = "a port read";
    switch (offset) {
    case OFFSET_DATA:
        ok = pp_ioctl(PPRDATA, &byte);
        what = "reading the data register";
        break;
    case OFFSET_STATUS:
        ok = pp_ioctl(PPRSTATUS, &byte);
        what = "reading the status register";
        break;
    case OFFSET_CONTROL:
        ok = pp_ioctl(PPRCONTROL, &byte);
        what = "reading the control register";
        break;
    case OFFSET_EPP_ADDRESS:
        ok = pp_transfer(EPP_ADDRESS_CYCLES, &byte, false, "an EPP address read");
        break;
    case OFFSET_EPP_DATA:
        ok = pp_transfer(EPP_DATA_CYCLES, &byte, false, "an EPP data read");
        break;
    default:
        break;
    }
    if (!ok && offset < OFFSET_EPP_ADDRESS && !stop_pending())
        report_pp_fault(what, std::strerror(errno));
    value = ok ? byte : NO_ANSWER;
    return ok;
}

bool ppdev_takes_runs(unsigned offset)
{
    return offset == OFFSET_EPP_ADDRESS || offset == OFFSET_EPP_DATA;
}

bool ppdev_out_run(unsigned offset, const uint8_t* src, uint32_t n, uint32_t& moved)
{
    // write() takes the bytes as they are; nothing is written to src.
    unsigned char* bytes = const_cast<unsigned char*>(src);
    if (offset == OFFSET_EPP_ADDRESS)
        return pp_transfer_run(EPP_ADDRESS_CYCLES, bytes, n, true, "an EPP address write", moved);
    return pp_transfer_run(EPP_DATA_CYCLES, bytes, n, true, "an EPP data write", moved);
}

bool ppdev_in_run(unsigned offset, uint8_t* dest, uint32_t n, uint32_t& moved)
{
    if (offset == OFFSET_EPP_ADDRESS)
        return pp_transfer_run(EPP_ADDRESS_CYCLES, dest, n, false, "an EPP address read", moved);
    return pp_transfer_run(EPP_DATA_CYCLES, dest, n, false, "an EPP data read", moved);
}

#else

bool ppdev_open(const char* path)
{
    backend_failure("cannot open %s: the ppdev driver exists on Linux only; use VEKIO=direct "
                    "or VEKIO=emu:DIR",
                    path);
    return false;
}

void ppdev_close() {}
const char* ppdev_fault() { return ""; }
bool ppdev_out(unsigned, uint8_t) { return true; }
bool ppdev_in(unsigned, uint8_t& value)
{
    value = NO_ANSWER;
    return true;
}

bool ppdev_takes_runs(unsigned) { return false; }
bool ppdev_out_run(unsigned, const uint8_t*, uint32_t, uint32_t& moved)
{
    moved = 0;
    return true;
}
bool ppdev_in_run(unsigned, uint8_t*, uint32_t, uint32_t& moved)
{
    moved = 0;
    return true;
}

#endif
