// VEKTRACE naming a file the run itself uses: the emulated cartridge's own
// files, the backup or save being written, the image or save being read. The
// trace is refused with one line, the command runs as without a trace, and
// every one of those files holds what it would hold without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

struct TraceCase {
    std::string name;
    std::string trace;               // VEKTRACE, relative to the working folder
    std::vector<std::string> args;   // file names relative to the working folder
    std::string refusal;             // what the line says the file is
    std::string result;              // the command's line when it worked
};

TEST(TraceFile, AFileOfTheRunIsRefusedAsTheTrace)
{
    const Bytes rom = synthetic(0x10000, 0x1B);
    const Bytes save(0x8000, 0x3C);
    const std::string is_cart = "is the emulated cartridge's own ";
    const std::string is_file = "is the file the command reads or writes";
    const std::vector<TraceCase> cases = {
        {"rom.bin", "cart/rom.bin", {"-bsa", "out.sav"}, is_cart + "rom.bin", "sram 256kbits saved\n"},
        {"ram.bin", "cart/ram.bin", {"-bsa", "out.sav"}, is_cart + "ram.bin", "sram 256kbits saved\n"},
        {"cart.conf", "cart/cart.conf", {"-bsa", "out.sav"}, is_cart + "cart.conf", "sram 256kbits saved\n"},
        {"report.txt", "cart/report.txt", {"-bsa", "out.sav"}, is_cart + "report.txt", "sram 256kbits saved\n"},
        {"power.txt, not there yet", "cart/power.txt", {"-bsa", "out.sav"}, is_cart + "power.txt",
         "sram 256kbits saved\n"},
        {"the backup, by another path", "./cart/../out.gb", {"-b", "out.gb"}, is_file, "Backup Rom success\n"},
        {"the save, there before", "old.sav", {"-bsa", "old.sav"}, is_file, "sram 256kbits saved\n"},
        {"the image verified", "game.gb", {"-v", "game.gb"}, is_file, "verify cart ok\n"},
        {"the save restored", "old.sav", {"-lsa", "old.sav"}, is_file, "write sram 256kbits ok\n"},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::string cart = tmp.file("cart");
        testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 4\npower = kept\n", rom);
        testsupport::write_file(cart + "/ram.bin", save);
        testsupport::write_file(tmp.file("game.gb"), rom);
        testsupport::write_file(tmp.file("old.sav"), Bytes(0x8000, 0x77));
        const std::string conf = testsupport::read_text(cart + "/cart.conf");

        std::vector<std::string> argv{testsupport::porter_bin()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = testsupport::run(argv, {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}, {"VEKTRACE", c.trace}},
                                       tmp.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::without_summary(r.err), "porter: VEKTRACE=" + c.trace + " " + c.refusal +
                             "; no trace is written (name another file for it)\n");
        EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;

        // Every file as the command leaves it without a trace.
        EXPECT_EQ(testsupport::read_text(cart + "/cart.conf"), conf);
        EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == rom);
        bool loaded = c.args[0] == "-lsa";
        EXPECT_TRUE(testsupport::read_file(cart + "/ram.bin") == (loaded ? Bytes(0x8000, 0x77) : save));
        EXPECT_TRUE(testsupport::read_file(tmp.file("game.gb")) == rom);
        if (c.args[0] == "-b") {
            EXPECT_TRUE(testsupport::read_file(tmp.file("out.gb")) == rom);
        }
        if (c.args[0] == "-bsa") {
            EXPECT_TRUE(testsupport::read_file(tmp.file(c.args[1])) == save);
        }
        EXPECT_EQ(testsupport::read_text(cart + "/power.txt").find("W +"), std::string::npos);
        EXPECT_EQ(testsupport::read_text(cart + "/report.txt").find("W +"), std::string::npos);
        EXPECT_EQ(violations(cart), 0);
    }
}

// A trace of its own is written as before.
TEST(TraceFile, AFileOfItsOwnIsWritten)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 4\n", synthetic(0x10000, 0x1B));
    RunResult r = testsupport::run({testsupport::porter_bin(), "-bsa", "out.sav"},
                                   {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}, {"VEKTRACE", "trace.txt"}},
                                   tmp.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_FALSE(testsupport::read_trace(tmp.file("trace.txt")).empty());
}

}  // namespace
