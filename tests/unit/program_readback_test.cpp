// The read-back of a program unit that differs in the middle of the unit:
// the reading stops at that byte, the same unit is written again, and the
// bank goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/program.h"
#include "tests/unit/program_rig.h"

namespace {

using namespace programtest;


struct MiddleCase {
    const char* conf;
    uint8_t kind;
    size_t unit;          // index of the faulty unit among the first tries
    uint8_t unit_high;    // its address-high byte (bank 1, page 2)
    uint8_t unit_low;
    size_t units;         // program units of a whole bank
};

TEST(ProgramReadBack, DifferenceInsideAUnitStopsTheReadingThereAndRetries)
{
    // The first reading of byte 0x237 of bank 1 (page 2, byte 0x37) comes
    // back with every bit flipped; every later reading is right.
    const std::string fault = "flaky_read_bank = 1\nflaky_read_offset = 0x237\n";
    std::vector<MiddleCase> cases = {
        {"cartridge = flash-4m\n", FLASH_WINBOND, 2, 0x42, 0x00, 64},
        {"cartridge = flash-16m\n", FLASH_MACRONIX, 4, 0x42, 0x00, 128},
    };
    for (const MiddleCase& c : cases) {
        SCOPED_TRACE(c.conf);
        Rig rig(std::string(c.conf) + fault);
        eeprom_type = c.kind;
        fill_bank_pattern(9);
        Bytes expected(mix, mix + BANK);
        int8_t result = -1;
        std::string out = stdout_of([&] { result = write_eeprom_16k(1); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "wv");

        std::vector<std::string> trace = rig.trace();
        std::vector<FlashBlock> blocks = flash_blocks(trace);
        ASSERT_EQ(blocks.size(), c.units + 1);
        // The faulty unit is sent twice in a row, the same data each time.
        const FlashBlock& first = blocks[c.unit];
        const FlashBlock& again = blocks[c.unit + 1];
        EXPECT_EQ(first.high, c.unit_high);
        EXPECT_EQ(first.low, c.unit_low);
        EXPECT_EQ(again.high, c.unit_high);
        EXPECT_EQ(again.low, c.unit_low);
        Bytes unit_data(expected.begin() + 0x200, expected.begin() + 0x200 + first.data.size());
        EXPECT_EQ(first.data, unit_data);
        EXPECT_EQ(again.data, unit_data);

        // Its read-back: the reads after the last switch to block mode
        // before the second try. 0x37 bytes agree, the 0x38th differs, and
        // nothing after it is read.
        size_t block_mode = 0;
        TraceModel m;
        for (size_t n = 0; n < again.line; ++n) {
            int reg = -1;
            uint8_t value = 0;
            if (m.apply(trace[n], reg, value) && reg == 2 && value == MODE_BLOCK && n > first.line)
                block_mode = n;
        }
        ASSERT_GT(block_mode, first.line);
        Bytes reads = reads_between(trace, block_mode, again.line);
        ASSERT_EQ(reads.size(), 0x38u);
        EXPECT_TRUE(std::equal(reads.begin(), reads.begin() + 0x37, expected.begin() + 0x200));
        EXPECT_EQ(reads[0x37], uint8_t(~expected[0x237]));

        Bytes rom = rig.rom();
        EXPECT_TRUE(Bytes(rom.begin() + BANK, rom.begin() + 2 * BANK) == expected);
        EXPECT_TRUE(testsupport::no_violations(rig.report()));
    }
}

}  // namespace
