// Whole commands through VEKIO=ppdev, played by the fake ppdev device over
// an emulated cartridge, against the same commands through VEKIO=emu on a
// copy of that cartridge: the console, the exit status, the files, the
// emulator's report and every line of the trace are the same, but for the
// status writes: through ppdev each is a read of the port chip's status
// register, which makes no cycle on the cable, so the adapter counts one
// access (and one access's modelled time) fewer for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"
#include "tests/support/fake_ppdev.h"

namespace {

using namespace imagetest;
using testsupport::FakePpdev;
using testsupport::TempDir;

struct CommandCase {
    std::string name;
    std::string conf;
    Bytes rom;                           // rom.bin of the cartridge (empty: none yet)
    std::map<std::string, Bytes> files;  // files in the working directory
    std::vector<std::string> args;
    std::string must_show;               // a line the command prints when it works
};

Bytes pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t k = 0; k < size; ++k)
        b[k] = static_cast<uint8_t>(seed + k * 7 + (k >> 8));
    return b;
}

// One world: a cartridge directory, a working directory with the files, and
// the result of running the command there.
struct World {
    std::string cart, work, trace;
    RunResult result;
};

World prepare(const std::string& root, const CommandCase& c)
{
    World w{root + "/cart", root + "/files", root + "/trace.txt", {}};
    testsupport::make_cart(w.cart, c.conf, c.rom);
    std::filesystem::create_directories(w.work);
    for (const auto& [name, data] : c.files)
        testsupport::write_file(w.work + "/" + name, data);
    return w;
}

std::vector<std::string> argv_of(const CommandCase& c)
{
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return argv;
}

std::map<std::string, Bytes> files_in(const std::string& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = testsupport::read_file(entry.path().string());
    return files;
}

// The emulator's report as the same run through ppdev leaves it: without
// the status writes' accesses, of 1 µs each by default.
std::string without_status_writes(const std::string& report, const std::vector<std::string>& trace)
{
    long writes = std::count(trace.begin(), trace.end(), "W +1 01");
    std::istringstream in(report);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"accesses: ", "modelled_time_us: "}) {
            if (line.rfind(key, 0) == 0)
                line = key + std::to_string(std::stol(line.substr(std::strlen(key))) - writes);
        }
        out += line + "\n";
    }
    return out;
}

// The files of a directory, the emulator's report aside.
std::map<std::string, Bytes> cart_files_in(const std::string& dir)
{
    std::map<std::string, Bytes> files = files_in(dir);
    files.erase("report.txt");
    return files;
}

void expect_same_run(const CommandCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::filesystem::create_directories(tmp.file("emu"));
    std::filesystem::create_directories(tmp.file("pp"));
    World emu = prepare(tmp.file("emu"), c);
    World pp = prepare(tmp.file("pp"), c);
    emu.result = testsupport::run(argv_of(c),
                                  {{"VEKIO", "emu:" + emu.cart}, {"VEKPORT", "378"}, {"VEKTRACE", emu.trace}},
                                  emu.work);
    FakePpdev device(tmp.path(), pp.cart);
    auto env = device.env();
    env["VEKPORT"] = "378";
    env["VEKTRACE"] = pp.trace;
    pp.result = testsupport::run(argv_of(c), env, pp.work);

    EXPECT_EQ(pp.result.status, emu.result.status);
    EXPECT_EQ(pp.result.out, emu.result.out);
    // The summary lines differ in their time: the ppdev run is timed on the
    // machine's clock, the emulated one on the modelled time.
    EXPECT_EQ(testsupport::without_summary(pp.result.err), testsupport::without_summary(emu.result.err));
    EXPECT_NE(emu.result.out.find(c.must_show), std::string::npos) << emu.result.out;
    std::vector<std::string> emu_trace = testsupport::read_trace(emu.trace);
    std::vector<std::string> pp_trace = testsupport::read_trace(pp.trace);
    EXPECT_EQ(pp_trace.size(), emu_trace.size());
    EXPECT_TRUE(pp_trace == emu_trace) << "traces differ";
    EXPECT_TRUE(files_in(pp.work) == files_in(emu.work)) << "working files differ";
    EXPECT_TRUE(cart_files_in(pp.cart) == cart_files_in(emu.cart)) << "cartridge files differ";
    EXPECT_EQ(testsupport::read_text(pp.cart + "/report.txt"),
              without_status_writes(testsupport::read_text(emu.cart + "/report.txt"), emu_trace));
    EXPECT_EQ(violations(emu.cart), 0);

    // The port was claimed, set back to compatibility mode, released and
    // closed by the program itself.
    auto counts = device.counts();
    EXPECT_EQ(counts["ioctl PPCLAIM"], 1u);
    EXPECT_EQ(counts["ioctl PPRELEASE"], 1u);
    EXPECT_EQ(counts["released"], 1u);
    EXPECT_EQ(counts["release_mode"], 0x100u);  // compatibility mode
    EXPECT_EQ(counts["released by close"], 0u);
    EXPECT_EQ(counts["closed"], 1u);
    EXPECT_EQ(counts["refused unclaimed"], 0u);
    EXPECT_EQ(counts["control bits dropped"], 0u);
    EXPECT_EQ(counts["direction through control"], 0u);
    EXPECT_EQ(counts["compat negotiated by close"], 0u);
}

