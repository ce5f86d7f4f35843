// The raw I/O port backend: ioperm with inb/outb on x86 Linux, /dev/port on
// other Linux machines, none elsewhere. Every platform-dependent line of the
// raw-port backend is in this file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/iowrap_backend.h"
#include "link/port_regs.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#define PORTER_RAW_IOPERM 1
#include <sys/io.h>
#elif defined(__linux__)
#define PORTER_RAW_DEVPORT 1
#endif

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
