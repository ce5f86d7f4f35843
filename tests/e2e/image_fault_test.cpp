// The write and backup commands through the emulator's faults: units that
// read back wrong, a failing status byte,
// a bank that reads differently the first time.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/image_support.h"
#include "tests/support/bus_trace.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

struct WriteFault {
    std::string name;
    std::string kind;
    std::string fault;
    std::string after_length;  // console text after the file length line
    bool written;             // the chip holds the image afterwards
};

void check_write_fault(const WriteFault& c);

TEST(ImageFault, WriteThroughProgramFaults)
{
    const std::string mx = "erase ok\nGame Name = PORTER TEST\n";
    const std::string win = "Game Name = PORTER TEST\n";
    const std::string clean = "wvwvwrite cart ok\nvvverify cart ok\n";
    std::vector<WriteFault> cases = {
        {"macronix page wrong twice", "flash-16m", "bad_program_units = 2\n", mx + clean, true},
        {"macronix page wrong three times", "flash-16m", "bad_program_units = 3\n",
         mx + "wretry write error!!!\nwrite cart error at bank=0\n", false},
        {"winbond sector wrong 15 times", "flash-4m", "bad_program_units = 15\n", win + clean, true},
        {"winbond sector wrong 16 times", "flash-4m", "bad_program_units = 16\n",
         win + "wretry write error!!!\a\nwrite cart error at bank=0\n", false},
        // A unit whose last byte alone reads back wrong: the read-back must
        // compare the whole unit to see it.
        {"macronix last byte of a page wrong once", "flash-16m",
         "bad_program_units = 1\nbad_unit_byte = last\n", mx + clean, true},
        {"winbond last byte of a sector wrong once", "flash-4m",
         "bad_program_units = 1\nbad_unit_byte = last\n", win + clean, true},
        {"macronix middle byte of a page in bank 1 wrong once", "flash-16m",
         "bad_program_units = 1\nbad_unit_bank = 1\nbad_unit_index = 77\nbad_unit_byte = 0x40\n",
         mx + clean, true},
        // Tries are counted per unit: two units that each fail all but
        // their last try still go in.
        {"macronix two pages wrong twice each", "flash-16m",
         "bad_program_units = 4\nbad_unit_tries = 2\n", mx + clean, true},
        {"macronix pages wrong once each across a bank", "flash-16m",
         "bad_program_units = 128\nbad_unit_tries = 1\nbad_unit_bank = 1\n", mx + clean, true},
        {"winbond two sectors wrong 15 times each", "flash-4m",
         "bad_program_units = 30\nbad_unit_tries = 15\n", win + clean, true},
        {"winbond sectors wrong once each across a bank", "flash-4m",
         "bad_program_units = 64\nbad_unit_tries = 1\n", win + clean, true},
        // The fault where it was placed: bank 1's last page, three times.
        {"macronix last page of bank 1 wrong three times", "flash-16m",
         "bad_program_units = 3\nbad_unit_bank = 1\nbad_unit_index = 127\n",
         mx + "wvwretry write error!!!\nwrite cart error at bank=1\n", false},
        // A locked boot block keeps its data: a write into it fails where
        // it begins, and one that stays clear of it goes in.
        {"winbond first boot block locked", "flash-4m", "boot_block_locked = first\n",
         win + "wretry write error!!!\a\nwrite cart error at bank=0\n", false},
        {"winbond last boot block locked", "flash-4m", "boot_block_locked = last\n", win + clean, true},
        // The status byte after a page, through the write.
        {"macronix page status b0", "flash-16m", "status_byte = 0xb0\nstatus_byte_during = program\n",
         mx + "wFail in erase!!!\a\nwrite error !!!\nwrite cart error at bank=0\n", false},
        {"macronix page status 90", "flash-16m", "status_byte = 0x90\nstatus_byte_during = program\n",
         mx + "wFail in program!!!\a\nwrite error !!!\nwrite cart error at bank=0\n", false},
        {"macronix page status 84 then ready", "flash-16m",
         "status_byte = 0x84\nstatus_byte_reads = 50\nstatus_byte_during = program\n", mx + clean, true},
        {"macronix status fail", "flash-16m", "status_fail = program\n",
         mx + "wFail in program!!!\a\nwrite error !!!\nwrite cart error at bank=0\n", false},
        // The erase reports its own failure; nothing is programmed after it.
        {"macronix erase fails", "flash-16m", "status_fail = erase\n",
         "Fail in erase!!!\a\nerase error!!!\a\n", false},
    };
    for (const WriteFault& c : cases)
        check_write_fault(c);
}

void check_write_fault(const WriteFault& c)
{
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string cart = dir.file("cart");
    bool macronix = c.kind == "flash-16m";
    size_t capacity = macronix ? MACRONIX_BYTES : WINBOND_BYTES;
    testsupport::make_cart(cart, conf(c.kind, c.fault));
    Bytes image = synthetic(0x8000);
    testsupport::write_file(dir.file("game.gb"), image);
    std::string out = run_ok({dir.file("game.gb")}, cart);
    EXPECT_EQ(out, found_line() + "file length= 32768\n" + c.after_length);
    Bytes chip = testsupport::read_file(cart + "/rom.bin");
    if (c.written)
        EXPECT_TRUE(chip == erased_with(image, capacity));
    else
        EXPECT_FALSE(chip == erased_with(image, capacity));
}

