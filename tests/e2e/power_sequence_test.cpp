// Commands one after another on a cartridge that stays powered (power =
// kept): each command meets the bank controller, the flash chip and the
// adapter as the previous command left them, as on a real card, and must
// still do exactly what it says.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/e2e/image_support.h"
#include "tests/support/held_run.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

const std::string KEPT = "power = kept\n";

// A 2 MB MBC1 image with 32 KB of RAM whose banks all differ.
Bytes mbc1_2mb()
{
    romgen::Options o;
    o.type = 0x03;
    o.rom_code = 6;
    o.ram_code = 3;
    return romgen::make(o);
}

}  // namespace

// Saving the RAM leaves the MBC1 in banking mode 1 with upper bits 3 (the
// last RAM bank). The backup that follows must read bank 0 and every bank
// of 0x20, 0x40 and 0x60 as themselves all the same.
TEST(PowerSequence, BackupAfterARamSaveOnA2MbMbc1)
{
    TempDir dir;
    const std::string cart = dir.file("cart");
    const Bytes image = mbc1_2mb();
    testsupport::make_cart(cart, conf("mbc1", KEPT), image);
    Bytes ram(0x8000);
    for (size_t i = 0; i < ram.size(); ++i)
        ram[i] = static_cast<uint8_t>(i >> 13 ^ i);
    testsupport::write_file(cart + "/ram.bin", ram);

    run_ok({"-bsa", dir.file("save.sav")}, cart);
    EXPECT_EQ(testsupport::read_file(dir.file("save.sav")), ram);
    ASSERT_TRUE(testsupport::file_exists(cart + "/power.txt"));

    run_ok({"-b", dir.file("backup.gb")}, cart);
    EXPECT_TRUE(testsupport::read_file(dir.file("backup.gb")) == image);
    EXPECT_EQ(run_ok({"-v", dir.file("backup.gb")}, cart).find("verify cart ok\n") != std::string::npos,
              true);
    // And the RAM once more, after the backup left its own registers.
    run_ok({"-bsa", dir.file("again.sav")}, cart);
    EXPECT_EQ(testsupport::read_file(dir.file("again.sav")), ram);
}

// A write cut short by a failed page leaves the Macronix-type chip
// answering status reads, without the reset. The next commands must find
// the chip all the same, and erase it.
TEST(PowerSequence, IdentifyAndEraseAfterAnInterruptedWrite)
{
    TempDir dir;
    const std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("flash-16m", KEPT + "status_byte = 0x90\nstatus_byte_during = program\n"));
    testsupport::write_file(dir.file("game.gb"), synthetic(0x8000));

    std::string out = run_ok({dir.file("game.gb")}, cart);
    EXPECT_NE(out.find("write error !!!\nwrite cart error at bank=0\n"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::read_file(cart + "/rom.bin") == Bytes(MACRONIX_BYTES, 0xFF));

    EXPECT_EQ(run_ok({"-i"}, cart), found_line() +
                                        "Manufacturer Code : c2\nDevice Code : f1\n"
                                        "First 16k protection Code : 0\n");
    EXPECT_EQ(run_ok({"-e"}, cart), found_line() + "erase ok\n");
    EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == Bytes(MACRONIX_BYTES, 0xFF));
}

// -i leaves the Winbond-type chip's bank register at 31 (the last block's
// code); the backup and verify that follow must still read every bank.
TEST(PowerSequence, BackupAfterIdentifyOnTheWinbondType)
{
    TempDir dir;
    const std::string cart = dir.file("cart");
    const Bytes image = synthetic(0x80000, 0x01);
    testsupport::make_cart(cart, conf("flash-4m", KEPT), image);

    const std::string id = run_ok({"-i"}, cart);
    EXPECT_NE(id.find("Last 16k protection Code : fe\n"), std::string::npos) << id;
    run_ok({"-b", dir.file("backup.gb")}, cart);
    EXPECT_TRUE(testsupport::read_file(dir.file("backup.gb")) == image);
    run_ok({"-i"}, cart);
    EXPECT_EQ(run_ok({"-v", dir.file("backup.gb")}, cart), found_line() + clean_verify_text(image));
    // A write then runs from where -v left the card.
    Bytes other = synthetic(0x10000, 0x01, "OTHER GAME");
    testsupport::write_file(dir.file("other.gb"), other);
    EXPECT_EQ(run_ok({dir.file("other.gb")}, cart), found_line() + clean_write_text(other, false));
}

// A write stopped by a signal in the middle of a bank, on both chips: the
// card stays powered, so the next runs meet the chip, its bank register and
// the adapter as the stopped run left them. -i must still show the codes,
// and a new write must put the whole image in.
TEST(PowerSequence, IdentifyAndWriteAgainAfterAStoppedWrite)
{
    for (const std::string kind : {"flash-4m", "flash-16m"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf(kind, KEPT));
        const Bytes image = synthetic(0x10000);
        testsupport::write_file(dir.file("game.gb"), image);
        std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
        testsupport::HeldRun run({"game.gb"}, env, dir.path(), {"83", 70},
                                 [](pid_t pid) { kill(pid, SIGINT); });
        RunResult r = run.finish();
        ASSERT_TRUE(run.acted());
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        ASSERT_TRUE(testsupport::file_exists(cart + "/power.txt"));

        const std::string codes = kind == "flash-4m"
                                      ? "Manufacturer Code : da\nDevice Code : 46\n"
                                        "First 16k protection Code : fe\nLast 16k protection Code : fe\n"
                                      : "Manufacturer Code : c2\nDevice Code : f1\n"
                                        "First 16k protection Code : 0\n";
        EXPECT_EQ(run_ok({"-i"}, cart), found_line() + codes);
        EXPECT_EQ(run_ok({dir.file("game.gb")}, cart),
                  found_line() + clean_write_text(image, kind == "flash-16m"));
        EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") ==
                    erased_with(image, kind == "flash-4m" ? WINBOND_BYTES : MACRONIX_BYTES));
    }
}
