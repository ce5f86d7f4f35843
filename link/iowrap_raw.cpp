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
#include <linux/capability.h>
#include <sys/syscall.h>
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
// For a process that is root already: more rights are not the answer.
static const char ROOT_REMEDY[] =
    "porter runs as root already, so this system itself withholds raw port access (as a "
    "container without CAP_SYS_RAWIO does, or kernel lockdown under Secure Boot); use "
    "VEKIO=ppdev:/dev/parport0 where the port's device is there, or VEKIO=emu:DIR for the "
    "emulated adapter";

// The standard parallel port bases, always taken as parallel ports.
static const uint16_t STANDARD_BASES[] = {0x378, 0x278, 0x3BC};

// The kernel's table of I/O port ranges: "  0378-037a : parport0".
static const char PROC_IOPORTS[] = "/proc/ioports";
// Names of the ranges the parallel port driver claims.
static const char PARPORT_NAME[] = "parport";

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

// What the raw backend asks of the system, replaced by the tests.
static raw_test_seam seam;

void set_raw_test_seam(const raw_test_seam& replacement) { seam = replacement; }

static bool running_as_root()
{
    if (seam.privilege != RAW_PRIVILEGE_ASKED)
        return seam.privilege == RAW_PRIVILEGE_ROOT;
#if defined(__linux__)
    return geteuid() == 0;
#else
    return false;
#endif
}

// CAP_SYS_RAWIO in the effective set: the right the README suggests
// giving porter instead of root.
static bool holds_rawio()
{
    if (seam.privilege != RAW_PRIVILEGE_ASKED)
        return seam.privilege == RAW_PRIVILEGE_RAWIO;
#if defined(__linux__)
    __user_cap_header_struct header = {};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
#else
    return false;
#endif
}

// True when /proc/ioports lists a range named parport that starts at base.
// Read without CAP_SYS_ADMIN the kernel shows every range as 0000-0000, so
// that only the standard bases pass then.
static bool listed_as_parport(uint16_t base)
{
    FILE* f = std::fopen(seam.ioports ? seam.ioports : PROC_IOPORTS, "r");
    if (!f)
        return false;
    bool listed = false;
    char line[256];
    while (!listed && std::fgets(line, sizeof line, f)) {
        unsigned first = 0, last = 0;
        char name[64] = {};
        if (std::sscanf(line, " %x-%x : %63s", &first, &last, name) == 3 && first == base &&
            std::strncmp(name, PARPORT_NAME, sizeof PARPORT_NAME - 1) == 0)
            listed = true;
    }
    std::fclose(f);
    return listed;
}

bool raw_base_allowed(uint16_t base)
{
    if (running_as_root() || !holds_rawio())
        return true;  // root may use every base; without the right no port is granted anyway
    for (uint16_t standard : STANDARD_BASES) {
        if (base == standard)
            return true;
    }
    if (listed_as_parport(base))
        return true;
    unsigned first = static_cast<uint16_t>(base + FIRST_USED_OFFSET);
    unsigned last = static_cast<uint16_t>(first + USED_PORT_COUNT - 1);
    backend_failure("VEKPORT=%x would drive I/O ports 0x%x-0x%x, which are no parallel port: "
                    "porter holds CAP_SYS_RAWIO without being root and then drives only a base "
                    "%s lists as parport, or 378, 278 or 3bc; set VEKPORT to your parallel "
                    "port's base",
                    static_cast<unsigned>(base), first, last, PROC_IOPORTS);
    return false;
}

static void report_raw_refused(uint16_t base, const char* how, int err)
{
    unsigned first = static_cast<uint16_t>(base + FIRST_USED_OFFSET);
    unsigned last = static_cast<uint16_t>(first + USED_PORT_COUNT - 1);
    const char* why = kernel_locked_down() ? "kernel lockdown is active" : std::strerror(err);
    backend_failure("no access to I/O ports 0x%x-0x%x (%s: %s); %s", first, last, how, why,
                    running_as_root() ? ROOT_REMEDY : RAW_REMEDY);
}

// The grant as the system gives it, or the refusal the tests ask for.
static int seam_grant_errno() { return seam.grant_errno; }

// ---- raw I/O ports ----

#if PORTER_RAW_IOPERM

bool raw_open(uint16_t base)
{
    if (seam_grant_errno()) {
        report_raw_refused(base, "ioperm", seam_grant_errno());
        return false;
    }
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
    if (seam_grant_errno()) {
        report_raw_refused(base, DEV_PORT, seam_grant_errno());
        return false;
    }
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
