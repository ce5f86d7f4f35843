// The runs of bytes through VEKIO=ppdev: each page moves as one read() or
// write() of the driver, counted by the fake ppdev device; and a compare
// that fails in the middle of a page acts exactly as through VEKIO=emu,
// with only the reads of the rest of that page added on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"
#include "tests/support/fake_ppdev.h"

namespace {

using namespace imagetest;
using testsupport::FakePpdev;
using testsupport::TempDir;

constexpr size_t PAGE = 256;

const std::string ORDINARY = "cartridge = mbc5\nram_banks = 4\n";  // 32 KB of RAM

struct CmdRun {
    RunResult result;
    std::map<std::string, uint64_t> counts;
    std::vector<std::string> trace;
    std::string cart, work;
};

// The command in root/files on the cartridge root/cart, through the fake
// ppdev device (told to fail as faults says) or through VEKIO=emu, traced.
CmdRun run_traced_on(bool through_ppdev, const std::string& root, const std::string& conf_text,
              const Bytes& rom, const std::map<std::string, Bytes>& files,
              const std::vector<std::string>& args, const std::string& faults = "")
{
    CmdRun r{{}, {}, {}, root + "/cart", root + "/files"};
    testsupport::make_cart(r.cart, conf_text, rom);
    std::filesystem::create_directories(r.work);
    for (const auto& [name, data] : files)
        testsupport::write_file(r.work + "/" + name, data);
    FakePpdev device(root, r.cart);
    auto env = through_ppdev ? device.env(faults)
                             : std::map<std::string, std::string>{{"VEKIO", "emu:" + r.cart}};
    env["VEKPORT"] = "378";
    env["VEKTRACE"] = root + "/trace.txt";
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    r.result = testsupport::run(argv, env, r.work);
    if (through_ppdev)
        r.counts = device.counts();
    r.trace = testsupport::read_trace(root + "/trace.txt");
    return r;
}

Bytes runs_pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t k = 0; k < size; ++k)
        b[k] = static_cast<uint8_t>(seed + k * 13 + (k >> 8));
    return b;
}

struct RunCase {
    std::string name;
    std::string conf;
    Bytes rom;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    std::string must_show;
    std::map<std::string, uint64_t> calls;  // calls of a run, by kind, exactly
};

