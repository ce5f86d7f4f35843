// One run at a time: a second run on an emulated cartridge, a ppdev device
// or raw ports that another run is using is refused at start with one line
// naming what is busy and by which process, before it reaches the port; the
// first run goes on undisturbed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <string>
#include <vector>

// iowrap_raw.cpp: true when this process would be granted the raw ports; the
// grant is released again before it returns and no port is accessed.
bool raw_access_possible(uint16_t base);
#include "tests/support/fake_ppdev.h"
#include "tests/support/held_run.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::FakePpdev;
using testsupport::HeldRun;
using testsupport::RunResult;
using testsupport::TempDir;

const char NO_CARD[] = "\nNo VEK card present!!!\a\n\n";

Bytes mbc5_image()
{
    romgen::Options o;
    o.type = 0x19;
    o.rom_code = 2;  // 128 KB
    return romgen::make(o);
}

void expect_refused(const RunResult& r, const std::string& busy, pid_t holder)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::strip_banner(r.out), NO_CARD);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(busy + " is in use by another run (process " + std::to_string(holder) + ")"),
              std::string::npos)
        << r.err;
}

TEST(RunLock, SecondRunOnAnEmulatedCartridgeIsRefused)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Bytes image = mbc5_image();
    testsupport::make_cart(cart, "cartridge = mbc5\n", image);
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    RunResult second;
    pid_t holder = 0;
    HeldRun first({"-b", "saved.gb"}, env, tmp.path(), {"81", 20}, [&](pid_t pid) {
        holder = pid;
        std::map<std::string, std::string> e = env;
        e["VEKTRACE"] = tmp.file("second.trace");
        second = testsupport::run({testsupport::porter_bin(), "-i"}, e, tmp.path());
    });
    RunResult r = first.finish();
    ASSERT_TRUE(first.acted());
    expect_refused(second, "the emulated cartridge " + cart, holder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Backup Rom success"), std::string::npos) << r.out;
    EXPECT_TRUE(testsupport::read_file(tmp.file("saved.gb")) == image);
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_NE(report.find("violations: 0\n"), std::string::npos) << report;
}

TEST(RunLock, SecondRunOnAPpdevDeviceIsRefusedBeforeTheClaim)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Bytes image = mbc5_image();
    testsupport::make_cart(cart, "cartridge = mbc5\n", image);
    FakePpdev device(tmp.path(), cart);
    std::map<std::string, std::string> env = device.env();
    env["VEKPORT"] = "378";
    RunResult second;
    std::map<std::string, uint64_t> second_counts;
    pid_t holder = 0;
    HeldRun first({"-b", "saved.gb"}, env, tmp.path(), {"81", 20}, [&](pid_t pid) {
        holder = pid;
        std::map<std::string, std::string> e = device.env();
        e["VEKPORT"] = "378";
        second = testsupport::run({testsupport::porter_bin(), "-i"}, e, tmp.path());
        second_counts = device.counts();
    });
    RunResult r = first.finish();
    ASSERT_TRUE(first.acted());
    expect_refused(second, "the parallel port " + device.device(), holder);
    // The second run opened and closed the device, and asked nothing of it.
    EXPECT_EQ(second_counts["open"], 1u);
    EXPECT_EQ(second_counts["ioctl"], 0u);
    EXPECT_EQ(second_counts["closed"], 1u);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Backup Rom success"), std::string::npos) << r.out;
    EXPECT_TRUE(testsupport::read_file(tmp.file("saved.gb")) == image);
    EXPECT_EQ(device.counts()["ioctl PPCLAIM"], 1u);
}

// Where the program keeps the raw ports' lock of base: the first of its
// folders that is there.
std::string raw_lock_path(const std::string& hex)
{
    for (const char* dir : {"/run/lock", "/var/lock", "/tmp"})
        if (access(dir, F_OK) == 0)
            return std::string(dir) + "/porter-port-" + hex + ".lock";
    return "";
}

TEST(RunLock, SecondRunOnRawPortsIsRefusedBeforeTheGrant)
{
    // The lock is system-wide: a base no other test uses, and one of its
    // own for each test process, so that test runs beside each other do not
    // meet. Never where this process would be granted the ports, so that no
    // real port is touched.
    const uint16_t base = static_cast<uint16_t>(0x1000 + (getpid() % 0x800) * 0x10);
    if (raw_access_possible(base))
        GTEST_SKIP() << "raw port access would be granted here; not touching a real port";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", base);
    char ports[32];
    std::snprintf(ports, sizeof ports, "0x%x-0x%x", base + 1, base + 4);
    const std::string lock = raw_lock_path(hex);
    ASSERT_FALSE(lock.empty());
    TempDir tmp;
    std::map<std::string, std::string> env = {{"VEKPORT", hex}};

    // A run that holds the ports: a process with the lock taken, as a run
    // that was granted them holds it until it ends.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        char go;
        if (read(release[0], &go, 1) < 0)
            _exit(1);
        _exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    RunResult second = testsupport::run({testsupport::porter_bin(), "-i"}, env, tmp.path());
    char go = 'g';
    ASSERT_EQ(write(release[1], &go, 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    expect_refused(second, std::string("the parallel port at ") + hex, holder);

    // Once it is free, a run without access is told what it really is.
    RunResult free_run = testsupport::run({testsupport::porter_bin(), "-i"}, env, tmp.path());
    EXPECT_EQ(free_run.status, 1);
    EXPECT_NE(free_run.err.find(std::string("no access to I/O ports ") + ports), std::string::npos) << free_run.err;
    // The lock file of this made-up base is of no further use.
    unlink(lock.c_str());
}

}  // namespace
