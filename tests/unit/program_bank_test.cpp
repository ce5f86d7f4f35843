// Programming one bank into either flash family: what goes over the port,
// what lands in the chip, the retries and the failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/program.h"
#include "tests/unit/program_rig.h"

namespace {

using namespace programtest;


const char* WINBOND = "cartridge = flash-4m\n";
const char* MACRONIX = "cartridge = flash-16m\n";

Bytes bank_of(const Bytes& rom, uint32_t b)
{
    return Bytes(rom.begin() + b * BANK, rom.begin() + (b + 1) * BANK);
}

Bytes mix_bytes(uint32_t from, uint32_t n) { return Bytes(mix + from, mix + from + n); }

TEST(ProgramBank, UnknownFlashKindTouchesNothing)
{
    Rig rig(MACRONIX, {}, NOT_STARTED);
    eeprom_type = FLASH_NONE;
    fill_bank_pattern(1);
    int8_t result = 0;
    std::string out = stdout_of([&] { result = write_eeprom_16k(3); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(rig.trace().empty());
    EXPECT_EQ(rig.rom(), Bytes(0x200000, 0xFF));
}

// Bank 5 through the window 0x4000-0x7FFF: sector j sits at cartridge page
// 0x40 + j, flash address 0x14000 + j * 256.
TEST(ProgramBank, WinbondSectorsGoBackToBackAfterOneLatch)
{
    Rig rig(WINBOND);
    eeprom_type = FLASH_WINBOND;
    fill_bank_pattern(5);
    Bytes expected = mix_bytes(0, BANK);
    int8_t result = -1;
    std::string out = stdout_of([&] { result = win_write_eeprom_16k(5); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "wv");
    EXPECT_EQ(j, 64u);
    EXPECT_EQ(idx, 0x4000u);

    std::vector<std::string> trace = rig.trace();
    std::vector<FlashBlock> blocks = flash_blocks(trace);
    ASSERT_EQ(blocks.size(), 64u);
    for (uint32_t page = 0; page < 64; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(blocks[page].high, 0x40 + page);
        EXPECT_EQ(blocks[page].low, 0x00);
        EXPECT_EQ(blocks[page].data, Bytes(expected.begin() + page * 256, expected.begin() + (page + 1) * 256));
        // Single mode right after the data: control 0x05 for the mode select.
        EXPECT_EQ(blocks[page].after, "W +2 05");
    }
    Bytes rom = rig.rom();
    EXPECT_EQ(bank_of(rom, 5), expected);
    // Nothing else of the chip was written.
    EXPECT_EQ(std::count(rom.begin(), rom.end(), 0xFF), long(rom.size() - BANK) + long(std::count(expected.begin(), expected.end(), 0xFF)));
    EXPECT_TRUE(testsupport::no_violations(rig.report()));
}

// The sector's toggle poll reads its last byte (low address 0xFF, high byte
// kept), then the read-back restarts at low 0x00 without a new high byte.
TEST(ProgramBank, WinbondPollAndReadBackStayInTheSector)
{
    Rig rig(WINBOND);
    eeprom_type = FLASH_WINBOND;
    fill_bank_pattern(9);
    Bytes expected = mix_bytes(0, BANK);
    stdout_of([&] { win_write_eeprom_16k(0); });
    std::vector<std::string> trace = rig.trace();
    std::vector<FlashBlock> blocks = flash_blocks(trace);
    ASSERT_EQ(blocks.size(), 64u);
    // From the end of sector 0's data to the next protected write prefix:
    // only the low register is latched (0xFF, then 0x00), never the high one.
    TraceModel m;
    std::vector<std::pair<int, uint8_t>> latches;
    size_t data_end = blocks[0].line + 3 + 256;
    for (size_t n = 0; n < blocks[1].line; ++n) {
        int reg = -1;
        uint8_t value = 0;
        if (m.apply(trace[n], reg, value) && n >= data_end && (reg == 0 || reg == 1))
            latches.push_back({reg, value});
    }
    ASSERT_GE(latches.size(), 2u);
    EXPECT_EQ(latches[0], std::make_pair(0, uint8_t(0xFF)));
    EXPECT_EQ(latches[1], std::make_pair(0, uint8_t(0x00)));
    // The read-back of sector 0 is 256 reads equal to the data.
    Bytes reads = reads_between(trace, data_end, blocks[1].line);
    ASSERT_GE(reads.size(), 256u);
    EXPECT_EQ(Bytes(reads.end() - 256, reads.end()), Bytes(expected.begin(), expected.begin() + 256));
    EXPECT_EQ(bank_of(rig.rom(), 0), expected);
}

// Bank 5: the 128-byte pages of page j at 0x40 + j, low 0x00 then 0x80.
TEST(ProgramBank, MacronixPagesGoBackToBackAfterOneLatch)
{
    Rig rig(MACRONIX);
    eeprom_type = FLASH_MACRONIX;
    fill_bank_pattern(5);
    Bytes expected = mix_bytes(0, BANK);
    int8_t result = -1;
    std::string out = stdout_of([&] { result = mx_write_eeprom_16k(5); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "wv");
    EXPECT_EQ(j, 64u);
    EXPECT_EQ(idx, 0x4000u);

    std::vector<FlashBlock> blocks = flash_blocks(rig.trace());
    ASSERT_EQ(blocks.size(), 128u);
    for (uint32_t unit = 0; unit < 128; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(blocks[unit].high, 0x40 + unit / 2);
        EXPECT_EQ(blocks[unit].low, unit % 2 ? 0x80 : 0x00);
        EXPECT_EQ(blocks[unit].data, Bytes(expected.begin() + unit * 128, expected.begin() + (unit + 1) * 128));
        EXPECT_EQ(blocks[unit].after, "W +2 05");
    }
    EXPECT_EQ(bank_of(rig.rom(), 5), expected);
    EXPECT_TRUE(testsupport::no_violations(rig.report()));
}

// Bank 0 is reached through the fixed area: page 0x12 at 0x1200 and 0x1280.
TEST(ProgramBank, BankZeroUsesTheFixedArea)
{
    for (const char* conf : {WINBOND, MACRONIX}) {
        SCOPED_TRACE(conf);
        Rig rig(conf);
        eeprom_type = conf == WINBOND ? FLASH_WINBOND : FLASH_MACRONIX;
        fill_bank_pattern(0);
        Bytes expected = mix_bytes(0, BANK);
        int8_t result = -1;
        stdout_of([&] { result = write_eeprom_16k(0); });
        EXPECT_EQ(result, 0);
        std::vector<FlashBlock> blocks = flash_blocks(rig.trace());
        size_t per_page = conf == WINBOND ? 1 : 2;
        ASSERT_EQ(blocks.size(), 64 * per_page);
        EXPECT_EQ(blocks[0x12 * per_page].high, 0x12);
        EXPECT_EQ(blocks[0x12 * per_page].low, 0x00);
        if (per_page == 2) {
            EXPECT_EQ(blocks[0x12 * 2 + 1].high, 0x12);
            EXPECT_EQ(blocks[0x12 * 2 + 1].low, 0x80);
        }
        EXPECT_EQ(bank_of(rig.rom(), 0), expected);
    }
}

struct RetryCase {
    const char* conf;
    uint8_t kind;
    uint32_t bad_units;
    int8_t result;
    std::string out;
    size_t blocks;  // program units sent before the routine returned
};

// A unit that reads back wrong is written again, up to 16 times for a
// Winbond-type sector and 3 times for a Macronix-type page.
TEST(ProgramBank, UnitsAreRetriedUpToTheirLimit)
{
    std::vector<RetryCase> cases = {
        {WINBOND, FLASH_WINBOND, 1, 0, "wv", 64 + 1},
        {WINBOND, FLASH_WINBOND, 15, 0, "wv", 64 + 15},
        {WINBOND, FLASH_WINBOND, 16, -1, "wretry write error!!!\a\n", 16},
        {MACRONIX, FLASH_MACRONIX, 2, 0, "wv", 128 + 2},
        {MACRONIX, FLASH_MACRONIX, 3, -1, "wretry write error!!!\n", 3},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(std::string(c.conf) + " bad units " + std::to_string(c.bad_units));
        Rig rig(std::string(c.conf) + "bad_program_units = " + std::to_string(c.bad_units) + "\n");
        eeprom_type = c.kind;
        fill_bank_pattern(2);
        Bytes expected = mix_bytes(0, BANK);
        int8_t result = 0;
        std::string out = stdout_of([&] { result = write_eeprom_16k(2); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out);
        std::vector<FlashBlock> blocks = flash_blocks(rig.trace());
        EXPECT_EQ(blocks.size(), c.blocks);
        // Every try sends the same unit: the first one's address and data.
        uint32_t tries = std::min<uint32_t>(c.bad_units + 1, uint32_t(c.blocks));
        for (uint32_t t = 0; t < tries && t < blocks.size(); ++t) {
            EXPECT_EQ(blocks[t].high, 0x40);
            EXPECT_EQ(blocks[t].low, 0x00);
            EXPECT_EQ(blocks[t].data, Bytes(expected.begin(), expected.begin() + blocks[t].data.size()));
        }
        if (c.result == 0) {
            EXPECT_EQ(bank_of(rig.rom(), 2), expected);
        } else {
            // Left at the failing unit.
            EXPECT_EQ(j, 0u);
            EXPECT_EQ(idx, 0u);
        }
        EXPECT_TRUE(testsupport::no_violations(rig.report()));
    }
}

// The read-back of a unit stops at its first differing byte.
TEST(ProgramBank, ReadBackStopsAtTheFirstDifference)
{
    for (const char* conf : {WINBOND, MACRONIX}) {
        SCOPED_TRACE(conf);
        Rig rig(std::string(conf) + "bad_program_units = 1\n");
        eeprom_type = conf == WINBOND ? FLASH_WINBOND : FLASH_MACRONIX;
        fill_bank_pattern(3);
        Bytes expected = mix_bytes(0, BANK);
        stdout_of([&] { write_eeprom_16k(1); });
        std::vector<std::string> trace = rig.trace();
        std::vector<FlashBlock> blocks = flash_blocks(trace);
        ASSERT_GE(blocks.size(), 2u);
        size_t unit = blocks[0].data.size();
        // The read-back is what is read after the last switch to block mode
        // before the second try.
        size_t block_mode = 0;
        TraceModel m;
        for (size_t n = 0; n < blocks[1].line; ++n) {
            int reg = -1;
            uint8_t value = 0;
            if (m.apply(trace[n], reg, value) && reg == 2 && value == MODE_BLOCK && n > blocks[0].line)
                block_mode = n;
        }
        ASSERT_GT(block_mode, blocks[0].line);
        Bytes reads = reads_between(trace, block_mode, blocks[1].line);
        ASSERT_FALSE(reads.empty());
        ASSERT_LE(reads.size(), unit);
        EXPECT_TRUE(std::equal(reads.begin(), reads.end() - 1, expected.begin()));
        EXPECT_NE(reads.back(), expected[reads.size() - 1]);
    }
}

// A status failure ends the page at once: no further try and no reset
// (the chip is left answering status reads).
TEST(ProgramBank, MacronixStatusFailureSendsNoReset)
{
    Rig rig(std::string(MACRONIX) + "status_fail = program\n");
    eeprom_type = FLASH_MACRONIX;
    fill_bank_pattern(4);
    int8_t result = 0;
    std::string out = stdout_of([&] { result = mx_write_eeprom_16k(0); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "wFail in program!!!\a\nwrite error !!!\n");
    EXPECT_EQ(idx, 0u);
    std::vector<std::string> trace = rig.trace();
    std::vector<FlashBlock> blocks = flash_blocks(trace);
    ASSERT_EQ(blocks.size(), 1u);
    // After the page: its closing single mode, and no flash write cycle
    // (reset_to_read would need mode 0x82).
    std::vector<uint8_t> modes = mode_writes(trace, blocks[0].line + 1);
    EXPECT_EQ(modes, std::vector<uint8_t>{MODE_SINGLE});
    EXPECT_TRUE(testsupport::no_violations(rig.report()));
}

// page_write_128 writes the page named by j and the caller's idx.
TEST(ProgramBank, MacronixPageTakesPageFromJAndDataFromIdx)
{
    Rig rig(MACRONIX);
    eeprom_type = FLASH_MACRONIX;
    fill_bank_pattern(6);
    j = 0x12;
    idx = 0x1280;
    int8_t result = -1;
    std::string out = stdout_of([&] { result = page_write_128(5, 0x80); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(idx, 0x1300u);
    Bytes page = mix_bytes(0x1280, 128);
    std::vector<FlashBlock> blocks = flash_blocks(rig.trace());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].high, 0x52);
    EXPECT_EQ(blocks[0].low, 0x80);
    Bytes rom = rig.rom();
    EXPECT_EQ(Bytes(rom.begin() + 0x15280, rom.begin() + 0x15300), page);
    EXPECT_EQ(std::count(rom.begin(), rom.end(), 0xFF), long(rom.size() - 128) + long(std::count(page.begin(), page.end(), 0xFF)));
}

}  // namespace
