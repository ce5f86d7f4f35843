// Runs stopped by SIGINT, SIGTERM or SIGHUP at a fixed point of the port
// traffic: the adapter is left in off mode, the trace and the cartridge
// files are written out, one line says what was stopped and what it leaves,
// the status is 128 + the signal, and the next run works as usual. A run
// killed outright leaves a report that says it never ended.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"
#include "tests/support/held_run.h"

namespace {

using namespace imagetest;
using testsupport::HeldRun;
using testsupport::TempDir;

// The adapter's stop sequence: off mode, then the control register released.
const std::vector<std::string> END_PORT = {"W +2 05", "W +3 02", "W +2 01", "W +4 00", "W +2 04"};

struct InterruptCase {
    std::string name;
    std::string conf;
    Bytes rom;
    std::string file;       // the command's file in the working directory
    Bytes file_data;        // its contents before the run (empty: none)
    std::vector<std::string> args;
    testsupport::HoldPoint at;
    int sig;
    std::vector<std::string> words;  // in the one stderr line
    std::string success;             // the command's success text, absent when stopped
};

Bytes pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t k = 0; k < size; ++k)
        b[k] = static_cast<uint8_t>(seed ^ (k * 13 + (k >> 9)));
    return b;
}

void check(const InterruptCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, c.conf, c.rom);
    if (!c.file_data.empty())
        testsupport::write_file(tmp.file(c.file), c.file_data);
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    HeldRun run(c.args, env, tmp.path(), c.at, [&](pid_t pid) { kill(pid, c.sig); });
    RunResult r = run.finish();
    ASSERT_TRUE(run.acted());

    EXPECT_EQ(r.status, 128 + c.sig) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& w : c.words)
        EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' missing in: " << r.err;
    EXPECT_EQ(r.out.find(c.success), std::string::npos) << r.out;
    // The trace is whole to the end: the stop sequence closes it.
    const std::vector<std::string>& trace = run.trace();
    ASSERT_GE(trace.size(), END_PORT.size());
    EXPECT_TRUE(std::equal(END_PORT.begin(), END_PORT.end(), trace.end() - END_PORT.size()))
        << trace.back();
    // The emulated cartridge was written out with a finished report.
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_NE(report.find("violations: "), std::string::npos) << report;

    // The next run works normally.
    if (!c.file_data.empty())
        testsupport::write_file(tmp.file(c.file), c.file_data);
    RunResult again = testsupport::run([&] {
        std::vector<std::string> argv{testsupport::porter_bin()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
    }(), env, tmp.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(c.success), std::string::npos) << again.out;
    EXPECT_EQ(violations(cart), 0);
}

TEST(RunInterrupt, StoppedAtAFixedPointLeavesTheCardStopped)
{
    Bytes mbc5 = synthetic(0x20000, 0x1B);  // MBC5 + RAM + battery, 128 KB
    const std::string ordinary = "cartridge = mbc5\nram_banks = 4\n";
    std::vector<InterruptCase> cases = {
        // At the 20th page of the first bank.
        {"write", conf("flash-16m"), {}, "game.gb", synthetic(0x10000), {"game.gb"}, {"83", 20}, SIGINT,
         {"SIGINT stopped the flash write from game.gb", "the card is stopped",
          "the flash chip holds a partial image", "write it again"},
         "write cart ok"},
        {"backup", ordinary, mbc5, "saved.gb", {}, {"-b", "saved.gb"}, {"81", 100}, SIGTERM,
         {"SIGTERM stopped the backup into saved.gb", "saved.gb is incomplete", "back up again"},
         "Backup Rom success"},
        {"RAM save", ordinary, mbc5, "ram.sav", {}, {"-bsa", "ram.sav"}, {"81", 40}, SIGHUP,
         {"SIGHUP stopped the RAM save into ram.sav", "ram.sav is incomplete", "save again"},
         "sram 256kbits saved"},
        {"RAM load", ordinary, mbc5, "ram.sav", pattern(0x8000, 5), {"-lsa", "ram.sav"}, {"81", 40}, SIGINT,
         {"SIGINT stopped the RAM load from ram.sav", "the cartridge RAM holds a partial image",
          "load it again"},
         "write sram 256kbits ok"},
    };
    for (const InterruptCase& c : cases)
        check(c);
}

// The backup file of a stopped backup is never taken for a whole one.
TEST(RunInterrupt, StoppedBackupFileIsShort)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Bytes image = synthetic(0x20000, 0x19);
    testsupport::make_cart(cart, "cartridge = mbc5\n", image);
    HeldRun run({"-b", "saved.gb"}, {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}}, tmp.path(), {"81", 300},
                [](pid_t pid) { kill(pid, SIGINT); });
    RunResult r = run.finish();
    EXPECT_EQ(r.status, 130);
    Bytes saved = testsupport::read_file(tmp.file("saved.gb"));
    EXPECT_LT(saved.size(), image.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), image.begin()));
}

// A run killed outright cannot say anything; its report says it never ended,
// and the next run's report is a whole one again.
TEST(RunInterrupt, KilledRunLeavesAReportThatSaysSo)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\n", synthetic(0x20000, 0x19));
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    RunResult first = testsupport::run({testsupport::porter_bin(), "-i"}, env, tmp.path());
    ASSERT_EQ(first.status, 0);
    HeldRun run({"-b", "saved.gb"}, env, tmp.path(), {"81", 50}, [](pid_t pid) { kill(pid, SIGKILL); });
    RunResult r = run.finish();
    EXPECT_EQ(r.status, 128 + SIGKILL);
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_EQ(report.rfind("run in progress", 0), 0u) << report;
    EXPECT_EQ(report.find("accesses:"), std::string::npos) << report;
    RunResult next = testsupport::run({testsupport::porter_bin(), "-b", "saved.gb"}, env, tmp.path());
    EXPECT_NE(next.out.find("Backup Rom success"), std::string::npos) << next.out;
    EXPECT_EQ(violations(cart), 0);
}

}  // namespace