// A write that fails in a locked block: after the failure the chip is asked
// whether the block is locked, and standard error says so; a unit that
// fails elsewhere gets no such line.
TEST(ImageFault, AWriteIntoALockedBlockSaysTheBlockIsLocked)
{
    struct Case {
        std::string name, kind, fault, said;
    };
    const std::vector<Case> cases = {
        {"winbond first boot block locked", "flash-4m", "boot_block_locked = first\n",
         "porter: bank 0 lies in a boot block of the 4 Mbit chip that is locked: it can be neither "
         "programmed nor erased\n"},
        {"macronix first sector protected", "flash-16m", "boot_block_locked = first\n",
         "porter: erasing the 16 Mbit chip, about 16 s\n"
         "porter: bank 0 lies in a sector of the 16 Mbit chip (banks 0-7) that is protected: it can be "
         "neither programmed nor erased\n"},
        {"winbond sector wrong 16 times", "flash-4m", "bad_program_units = 16\n", ""},
        {"macronix page wrong three times", "flash-16m", "bad_program_units = 3\n",
         "porter: erasing the 16 Mbit chip, about 16 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cart = dir.file("cart");
        size_t capacity = c.kind == "flash-16m" ? MACRONIX_BYTES : WINBOND_BYTES;
        testsupport::make_cart(cart, conf(c.kind, c.fault), Bytes(capacity, 0x00));
        testsupport::write_file(dir.file("game.gb"), synthetic(0x8000));
        RunResult r = run_on({dir.file("game.gb")}, cart);
        EXPECT_NE(r.out.find("write cart error at bank=0\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.said);
        EXPECT_EQ(violations(cart), 0);
    }
}

// A status failure on the first page: one page sent, and after it the chip
// gets no reset (no flash write cycle, mode 0x82, follows the page).
TEST(ImageFault, StatusFailureLeavesTheChipWithoutReset)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("flash-16m", "status_fail = program\n"));
    testsupport::write_file(dir.file("game.gb"), synthetic(0x8000));
    std::string trace_file = dir.file("trace.txt");
    RunResult r = run_on({dir.file("game.gb")}, cart, {{"VEKTRACE", trace_file}});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> trace = testsupport::read_trace(trace_file);
    std::vector<uint8_t> modes = testsupport::mode_writes(trace);
    size_t pages = std::count(modes.begin(), modes.end(), 0x83);
    EXPECT_EQ(pages, 1u);
    auto page = std::find(modes.begin(), modes.end(), 0x83);
    ASSERT_NE(page, modes.end());
    EXPECT_EQ(std::count(page, modes.end(), 0x82), 0);
    EXPECT_EQ(violations(cart), 0);
}

constexpr char UNCERTAIN_ONE[] =
    "Backup Rom uncertain: 1 bank read differently twice (marked X); make the backup again\a\n";

// A bank whose first reading differs from its second: the backup marks it
// and goes on, the file has its full length, and the run never ends in the
// success line but says the backup must be made again.
TEST(ImageFault, BackupGoesOnPastAnUnrepeatableRead)
{
    SKIP_WITHOUT_REAL_IMAGES();
    TempDir dir;
    std::string cart = dir.file("cart");
    Bytes image = real_image("mooneye/mbc5_rom_512kb.gb");
    testsupport::make_cart(cart, conf("mbc5", "flaky_read_bank = 2\nflaky_read_offset = 0x10\n"), image);
    std::string saved = dir.file("saved.gb");
    std::string out = run_ok({"-b", saved}, cart);
    std::string tail = std::string("rv.rv.rv error at 8010!\a\nX.rv.") + UNCERTAIN_ONE;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    Bytes got = testsupport::read_file(saved);
    ASSERT_EQ(got.size(), image.size());
    // Every byte but the one read wrong the first time is the cartridge's.
    got[2 * BANK + 0x10] = image[2 * BANK + 0x10];
    EXPECT_TRUE(got == image);
}

// Without the real images: one uncertain bank on an ordinary cartridge and
// on a flash cartridge backed up whole.
TEST(ImageFault, BackupWithAnUncertainBankSaysToBackUpAgain)
{
    struct Case {
        std::string name, conf;
        Bytes rom;
        std::string option, tail;
        size_t size;
    };
    Bytes mbc5 = synthetic(0x10000, 0x19);
    const std::vector<Case> cases = {
        {"mbc5 -b", conf("mbc5", "flaky_read_bank = 1\nflaky_read_offset = 0x123\n"), mbc5, "-b",
         std::string("rv.rv error at 4123!\a\nX.rv.rv.") + UNCERTAIN_ONE, mbc5.size()},
        {"flash-4m -ba", conf("flash-4m", "flaky_read_bank = 31\n"), erased_with(mbc5, WINBOND_BYTES),
         "-ba", std::string("v error at 7c000!\a\nX.") + UNCERTAIN_ONE, WINBOND_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, c.conf, c.rom);
        std::string saved = dir.file("saved.gb");
        std::string out = run_ok({c.option, saved}, cart);
        ASSERT_GE(out.size(), c.tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail);
        EXPECT_EQ(out.find("success"), std::string::npos) << out;
        EXPECT_EQ(testsupport::read_file(saved).size(), c.size);
    }
}

}  // namespace