// Every page is one call; nothing of a run goes byte by byte.
TEST(PpdevRuns, EachPageIsOneCall)
{
    Bytes image64 = synthetic(0x10000);
    Bytes mbc5 = synthetic(0x20000, 0x1B);
    const std::string mx = conf("flash-16m");
    const std::string win = conf("flash-4m");
    const std::string read256 = "epp data read calls of 256 bytes";
    const std::string write256 = "epp data write calls of 256 bytes";
    const std::string read128 = "epp data read calls of 128 bytes";
    const std::string write128 = "epp data write calls of 128 bytes";
    std::vector<RunCase> cases = {
        // 32 KB of RAM: 128 pages read, or written.
        {"-bsa", ORDINARY, mbc5, {}, {"-bsa", "ram.sav"}, "saved", {{read256, 128}, {write256, 0}}},
        // The restore's 128 pages, then their reading back.
        {"-lsa", ORDINARY, mbc5, {{"ram.sav", runs_pattern(0x8000, 5)}}, {"-lsa", "ram.sav"}, " ok",
         {{write256, 128}, {read256, 128}}},
        // 128 KB read twice (the backup and its second reading): 1024 pages.
        {"-b", ORDINARY, mbc5, {}, {"-b", "saved.gb"}, "Backup Rom success\n", {{read256, 1024}}},
        // 64 KB in 512 program pages of 128 bytes, each read back; then the
        // bank's verify after its writes and the verify pass: 2 x 256 pages.
        {"write + verify, Macronix-type", mx, {}, {{"game.gb", image64}}, {"game.gb"},
         "verify cart ok\n", {{write128, 512}, {read128, 512}, {read256, 512}}},
        // 64 KB in 256 sectors of 256 bytes, each read back, then the two
        // verifies.
        {"write + verify, Winbond-type", win, {}, {{"game.gb", image64}}, {"-l", "game.gb"},
         "verify cart ok\n", {{write256, 256}, {read256, 3 * 256}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        CmdRun r = run_traced_on(true, tmp.path(), c.conf, c.rom, c.files, c.args);
        EXPECT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_NE(r.result.out.find(c.must_show), std::string::npos) << r.result.out;
        for (const auto& [kind, n] : c.calls)
            EXPECT_EQ(r.counts[kind], n) << kind;
        // No other length of call: every run went whole.
        uint64_t run_calls = 0;
        for (const auto& [kind, n] : r.counts) {
            if (kind.find(" calls of ") != std::string::npos)
                run_calls += n;
        }
        uint64_t expected = 0;
        for (const auto& [kind, n] : c.calls)
            expected += n;
        EXPECT_EQ(run_calls, expected);
        // The driver's fast-transfer flags stay off: it checks the status
        // register after every byte it moves.
        EXPECT_EQ(r.counts["ioctl PPSETFLAGS"], 0u);
        EXPECT_EQ(r.counts["driver status reads"],
                  r.counts["epp data bytes read"] + r.counts["epp data bytes written"] +
                      r.counts["epp address bytes written"] + r.counts["epp address bytes read"]);
        // The trace still has one line per access; the status writes, reads
        // of the port chip's own register through ppdev, reach no adapter.
        uint64_t status_writes = static_cast<uint64_t>(std::count(r.trace.begin(), r.trace.end(), "W +1 01"));
        EXPECT_GT(status_writes, 0u);
        EXPECT_EQ(r.trace.size() - status_writes,
                  std::stoull(testsupport::read_text(r.cart + "/report.txt").substr(std::string("accesses: ").size())));
    }
}

struct CompareCase {
    std::string name;
    std::string conf;
    Bytes rom;       // the cartridge
    Bytes file;      // the image compared with it
    size_t differs;  // the first offset at which they differ
    std::string shows;
};

// A verify that meets a difference in the middle of a page: through ppdev
// the page's remaining bytes still cross the wire in the same read, and
// nothing else changes: messages, status, files and every later access.
TEST(PpdevRuns, CompareFailingMidPageActsAsOnTheEmulator)
{
    Bytes mbc5 = synthetic(0x20000, 0x1B);
    Bytes image64 = synthetic(0x10000);
    Bytes mx_chip = erased_with(image64, MACRONIX_BYTES);
    auto changed = [](Bytes b, size_t at) {
        b[at] ^= 0x5A;
        return b;
    };
    std::vector<CompareCase> cases = {
        {"-v, ordinary", ORDINARY, mbc5, changed(mbc5, 0x4000 + 3 * PAGE + 0x37), 0x4000 + 3 * PAGE + 0x37,
         " error at 4337!"},
        {"-v, flash", conf("flash-16m"), mx_chip, changed(image64, 0x8000 + 0xC2), 0x8000 + 0xC2,
         " error at 80c2!"},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::filesystem::create_directories(tmp.file("emu"));
        std::filesystem::create_directories(tmp.file("pp"));
        std::map<std::string, Bytes> files{{"game.gb", c.file}};
        CmdRun emu = run_traced_on(false, tmp.file("emu"), c.conf, c.rom, files, {"-v", "game.gb"});
        CmdRun pp = run_traced_on(true, tmp.file("pp"), c.conf, c.rom, files, {"-v", "game.gb"});

        EXPECT_NE(emu.result.out.find(c.shows), std::string::npos) << emu.result.out;
        EXPECT_EQ(pp.result.status, emu.result.status);
        EXPECT_EQ(pp.result.out, emu.result.out);
        EXPECT_EQ(pp.result.err, emu.result.err);
        EXPECT_TRUE(testsupport::read_file(pp.work + "/game.gb") == c.file);
        EXPECT_TRUE(testsupport::read_file(pp.cart + "/rom.bin") ==
                    testsupport::read_file(emu.cart + "/rom.bin"));

        // The traces agree up to the read that differed; then the ppdev
        // trace has the reads of the rest of the page, and after those the
        // same accesses again, to the end.
        size_t extra = PAGE - 1 - c.differs % PAGE;
        ASSERT_EQ(pp.trace.size(), emu.trace.size() + extra);
        size_t at = 0;
        while (at < emu.trace.size() && pp.trace[at] == emu.trace[at])
            ++at;
        ASSERT_LT(at, emu.trace.size());
        // The emulator's next access after the differing read is no read.
        EXPECT_EQ(emu.trace[at].rfind("R +4 ", 0), std::string::npos) << emu.trace[at];
        for (size_t k = 0; k < extra; ++k)
            EXPECT_EQ(pp.trace[at + k].rfind("R +4 ", 0), 0u) << pp.trace[at + k];
        EXPECT_TRUE(std::equal(emu.trace.begin() + static_cast<long>(at), emu.trace.end(),
                               pp.trace.begin() + static_cast<long>(at + extra)))
            << "the accesses after the compare differ";
        EXPECT_EQ(violations(pp.cart), 0);
    }
}


// The stop sequence of the adapter: off mode, then the control register released.
using testsupport::END_PORT;

bool is_epp_cycle(const std::string& line)
{
    return line.compare(2, 2, "+3") == 0 || line.compare(2, 2, "+4") == 0;
}

struct MidRunCase {
    std::string name;
    std::string conf;
    Bytes rom;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    std::string run_start;  // the kind of the run's lines: "W +4" or "R +4"
    size_t run_length;      // 128 for a program page, 256 for a page read
    std::string reason;     // in the one stderr line
};

// A card that stops answering in the middle of a page: the driver's call
// returns the bytes before it, the trace has those and the failed access
// (as through the emulator up to there), then the adapter's stop sequence.
TEST(PpdevRuns, TimeOutInsideAPageEndsTheRunThere)
{
    Bytes mbc5 = synthetic(0x20000, 0x1B);
    std::vector<MidRunCase> cases = {
        {"program page, Macronix-type", conf("flash-16m"), {}, {{"game.gb", synthetic(0x10000)}},
         {"game.gb"}, "W +4", 128, "an EPP data write failed (EPP time-out)"},
        {"backup page", ORDINARY, mbc5, {}, {"-b", "saved.gb"}, "R +4", 256,
         "an EPP data read failed (EPP time-out)"},
    };
    constexpr size_t INTO_RUN = 37;  // bytes of the run that still go through
    for (const MidRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::filesystem::create_directories(tmp.file("emu"));
        CmdRun emu = run_traced_on(false, tmp.file("emu"), c.conf, c.rom, c.files, c.args);
        // The first run of the kind: run_length lines of it back to back.
        size_t start = 0, cycles = 0;
        for (; start + c.run_length <= emu.trace.size(); ++start) {
            bool run = true;
            for (size_t k = 0; k < c.run_length && run; ++k)
                run = emu.trace[start + k].rfind(c.run_start, 0) == 0;
            if (run)
                break;
            if (is_epp_cycle(emu.trace[start]))
                ++cycles;
        }
        ASSERT_LT(start + c.run_length, emu.trace.size());

        std::filesystem::create_directories(tmp.file("pp"));
        CmdRun pp = run_traced_on(true, tmp.file("pp"), c.conf, c.rom, c.files, c.args,
                           "timeout-at-byte=" + std::to_string(cycles + INTO_RUN));
        const RunResult& r = pp.result;
        const std::vector<std::string>& trace = pp.trace;
        auto& counts = pp.counts;

        EXPECT_EQ(r.status, 1);
        const std::string said = testsupport::without_notes(r.err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("success"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("write cart ok"), std::string::npos) << r.out;
        EXPECT_EQ(counts["injected time-out"], 1u);
        // Up to the failed access as through the emulator (a read that did
        // not arrive shows ff), then only the stop sequence.
        size_t failed = start + INTO_RUN;
        ASSERT_EQ(trace.size(), failed + 1 + END_PORT.size());
        EXPECT_TRUE(std::equal(trace.begin(), trace.begin() + static_cast<long>(failed), emu.trace.begin()));
        EXPECT_EQ(trace[failed], c.run_start == "R +4" ? std::string("R +4 ff") : emu.trace[failed]);
        EXPECT_TRUE(std::equal(END_PORT.begin(), END_PORT.end(), trace.end() - static_cast<long>(END_PORT.size())));
        EXPECT_EQ(counts["ioctl PPRELEASE"], 1u);
        EXPECT_EQ(counts["release_mode"], 0x100u);
    }
}

}  // namespace
