// The hardware backends: raw I/O ports and the Linux ppdev driver. Every
// platform-dependent line of the program is in this file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/iowrap_backend.h"
#include "link/port_regs.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#define PORTER_RAW_IOPERM 1
#include <sys/io.h>
#elif defined(__linux__)
#define PORTER_RAW_DEVPORT 1
#endif

// Value a read answers when the hardware did not deliver one.
constexpr uint8_t NO_ANSWER = 0xFF;

static const char RAW_REMEDY[] =
    "run as root or give porter CAP_SYS_RAWIO; where kernel lockdown or Secure Boot forbids "
    "raw port access, use VEKIO=ppdev:/dev/parport0 instead";

// The kernel's lockdown state, when it is active, is the real reason a root
// process is refused: say so instead of the bare errno text.
static bool kernel_locked_down()
{
    FILE* f = std::fopen("/sys/kernel/security/lockdown", "r");
    if (!f)
        return false;
    char text[128] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    return std::strstr(text, "[integrity]") || std::strstr(text, "[confidentiality]");
}

static void report_raw_refused(uint16_t base, const char* how, int err)
{
    unsigned first = static_cast<uint16_t>(base + FIRST_USED_OFFSET);
    unsigned last = static_cast<uint16_t>(first + USED_PORT_COUNT - 1);
    const char* why = kernel_locked_down() ? "kernel lockdown is active" : std::strerror(err);
    backend_failure("no access to I/O ports 0x%x-0x%x (%s: %s); %s", first, last, how, why,
                    RAW_REMEDY);
}

// ---- raw I/O ports ----

#if PORTER_RAW_IOPERM

bool raw_open(uint16_t base)
{
    if (ioperm(static_cast<uint16_t>(base + FIRST_USED_OFFSET), USED_PORT_COUNT, 1) != 0) {
        report_raw_refused(base, "ioperm", errno);
        return false;
    }
    return true;
}

void raw_close(uint16_t base)
{
    ioperm(static_cast<uint16_t>(base + FIRST_USED_OFFSET), USED_PORT_COUNT, 0);
}

// Probe for the tests, which declare it: true when this process would be
// granted the raw ports; the grant is released again and no port is accessed.
bool raw_access_possible(uint16_t base)
{
    if (ioperm(static_cast<uint16_t>(base + FIRST_USED_OFFSET), USED_PORT_COUNT, 1) != 0)
        return false;
    ioperm(static_cast<uint16_t>(base + FIRST_USED_OFFSET), USED_PORT_COUNT, 0);
    return true;
}

void raw_out(uint16_t port, uint8_t value) { outb(value, port); }

uint8_t raw_in(uint16_t port) { return inb(port); }

#elif PORTER_RAW_DEVPORT

// Without ioperm the kernel offers the I/O ports as the file /dev/port, one
// byte per port number.
static const char DEV_PORT[] = "/dev/port";
static int port_fd = -1;

bool raw_open(uint16_t base)
{
    port_fd = open(DEV_PORT, O_RDWR);
    if (port_fd < 0) {
        report_raw_refused(base, DEV_PORT, errno);
        return false;
    }
    return true;
}

void raw_close(uint16_t)
{
    if (port_fd >= 0)
        close(port_fd);
    port_fd = -1;
}

