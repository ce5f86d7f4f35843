// The raw backend's rule for VEKPORT: a process with CAP_SYS_RAWIO that is
// not root drives only a parallel port (a base /proc/ioports lists as
// parport, or 378, 278, 3bc); any other base is refused with one line before
// its ports are asked for. Root keeps every base. The kernel's table, the
// process's rights and the grant itself come from the backend's test seam,
// so no real port is ever asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "link/iowrap.h"
#include "link/iowrap_backend.h"
#include "tests/support/support.h"

namespace rawbase {

using testsupport::TempDir;

// A /proc/ioports as a machine with a parallel port at 0x3e0 shows it.
const char IOPORTS[] =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  01f0-01f7 : 0000:00:1f.2\n"
    "  03e0-03e2 : parport0\n"
    "  03e3-03e7 : parport0\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n";

void use_seam(const std::string& ioports, raw_privilege privilege)
{
    raw_test_seam seam;
    seam.ioports = ioports.c_str();
    seam.privilege = privilege;
    seam.grant_errno = EPERM;
    set_raw_test_seam(seam);
}

// The raw backend's two steps as set_perm takes them (the base, then the
// grant, which the seam refuses with EPERM), without the system-wide lock
// between them that other runs on this machine share. Returns the line the
// run would print.
std::string grant_line(const std::string& ioports, raw_privilege privilege, uint16_t base)
{
    use_seam(ioports, privilege);
    backend_failure("%s", "");
    if (raw_base_allowed(base))
        raw_open(base);
    std::string line = port_failure();
    set_raw_test_seam(raw_test_seam());
    return line;
}

bool refused_as_no_parallel_port(const std::string& line) { return line.find("no parallel port") != std::string::npos; }
bool grant_asked(const std::string& line) { return line.rfind("no access to I/O ports", 0) == 0; }

TEST(RawBase, OnlyParallelPortsWithTheRightAndNotRoot)
{
    TempDir tmp;
    std::string table = tmp.file("ioports");
    testsupport::write_text(table, IOPORTS);
    struct Case {
        raw_privilege privilege;
        uint16_t base;
        bool refused;
    };
    // Bases no other test locks: the raw ports' lock is system-wide.
    const Case cases[] = {
        {RAW_PRIVILEGE_RAWIO, 0x378, false},  // the standard bases
        {RAW_PRIVILEGE_RAWIO, 0x278, false},
        {RAW_PRIVILEGE_RAWIO, 0x3BC, false},
        {RAW_PRIVILEGE_RAWIO, 0x3E0, false},  // listed as parport
        {RAW_PRIVILEGE_RAWIO, 0x3E3, false},  // the port's second range, listed too
        {RAW_PRIVILEGE_RAWIO, 0x3E1, true},   // inside a range, not its start
        {RAW_PRIVILEGE_RAWIO, 0x1F0, true},   // IDE
        {RAW_PRIVILEGE_RAWIO, 0x3F8, true},   // COM1
        {RAW_PRIVILEGE_RAWIO, 0xCF8, true},   // PCI configuration
        {RAW_PRIVILEGE_ROOT, 0xCF8, false},   // root keeps every base
        {RAW_PRIVILEGE_ROOT, 0x1F0, false},
        {RAW_PRIVILEGE_NONE, 0xCF8, false},   // no right: the grant itself fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << std::hex << c.base << " privilege " << int(c.privilege));
        std::string line = grant_line(table, c.privilege, c.base);
        EXPECT_EQ(refused_as_no_parallel_port(line), c.refused) << line;
        // A refused base never reaches the grant.
        EXPECT_EQ(grant_asked(line), !c.refused) << line;
    }
}

TEST(RawBase, TheRefusalNamesTheBaseThePortsAndWhatToDo)
{
    TempDir tmp;
    std::string table = tmp.file("ioports");
    testsupport::write_text(table, IOPORTS);
    EXPECT_EQ(grant_line(table, RAW_PRIVILEGE_RAWIO, 0xCF8),
              "VEKPORT=cf8 would drive I/O ports 0xcf9-0xcfc, which are no parallel port: porter holds "
              "CAP_SYS_RAWIO without being root and then drives only a base /proc/ioports lists as "
              "parport, or 378, 278 or 3bc; set VEKPORT to your parallel port's base");
    // set_perm refuses such a base before it takes any lock or grant.
    use_seam(table, RAW_PRIVILEGE_RAWIO);
    unsetenv("VEKIO");
    set_perm(0x1F0);
    EXPECT_EQ(std::string(port_failure()).rfind("VEKPORT=1f0 would drive I/O ports 0x1f1-0x1f4", 0), 0u)
        << port_failure();
    iowrap_shutdown();
    set_raw_test_seam(raw_test_seam());
    // Without the kernel's table (or where it shows no addresses) only the
    // standard bases pass.
    EXPECT_TRUE(refused_as_no_parallel_port(grant_line(tmp.file("none"), RAW_PRIVILEGE_RAWIO, 0x3E0)));
    EXPECT_FALSE(refused_as_no_parallel_port(grant_line(tmp.file("none"), RAW_PRIVILEGE_RAWIO, 0x278)));
}

// Root refused the ports (ioperm not available, as in a container) is told
// what that really is, not to run as root.
TEST(RawBase, RootRefusedIsNotToldToRunAsRoot)
{
    TempDir tmp;
    std::string line = grant_line(tmp.file("none"), RAW_PRIVILEGE_ROOT, 0x378);
    EXPECT_EQ(line.find("run as root"), std::string::npos) << line;
    EXPECT_NE(line.find("porter runs as root already"), std::string::npos) << line;
    EXPECT_NE(line.find("ppdev"), std::string::npos) << line;
    std::string user = grant_line(tmp.file("none"), RAW_PRIVILEGE_NONE, 0x378);
    EXPECT_NE(user.find("run as root or give porter CAP_SYS_RAWIO"), std::string::npos) << user;
}

}  // namespace rawbase
