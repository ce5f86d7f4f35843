// The whole console text of a write and of a backup, as a user sees it.
#include <gtest/gtest.h>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

TEST(ImageConsole, WholeWriteOnEachFlashKind)
{
    struct Case {
        std::string kind;
        Bytes image;
        std::string text;
    };
    std::vector<Case> cases = {
        {"flash-16m", synthetic(0x8000),
         testsupport::card_found_line() +
         "file length= 32768\n"
         "erase ok\n"
         "Game Name = PORTER TEST\n"
         "wvwvwrite cart ok\n"
         "vvverify cart ok\n"},
        {"flash-4m", synthetic(0x10000, 0x19, "FOUR BANKS"),
         testsupport::card_found_line() +
         "file length= 65536\n"
         "Game Name = FOUR BANKS\n"
         "wvwvwvwvwrite cart ok\n"
         "vvvvverify cart ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf(c.kind));
        testsupport::write_file(dir.file("game.gb"), c.image);
        RunResult r = run_on({dir.file("game.gb")}, cart);
        EXPECT_EQ(r.status, 0);
        // The one line before the 16 Mbit chip's erase: its typical time.
        EXPECT_EQ(testsupport::without_summary(r.err), c.kind == "flash-16m" ? "porter: erasing the 16 Mbit chip, about 16 s\n" : "");
        EXPECT_EQ(testsupport::strip_banner(r.out), c.text);
        EXPECT_EQ(violations(cart), 0);
    }
}

TEST(ImageConsole, WholeBackupByHeader)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    Bytes image = synthetic(0x10000, 0x19, "EXACT BACKUP");
    testsupport::make_cart(cart, conf("mbc5"), image);
    RunResult r = run_on({"-b", dir.file("saved.gb")}, cart);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_EQ(testsupport::strip_banner(r.out),
              testsupport::card_found_line() +
              "checking rom information...\n"
              "Game Name = EXACT BACKUP\n"
              "Cartridge type(25) = ROM+MBC5\n"
              "Rom size(1) = 512kBit = 64kB = 4 banks\n"
              "Ram size(0) = None\n"
              "rv.rv.rv.rv.Backup Rom success\n");
    EXPECT_TRUE(testsupport::read_file(dir.file("saved.gb")) == image);
    EXPECT_EQ(violations(cart), 0);
}

// Programming a whole 4 Mbit image takes longer than a few seconds: one
// line on standard error says so before it starts, from the chip's typical
// sector time (2048 sectors of 5 ms, each with its transfer and read-back)
// and the bank checks.
TEST(ImageConsole, ALongWriteSaysHowLongItTakes)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("flash-4m"));
    Bytes image = synthetic(0x80000);
    testsupport::write_file(dir.file("game.gb"), image);
    RunResult r = run_on({dir.file("game.gb")}, cart);
    EXPECT_EQ(testsupport::without_summary(r.err), "porter: programming 32 banks (512 KB) and verifying them, about 13 s\n");
    EXPECT_EQ(testsupport::strip_banner(r.out), testsupport::card_found_line() + clean_write_text(image, false));
}

}  // namespace
