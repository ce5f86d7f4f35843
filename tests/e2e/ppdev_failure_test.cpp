// The ppdev backend when the driver refuses or a transfer fails: one line on
// standard error naming the device, the reason and the remedy; no success
// line; and the port released and closed on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"
#include "tests/support/fake_ppdev.h"

namespace {

using namespace imagetest;
using testsupport::FakePpdev;
using testsupport::TempDir;

const char NO_CARD[] = "\nNo VEK card present!!!\a\n\n";

// The stop sequence of the adapter: off mode, then the control register released.
using testsupport::END_PORT;

struct FailureCase {
    std::string name;
    std::string faults;
    std::string conf;
    bool with_rom;                    // the cartridge holds a 128 KB MBC5 image
    std::vector<std::string> args;
    int status;
    std::vector<std::string> words;   // each in the one stderr line
    std::string out_has;              // in stdout (after the banner)
    std::string out_lacks;            // never in stdout
    bool claimed;                     // the port was claimed (and so must be released)
    std::string counted = "";         // a kind the device counted exactly once
};

void check(const FailureCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, c.conf, c.with_rom ? synthetic(0x20000, 0x1B) : Bytes{});
    testsupport::write_file(tmp.file("game.gb"), synthetic(0x10000));
    FakePpdev device(tmp.path(), cart);
    auto env = device.env(c.faults);
    env["VEKPORT"] = "378";
    env["VEKTRACE"] = tmp.file("trace.txt");
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = testsupport::run(argv, env, tmp.path());

    EXPECT_EQ(r.status, c.status) << r.err;
    std::string out = testsupport::strip_banner(r.out);
    EXPECT_NE(out.find(c.out_has), std::string::npos) << out;
    if (!c.out_lacks.empty()) {
        EXPECT_EQ(out.find(c.out_lacks), std::string::npos) << out;
    }
    if (c.words.empty()) {
        EXPECT_EQ(r.err.find("porter:"), std::string::npos) << r.err;
    } else {
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' missing in: " << r.err;
    }
    auto counts = device.counts();
    if (!c.counted.empty()) {
        EXPECT_EQ(counts[c.counted], 1u) << c.counted;
    }
    if (c.faults.rfind("open-", 0) == 0) {
        EXPECT_TRUE(counts.empty()) << "the device was opened";
        return;
    }
    EXPECT_EQ(counts["closed"], 1u);
    EXPECT_EQ(counts["claimed"], 0u);
    EXPECT_EQ(counts["released by close"], 0u);
    EXPECT_EQ(counts["ioctl PPRELEASE"], c.claimed ? 1u : 0u);
    if (c.claimed) {
        EXPECT_EQ(counts["release_mode"], 0x100u);  // compatibility mode
    }
}

TEST(PpdevFailure, EachFailureIsOneLineAndThePortIsReleased)
{
    const std::string ordinary = "cartridge = mbc5\nram_banks = 4\n";
    const std::string mx = conf("flash-16m");
    const std::string found = "VEK card found at port 378.\n";
    std::vector<FailureCase> cases = {
        {"no such device", "open-enoent", mx, false, {"-i"}, 1,
         {"parport0", "No such file", "modprobe ppdev parport_pc", "group lp"}, NO_CARD, "", false},
        {"no permission", "open-eacces", mx, false, {"-i"}, 1,
         {"parport0", "Permission denied", "group lp"}, NO_CARD, "", false},
        {"port held by another program", "claim-ebusy", mx, false, {"-i"}, 1,
         {"cannot claim", "parport0", "Device or resource busy", "printer daemon"}, NO_CARD, "", false},
        {"mode refused", "setmode-einval", mx, false, {"-i"}, 1,
         {"parport0", "does not accept EPP mode", "Invalid argument", "BIOS"}, NO_CARD, "", true},
        {"port without EPP", "no-epp", mx, false, {"-i"}, 1,
         {"parport0", "does not accept EPP mode", "no EPP hardware", "BIOS"}, NO_CARD, "", true},
        // The read of a page that fails in the middle of the first bank: the
        // backup ends there, and says what it leaves.
        {"transfer fails during a backup", "eio-after=5007", ordinary, true, {"-b", "saved.gb"}, 1,
         {"parport0", "an EPP data read failed (Input/output error)",
          "the backup into saved.gb is stopped", "nothing was written to saved.gb", "check the cable"},
         found, "success", true, "injected EIO"},
        // A cycle the card leaves unanswered while the first page is sent:
        // the write ends there with the time-out named, not a bare errno text.
        {"time-out during a write", "timeout-after=2964", mx, false, {"game.gb"}, 1,
         {"parport0", "an EPP data write failed (EPP time-out)", "the flash write from game.gb is stopped",
          "write it again"},
         found, "write cart ok", true, "epp time-outs met"},
        // A read the card leaves unanswered: reported, not waited on.
        {"time-out during a backup", "timeout-after=5007", ordinary, true, {"-b", "saved.gb"}, 1,
         {"parport0", "an EPP data read failed (EPP time-out)", "the backup into saved.gb is stopped"},
         found, "success", true, "epp time-outs met"},
        // Left by an earlier program: cleared at start, the run is a clean one.
        {"stale time-out at start", "timeout-pending", mx, false, {"-i"}, 0, {},
         found + "Manufacturer Code : c2\n", "", true, "epp time-outs met"},
        {"usage", "", mx, false, {"-x"}, 2, {}, "", found, true},
        {"header check", "", mx, false, {"-c", "game.gb"}, 0, {}, "Game Name = PORTER TEST\n", found, true},
        {"write refused: no such file", "", mx, false, {"none.gb"}, 0,
         {"porter: cannot open none.gb: No such file or directory"}, found, "write cart ok", true},
        {"flash command on an ordinary cartridge", "", ordinary, true, {"-e"}, 0,
         {"porter: -e needs a flash cartridge", "nothing was done"}, found, "erase", true},
    };
    for (const FailureCase& c : cases)
        check(c);
}

// After a failed transfer the adapter is stopped as at every end, and the
// trace is complete up to it.
TEST(PpdevFailure, FailedTransferStillStopsTheAdapter)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\n", synthetic(0x20000, 0x19));
    FakePpdev device(tmp.path(), cart);
    auto env = device.env("eio-after=5007");  // the read of a page
    env["VEKPORT"] = "378";
    env["VEKTRACE"] = tmp.file("trace.txt");
    RunResult r = testsupport::run({testsupport::porter_bin(), "-b", "saved.gb"}, env, tmp.path());
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> trace = testsupport::read_trace(tmp.file("trace.txt"));
    ASSERT_GE(trace.size(), END_PORT.size());
    EXPECT_TRUE(std::equal(END_PORT.begin(), END_PORT.end(), trace.end() - END_PORT.size()));
    auto counts = device.counts();
    EXPECT_EQ(counts["injected EIO"], 1u);
    // The failed read is traced, and after it only the stop sequence.
    EXPECT_EQ(trace[trace.size() - END_PORT.size() - 1], "R +4 ff");
    // It was the first read of a page, right after the block read's control write.
    EXPECT_EQ(trace[trace.size() - END_PORT.size() - 2], "W +2 00");
    EXPECT_EQ(violations(cart), 0);
}

}  // namespace