TEST(PpdevCommands, SameAsTheEmulatorBackend)
{
    Bytes image64 = synthetic(0x10000);
    Bytes mbc5 = synthetic(0x20000, 0x1B);  // MBC5 + RAM + battery, 128 KB
    const std::string ordinary = "cartridge = mbc5\nram_banks = 4\n";
    const std::string mx = conf("flash-16m");
    const std::string win = conf("flash-4m");
    Bytes mx_chip = erased_with(image64, MACRONIX_BYTES);
    Bytes win_chip = erased_with(image64, WINBOND_BYTES);
    std::vector<CommandCase> cases = {
        {"write + verify, Macronix-type", mx, {}, {{"game.gb", image64}}, {"game.gb"}, "verify cart ok\n"},
        {"write + verify, Winbond-type", win, {}, {{"game.gb", image64}}, {"-l", "game.gb"}, "verify cart ok\n"},
        {"-b, ordinary", ordinary, mbc5, {}, {"-b", "saved.gb"}, "Backup Rom success\n"},
        {"-b, flash", mx, mx_chip, {}, {"-b", "saved.gb"}, "Backup Rom success\n"},
        {"-ba, flash", win, win_chip, {}, {"-ba", "saved.gb"}, "Backup Rom success\n"},
        {"-v, ordinary", ordinary, mbc5, {{"game.gb", mbc5}}, {"-v", "game.gb"}, "verify cart ok\n"},
        {"-v, flash", mx, mx_chip, {{"game.gb", image64}}, {"-v", "game.gb"}, "verify cart ok\n"},
        {"-bsa, ordinary", ordinary, mbc5, {}, {"-bsa", "ram.sav"}, "sram 256kbits saved"},
        {"-bsa, flash", mx, mx_chip, {}, {"-bsa", "ram.sav"}, "saved"},
        {"-lsa, ordinary", ordinary, mbc5, {{"ram.sav", pattern(0x8000, 1)}}, {"-lsa", "ram.sav"}, " ok"},
        {"-lsa, flash", mx, mx_chip, {{"ram.sav", pattern(0x20000, 2)}}, {"-lsa", "ram.sav"}, " ok"},
        {"-bs1, ordinary", ordinary, mbc5, {}, {"-bs1", "bank.sav"}, "saved from bank 1"},
        {"-ls1, flash", win, win_chip, {{"bank.sav", pattern(0x2000, 3)}}, {"-ls1", "bank.sav"}, "at bank 1 ok"},
        {"-i, flash", mx, {}, {}, {"-i"}, "Manufacturer Code : c2\n"},
        {"-i, ordinary", ordinary, mbc5, {}, {"-i"}, "VEK card found at port 378.\n"},
        {"-e, flash", win, win_chip, {}, {"-e"}, "erase ok!"},
        {"-e, ordinary", ordinary, mbc5, {}, {"-e"}, "VEK card found at port 378.\n"},
    };
    for (const CommandCase& c : cases)
        expect_same_run(c);
}

}  // namespace
