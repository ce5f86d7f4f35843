// Chip erase of both families in process: the six command cycles, the
// completion polls at the last cycle's address, the closing reset and what
// is left in the chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flash/erase.h"
#include "flash/sector_erase.h"
#include "tests/unit/bank_flash_rig.h"

using namespace bankrig;

namespace {

Bytes patterned(size_t size)
{
    Bytes rom(size);
    for (size_t n = 0; n < size; ++n)
        rom[n] = static_cast<uint8_t>(n * 7 + (n >> 14));
    return rom;
}

bool all_erased(const Bytes& b)
{
    return !b.empty() && std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0xFF; });
}

}  // namespace

TEST(WinbondErase, SixCyclesThenTogglePollAt5555)
{
    Rig rig("cartridge = flash-4m\n", patterned(0x80000));
    eeprom_type = 4;
    int8_t result = 0;
    std::string out = stdout_of([&] { result = erase(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "erase ok!\n");

    auto cycles = rig.cycles();
    std::vector<Cycle> flash = only(cycles, Cycle::flash_write);
    EXPECT_EQ(flash, (std::vector<Cycle>{fw(0x5555, 0xAA), fw(0x2AAA, 0x55), fw(0x5555, 0x80),
                                         fw(0x5555, 0xAA), fw(0x2AAA, 0x55), fw(0x5555, 0x10)}));
    auto reads = only(cycles, Cycle::read);
    ASSERT_GE(reads.size(), 2u);
    for (const Cycle& r : reads) {
        EXPECT_EQ(r.address, 0x5555);
        EXPECT_EQ(r.flash_bank, 1);
        EXPECT_EQ(r.mode, MODE_SINGLE);
    }
    // The poll ends at the first two reads whose bit 6 agree.
    size_t last = reads.size() - 1;
    EXPECT_EQ(reads[last].value & 0x40, reads[last - 1].value & 0x40);
    for (size_t n = 1; n < last; ++n)
        EXPECT_NE(reads[n].value & 0x40, reads[n - 1].value & 0x40) << n;
    // Nothing follows the poll: no reset for this family.
    EXPECT_EQ(cycles.back().kind, Cycle::read);
    rig.finish();
    EXPECT_TRUE(all_erased(rig.rom()));
    rig.expect_no_violations();
}

TEST(MacronixErase, SixCyclesStatusAt6AAAThenReset)
{
    // Any kind other than 4 takes this path.
    for (uint8_t kind : {uint8_t{16}, uint8_t{0}}) {
        SCOPED_TRACE(int(kind));
        Rig rig("cartridge = flash-16m\nchip_erase_ms = 5\n", patterned(0x200000));
        eeprom_type = kind;
        int8_t result = 0;
        std::string out = stdout_of([&] { result = erase(); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "erase ok\n");

        auto cycles = rig.cycles();
        auto flash = only(cycles, Cycle::flash_write);
        EXPECT_EQ(flash, (std::vector<Cycle>{fw(0x6AAA, 0xAA), fw(0x5554, 0x55), fw(0x6AAA, 0x80),
                                             fw(0x6AAA, 0xAA), fw(0x5554, 0x55), fw(0x6AAA, 0x10),
                                             fw(0x6AAA, 0xAA), fw(0x5554, 0x55),
                                             fw(0x6AAA, 0xF0)}));
        auto reads = only(cycles, Cycle::read);
        ASSERT_GE(reads.size(), 1u);
        for (const Cycle& r : reads) {
            EXPECT_EQ(r.address, 0x6AAA);
            EXPECT_EQ(r.flash_bank, 2);
        }
        EXPECT_EQ(reads.back().value & 0xFC, 0x80);
        // With 5 ms of erase the chip is seen busy first.
        EXPECT_GT(reads.size(), 1u);
        rig.finish();
        EXPECT_TRUE(all_erased(rig.rom()));
        rig.expect_no_violations();
    }
}

// The failures: the status line of the wait, the family's error line, and
// the reset that the Macronix-type chip gets on both outcomes.
TEST(MacronixErase, FailBitReportsAndStillResets)
{
    Rig rig("cartridge = flash-16m\nchip_erase_ms = 1\nstatus_fail = erase\n");
    eeprom_type = 16;
    int8_t result = 0;
    std::string out = stdout_of([&] { result = erase(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "Fail in erase!!!\a\nerase error!!!\a\n");
    auto flash = only(rig.cycles(), Cycle::flash_write);
    ASSERT_EQ(flash.size(), 9u);
    EXPECT_EQ(flash.back(), fw(0x6AAA, 0xF0));
    rig.expect_no_violations();
}

// The sector erase: the five prefix cycles, 0x30 at the sector's first byte
// (bank sector x 8; sector 0 through the fixed area), the status wait there
// and the reset. Only that sector's 128 KB are erased.
TEST(MacronixSectorErase, PrefixThenSectorAddressStatusThereThenReset)
{
    struct Case {
        uint8_t sector;
        uint16_t address;  // cartridge address of the sixth cycle
        int bank;
    };
    for (const Case& c : {Case{0, 0x0000, 0}, Case{1, 0x4000, 8}, Case{15, 0x4000, 120}}) {
        SCOPED_TRACE(int(c.sector));
        Rig rig("cartridge = flash-16m\nsector_erase_ms = 3\n", patterned(0x200000));
        eeprom_type = 16;
        int8_t result = 0;
        std::string out = stdout_of([&] { result = mx_sector_erase(c.sector); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "");
        auto cycles = rig.cycles();
        auto flash = only(cycles, Cycle::flash_write);
        ASSERT_EQ(flash.size(), 9u);
        EXPECT_EQ(std::vector<Cycle>(flash.begin(), flash.begin() + 5),
                  (std::vector<Cycle>{fw(0x6AAA, 0xAA), fw(0x5554, 0x55), fw(0x6AAA, 0x80),
                                      fw(0x6AAA, 0xAA), fw(0x5554, 0x55)}));
        EXPECT_EQ(flash[5].address, c.address);
        EXPECT_EQ(flash[5].value, 0x30);
        EXPECT_EQ(flash[5].flash_bank, c.bank);
        EXPECT_EQ(flash.back(), fw(0x6AAA, 0xF0));
        auto reads = only(cycles, Cycle::read);
        ASSERT_GT(reads.size(), 1u);  // busy first, with 3 ms of erase
        for (const Cycle& r : reads) {
            EXPECT_EQ(r.address, c.address);
            EXPECT_EQ(r.flash_bank, c.bank);
        }
        rig.finish();
        Bytes expected = patterned(0x200000);
        std::fill(expected.begin() + c.sector * 0x20000, expected.begin() + (c.sector + 1) * 0x20000, 0xFF);
        EXPECT_TRUE(rig.rom() == expected);
        rig.expect_no_violations();
    }
}

TEST(MacronixSectorErase, FailBitReportsAndStillResets)
{
    Rig rig("cartridge = flash-16m\nsector_erase_ms = 1\nstatus_fail = erase\n", patterned(0x200000));
    eeprom_type = 16;
    int8_t result = 0;
    std::string out = stdout_of([&] { result = mx_sector_erase(3); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "Fail in erase!!!\a\nerase error!!!\a\n");
    auto flash = only(rig.cycles(), Cycle::flash_write);
    ASSERT_EQ(flash.size(), 9u);
    EXPECT_EQ(flash.back(), fw(0x6AAA, 0xF0));
    rig.finish();
    EXPECT_TRUE(rig.rom() == patterned(0x200000));
    rig.expect_no_violations();
}