// Probe for the tests: no raw port access on this platform.
bool raw_access_possible(uint16_t)
{
    int fd = open(DEV_PORT, O_RDWR);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void raw_out(uint16_t port, uint8_t value)
{
    // A refused write shows as wrong data, which the callers' read-backs find.
    ssize_t written = pwrite(port_fd, &value, 1, port);
    (void)written;
}

uint8_t raw_in(uint16_t port)
{
    uint8_t value = NO_ANSWER;
    if (pread(port_fd, &value, 1, port) != 1)
        value = NO_ANSWER;
    return value;
}

#else

bool raw_open(uint16_t base)
{
    backend_failure("no access to I/O ports at 0x%x: this system offers no raw port access; "
                    "use VEKIO=emu:DIR to run against the emulated adapter",
                    static_cast<unsigned>(base));
    return false;
}

void raw_close(uint16_t) {}
bool raw_access_possible(uint16_t) { return false; }
void raw_out(uint16_t, uint8_t) {}
uint8_t raw_in(uint16_t) { return NO_ANSWER; }

#endif

// ---- Linux ppdev in EPP mode ----

#if defined(__linux__)

static int pp_fd = -1;
static const char* pp_path = "";
static int pp_mode = -1;       // EPP mode flags last set with PPSETMODE
static bool pp_fault_reported;  // one line per run is enough to show a failing port

// The two EPP cycle kinds: address cycles reach the adapter's register
// select, data cycles the selected register.
constexpr int EPP_ADDRESS_CYCLES = IEEE1284_MODE_EPP | IEEE1284_ADDR;
constexpr int EPP_DATA_CYCLES = IEEE1284_MODE_EPP;

static void report_pp_fault(const char* what)
{
    if (pp_fault_reported)
        return;
    pp_fault_reported = true;
    std::fprintf(stderr, "porter: %s: %s failed (%s); check the cable and that the card is powered\n",
                 pp_path, what, std::strerror(errno));
}

static bool pp_set_mode(int mode)
{
    if (mode == pp_mode)
        return true;
    if (ioctl(pp_fd, PPSETMODE, &mode) != 0) {
        report_pp_fault("setting the EPP cycle kind");
        pp_mode = -1;
        return false;
    }
    pp_mode = mode;
    return true;
}

bool ppdev_open(const char* path)
{
    pp_path = path;
    pp_fault_reported = false;
    pp_mode = -1;
    pp_fd = open(path, O_RDWR);
    if (pp_fd < 0) {
        backend_failure("cannot open %s (%s); check that the device exists, load the ppdev "
                        "and parport_pc modules (modprobe ppdev parport_pc) and be in group lp",
                        path, std::strerror(errno));
        return false;
    }
    if (ioctl(pp_fd, PPCLAIM) != 0) {
        backend_failure("cannot claim %s (%s); check that no other program (a printer "
                        "daemon) holds the port and that it is a ppdev device",
                        path, std::strerror(errno));
        close(pp_fd);
        pp_fd = -1;
        return false;
    }
    int mode = EPP_DATA_CYCLES;
    if (ioctl(pp_fd, PPSETMODE, &mode) != 0) {
        backend_failure("%s does not accept EPP mode (%s); set the parallel port to EPP in "
                        "the BIOS setup",
                        path, std::strerror(errno));
        ioctl(pp_fd, PPRELEASE);
        close(pp_fd);
        pp_fd = -1;
        return false;
    }
    pp_mode = mode;
    return true;
}

void ppdev_close()
{
    if (pp_fd < 0)
        return;
    if (ioctl(pp_fd, PPRELEASE) != 0)
        report_pp_fault("releasing the port");
    close(pp_fd);
    pp_fd = -1;
}

void ppdev_out(unsigned offset, uint8_t value)
{
    unsigned char byte = value;
    switch (offset) {
    case OFFSET_DATA:
        if (ioctl(pp_fd, PPWDATA, &byte) != 0)
            report_pp_fault("writing the data register");
        break;
    case OFFSET_STATUS:
        // The only status write is 0x01 at each start, which clears a pending
        // EPP time-out; the driver clears it itself before every EPP cycle.
        break;
    case OFFSET_CONTROL:
        if (ioctl(pp_fd, PPWCONTROL, &byte) != 0)
            report_pp_fault("writing the control register");
        break;
    case OFFSET_EPP_ADDRESS:
        if (pp_set_mode(EPP_ADDRESS_CYCLES) && write(pp_fd, &byte, 1) != 1)
            report_pp_fault("an EPP address write");
        break;
    case OFFSET_EPP_DATA:
        if (pp_set_mode(EPP_DATA_CYCLES) && write(pp_fd, &byte, 1) != 1)
            report_pp_fault("an EPP data write");
        break;
    default:
        break;
    }
}

uint8_t ppdev_in(unsigned offset)
{
    unsigned char byte = NO_ANSWER;
    bool ok = true;
    switch (offset) {
    case OFFSET_DATA:
        ok = ioctl(pp_fd, PPRDATA, &byte) == 0;
        break;
    case OFFSET_STATUS:
        ok = ioctl(pp_fd, PPRSTATUS, &byte) == 0;
        break;
    case OFFSET_CONTROL:
        ok = ioctl(pp_fd, PPRCONTROL, &byte) == 0;
        break;
    case OFFSET_EPP_ADDRESS:
        ok = pp_set_mode(EPP_ADDRESS_CYCLES) && read(pp_fd, &byte, 1) == 1;
        break;
    case OFFSET_EPP_DATA:
        ok = pp_set_mode(EPP_DATA_CYCLES) && read(pp_fd, &byte, 1) == 1;
        break;
    default:
        break;
    }
    if (!ok) {
        report_pp_fault("a port read");
        byte = NO_ANSWER;
    }
    return byte;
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
void ppdev_out(unsigned, uint8_t) {}
uint8_t ppdev_in(unsigned) { return NO_ANSWER; }

#endif
