// The Winbond-type chip driven cycle by cycle at flash byte addresses.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

namespace {

// Reads at one address until bit 6 reads the same twice; returns the number
// of reads, or 0 when it still toggled after `limit` reads.
uint64_t poll_toggle(ChipBench& b, uint32_t address, uint64_t limit)
{
    uint8_t last = b.read(address) & 0x40;
    for (uint64_t n = 1; n < limit; ++n) {
        uint8_t now = b.read(address) & 0x40;
        if (now == last)
            return n + 1;
        last = now;
    }
    return 0;
}

void write_sector(ChipBench& b, uint32_t address, const std::vector<uint8_t>& data)
{
    b.send(WIN_PROGRAM);
    b.load(address, data);
}

}  // namespace

TEST(WinbondChip, WritesWithoutTheFullPrefixChangeNothing)
{
    const std::vector<Cycles> attempts = {
        {},                                                  // no prefix at all
        {{0x2AAA, 0x55}, {0x5555, 0xA0}},                    // first cycle missing
        {{0x5555, 0xAA}, {0x5555, 0xA0}},                    // second cycle missing
        {{0x5555, 0xAA}, {0x2AAB, 0x55}, {0x5555, 0xA0}},    // second cycle at the wrong address
        {{0x5555, 0xAA}, {0x2AAA, 0x54}, {0x5555, 0xA0}},    // second cycle with the wrong data
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5556, 0xA0}},    // third cycle at the wrong address
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x1234, 0x77}},    // no command byte
    };
    for (size_t k = 0; k < attempts.size(); ++k) {
        SCOPED_TRACE("attempt " + std::to_string(k));
        ChipBench b(CartKind::flash_4m, {}, 0x5A);
        b.send(attempts[k]);
        b.load(0x15200, pattern(256, 1));
        b.wait(20 * MS);
        EXPECT_EQ(b.read_block(0x15200, 256), std::vector<uint8_t>(256, 0x5A));
        EXPECT_EQ(b.read(0x5555), 0x5A);
        EXPECT_EQ(b.read(0x2AAA), 0x5A);
        EXPECT_EQ(b.clock.busy_ns, 0u);
    }
}

TEST(WinbondChip, FullSectorIsWrittenAsLoadedAndNeedsNoErase)
{
    // Start from all zeros: the chip erases the sector itself, so bits go up too.
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    const auto data = pattern(256, 3);
    write_sector(b, 0x15200, data);
    b.wait(SECTOR_NS);
    EXPECT_EQ(b.read_block(0x15200, 256), data);
    EXPECT_EQ(b.read(0x151FF), 0x00);  // neighbouring sectors untouched
    EXPECT_EQ(b.read(0x15300), 0x00);
    EXPECT_EQ(b.clock.busy_ns, SECTOR_NS);
    EXPECT_EQ(std::vector<uint8_t>(b.rom.begin() + 0x15200, b.rom.begin() + 0x15300), data);
}

TEST(WinbondChip, PartialSectorLeavesTheRestErased)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    const auto data = pattern(128, 9);
    write_sector(b, 0x40000, data);
    // Nothing starts while the load window is open: the array still reads old data.
    b.wait(150 * US);
    EXPECT_EQ(b.read(0x40000), 0x00);
    b.wait(60 * US + SECTOR_NS);
    auto sector = b.read_block(0x40000, 256);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 128), data);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 128, sector.end()), std::vector<uint8_t>(128, 0xFF));
    EXPECT_EQ(b.read(0x40100), 0x00);
}

TEST(WinbondChip, LoadWindowIsTwoHundredMicroseconds)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    b.send(WIN_PROGRAM);
    b.write(0x300, 0x11);
    b.wait(190 * US);
    b.write(0x301, 0x22);  // still within the window: same sector write
    b.wait(250 * US);
    b.write(0x302, 0x33);  // window passed: the chip is busy and takes nothing
    b.wait(SECTOR_NS);
    EXPECT_EQ(b.read(0x300), 0x11);
    EXPECT_EQ(b.read(0x301), 0x22);
    EXPECT_EQ(b.read(0x302), 0xFF);
    EXPECT_EQ(b.clock.busy_ns, SECTOR_NS);
}

TEST(WinbondChip, WindowRunsFromThePrefixOfEachWrite)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    // A prefix with no byte after it writes nothing and leaves the chip idle.
    b.send(WIN_PROGRAM);
    b.wait(MS);
    EXPECT_EQ(b.read(0x0), 0x00);
    EXPECT_EQ(b.read(0x0), 0x00);
    EXPECT_EQ(b.clock.busy_ns, 0u);
    // Sector writes one after the other, long pauses between them, the first
    // byte of each 150 us after its prefix: none loses a byte.
    for (uint32_t s = 0; s < 3; ++s) {
        b.wait(50 * MS);
        b.send(WIN_PROGRAM);
        b.wait(150 * US);
        b.load(0x8000 + s * 0x100, pattern(256, static_cast<uint8_t>(s)));
        b.wait(SECTOR_NS);
    }
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_EQ(b.read_block(0x8000 + s * 0x100, 256), pattern(256, static_cast<uint8_t>(s)));
    EXPECT_EQ(b.clock.busy_ns, 3 * SECTOR_NS);
}

TEST(WinbondChip, BytesLandInTheSectorOfTheFirstByte)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    b.send(WIN_PROGRAM);
    b.write(0x1200, 0x11);
    b.write(0x1301, 0x22);  // another sector's address: loaded at offset 1 of the first
    b.wait(SECTOR_NS + 300 * US);
    EXPECT_EQ(b.read(0x1200), 0x11);
    EXPECT_EQ(b.read(0x1201), 0x22);
    EXPECT_EQ(b.read(0x1301), 0x00);
}

TEST(WinbondChip, BitSixTogglesWhileWritingAndStopsAfter)
{
    ChipBench b(CartKind::flash_4m);
    auto data = pattern(256, 0);
    data[255] = 0x3C;  // bit 7 clear: data polling reads it set
    write_sector(b, 0x7FF00, data);
    uint8_t first = b.read(0x7FFFF);
    uint8_t second = b.read(0x7FFFF);
    EXPECT_NE(first & 0x40, second & 0x40);
    EXPECT_EQ(first & 0x80, 0x80);
    EXPECT_EQ(second & 0x80, 0x80);
    // Toggling at any address, for as long as the write runs.
    uint8_t other = b.read(0x00000);
    EXPECT_NE(other & 0x40, second & 0x40);
    const uint64_t reads = poll_toggle(b, 0x7FFFF, 100000);
    ASSERT_NE(reads, 0u);
    // About 5 ms of 1 us reads, counted from the last byte load.
    EXPECT_GE(reads, 4990u);
    EXPECT_LE(reads, 5001u);
    EXPECT_EQ(b.read(0x7FFFF), 0x3C);
    EXPECT_EQ(b.read(0x7FFFF), 0x3C);
    EXPECT_EQ(b.read_block(0x7FF00, 256), data);
}

TEST(WinbondChip, WritesWhileBusyAreIgnored)
{
    ChipBench b(CartKind::flash_4m);
    write_sector(b, 0x0000, pattern(256, 1));
    write_sector(b, 0x1000, pattern(256, 2));  // within the first write's 5 ms
    b.wait(2 * SECTOR_NS);
    EXPECT_EQ(b.read_block(0x0000, 256), pattern(256, 1));
    EXPECT_EQ(b.read_block(0x1000, 256), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(b.clock.busy_ns, SECTOR_NS);
}

TEST(WinbondChip, IdentificationCodesAndExit)
{
    const std::vector<std::pair<const char*, Cycles>> entries = {{"six cycles", WIN_ID_ENTRY_6},
                                                                 {"three cycles", WIN_ID_ENTRY_3}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.first);
        ChipBench b(CartKind::flash_4m, {}, 0x12);
        b.send(entry.second);
        EXPECT_EQ(b.read(0x00000), 0xDA);
        EXPECT_EQ(b.read(0x00001), 0x46);
        EXPECT_EQ(b.read(0x00002), 0xFE);
        EXPECT_EQ(b.read(0x7FFF2), 0xFE);
        EXPECT_EQ(b.read(0x00000), 0xDA);  // ID mode lasts until the exit
        b.send(WIN_ID_EXIT);
        EXPECT_EQ(b.read(0x00000), 0x12);
        EXPECT_EQ(b.read(0x00001), 0x12);
        EXPECT_EQ(b.read(0x7FFF2), 0x12);
    }
}

// The datasheet's identification flow: 00000 reads DA, 00001 reads 46,
// 00002 reads the first 16 KB block's lockout and 7FFF2 the last one's, FF
// when the lockout is set and FE when it is not. The two lock separately.
TEST(WinbondChip, BootBlockCodesAnswerAtTheirOwnAddresses)
{
    struct Case {
        emu::BootLock lock;
        uint8_t first, last;
    };
    const std::vector<Case> cases = {{emu::BootLock::none, 0xFE, 0xFE},
                                     {emu::BootLock::first, 0xFF, 0xFE},
                                     {emu::BootLock::last, 0xFE, 0xFF},
                                     {emu::BootLock::both, 0xFF, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lock));
        emu::CartConfig config;
        config.faults.boot_block_locked = c.lock;
        ChipBench b(CartKind::flash_4m, config, 0xFE);
        b.send(WIN_ID_ENTRY_6);
        EXPECT_EQ(b.read(0x00000), 0xDA);
        EXPECT_EQ(b.read(0x00001), 0x46);
        EXPECT_EQ(b.read(0x00002), c.first);
        EXPECT_EQ(b.read(0x7FFF2), c.last);
        // Elsewhere no lockout code: not in another bank at the same offset,
        // nor at another address ending in 2. Not the array's data either.
        for (uint32_t elsewhere : {0x07FF2u, 0x04002u, 0x3FFF2u, 0x7FFF6u, 0x00006u, 0x7FFF0u, 0x00003u})
            EXPECT_EQ(b.read(elsewhere), 0x00) << elsewhere;
    }
}

// "Once this feature is set the data for the designated block cannot be
// erased or programmed; other memory locations can be changed by the
// regular programming method. Once the boot block programming lockout
// feature is activated, the chip erase function will be disabled."
TEST(WinbondChip, LockedBootBlocksKeepTheirDataAndDisableTheChipErase)
{
    // Sectors at the start and end of each boot block and just outside them.
    const std::vector<uint32_t> sectors = {0x00000, 0x03F00, 0x04000, 0x7BF00, 0x7C000, 0x7FF00};
    for (emu::BootLock lock :
         {emu::BootLock::none, emu::BootLock::first, emu::BootLock::last, emu::BootLock::both}) {
        SCOPED_TRACE(static_cast<int>(lock));
        const bool first = lock == emu::BootLock::first || lock == emu::BootLock::both;
        const bool last = lock == emu::BootLock::last || lock == emu::BootLock::both;
        emu::CartConfig config;
        config.faults.boot_block_locked = lock;
        config.chip_erase_ms = 1;
        ChipBench b(CartKind::flash_4m, config, 0x5A);
        for (uint32_t s : sectors) {
            write_sector(b, s, pattern(256, 1));
            b.wait(SECTOR_NS);
        }
        for (uint32_t s : sectors) {
            SCOPED_TRACE(s);
            const bool kept = (first && s < 0x4000) || (last && s >= 0x7C000);
            EXPECT_EQ(b.read_block(s, 256), kept ? std::vector<uint8_t>(256, 0x5A) : pattern(256, 1));
        }
        const std::vector<uint8_t> before = b.rom;
        const uint64_t busy_before = b.clock.busy_ns;
        b.send(WIN_CHIP_ERASE);
        b.wait(2 * MS);
        if (first || last) {
            EXPECT_EQ(b.rom, before);  // not even the unlocked part is erased
            EXPECT_EQ(b.clock.busy_ns, busy_before);
        } else {
            EXPECT_EQ(std::count(b.rom.begin(), b.rom.end(), 0xFF), static_cast<long>(WINBOND_BYTES));
        }
    }
}

TEST(WinbondChip, BrokenSequenceReturnsToReadingData)
{
    ChipBench b(CartKind::flash_4m, {}, 0x33);
    b.send(WIN_ID_ENTRY_3);
    ASSERT_EQ(b.read(0), 0xDA);
    b.write(0x1234, 0x00);  // continues no sequence
    EXPECT_EQ(b.read(0), 0x33);

    // A sequence abandoned half-way does not arm a later command byte.
    b.send({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x0100, 0x00}, {0x5555, 0xA0}});
    b.load(0x0200, pattern(16, 1));
    b.wait(SECTOR_NS + 300 * US);
    EXPECT_EQ(b.read_block(0x0200, 16), std::vector<uint8_t>(16, 0x33));
    EXPECT_EQ(b.clock.busy_ns, 0u);
}

TEST(WinbondChip, ChipEraseTogglesThenReadsErased)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    b.send(WIN_CHIP_ERASE);
    EXPECT_EQ(b.read(0x5555) & 0x80, 0x00);  // data polling: complement of erased bit 7
    const uint64_t reads = poll_toggle(b, 0x5555, 200000);
    ASSERT_NE(reads, 0u);
    EXPECT_GE(reads, 49990u);
    EXPECT_LE(reads, 50001u);
    EXPECT_EQ(b.rom, std::vector<uint8_t>(WINBOND_BYTES, 0xFF));
    EXPECT_EQ(b.read(0x00000), 0xFF);
    EXPECT_EQ(b.read(0x7FFFF), 0xFF);
    EXPECT_EQ(b.clock.busy_ns, ERASE_NS);
}

TEST(WinbondChip, ChipEraseTimeIsASetting)
{
    emu::CartConfig config;
    config.chip_erase_ms = 3;
    ChipBench b(CartKind::flash_4m, config, 0x00);
    b.send(WIN_CHIP_ERASE);
    b.wait(2900 * US);
    EXPECT_NE(b.read(0) & 0x40, b.read(0) & 0x40);
    b.wait(100 * US);
    EXPECT_EQ(b.read(0), 0xFF);
    EXPECT_EQ(b.read(0), 0xFF);
    EXPECT_EQ(b.clock.busy_ns, 3 * MS);
}

// ---- faults ----

namespace {

// Writes the same sector data into four sectors, waiting out each write, and
// returns what the four sectors read back.
std::vector<uint8_t> four_sectors(const emu::CartConfig& config, const std::vector<uint8_t>& data)
{
    ChipBench b(CartKind::flash_4m, config);
    std::vector<uint8_t> out;
    for (uint32_t s = 0; s < 4; ++s) {
        write_sector(b, 0x2000 + s * 0x100, data);
        b.wait(SECTOR_NS);
        auto back = b.read_block(0x2000 + s * 0x100, 256);
        out.insert(out.end(), back.begin(), back.end());
    }
    return out;
}

}  // namespace

TEST(WinbondChipFaults, BadProgramUnitsLeaveTheFirstDataByteErased)
{
    emu::CartConfig config;
    config.faults.bad_program_units = 2;
    auto data = pattern(256, 0x40);
    data[0] = 0xFF;
    data[1] = 0xFF;  // the first byte that needs programming is at offset 2
    const auto got = four_sectors(config, data);
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE("sector " + std::to_string(s));
        auto expected = data;
        if (s < 2)
            expected[2] = 0xFF;
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + s * 256, got.begin() + (s + 1) * 256), expected);
    }
    EXPECT_EQ(four_sectors(config, data), got);
}

TEST(WinbondChipFaults, AnErasedSectorCannotReadBackWrongAndDoesNotCount)
{
    emu::CartConfig config;
    config.faults.bad_program_units = 1;
    ChipBench b(CartKind::flash_4m, config);
    write_sector(b, 0x0000, std::vector<uint8_t>(256, 0xFF));
    b.wait(SECTOR_NS);
    write_sector(b, 0x0100, pattern(256, 1));
    b.wait(SECTOR_NS);
    write_sector(b, 0x0200, pattern(256, 1));
    b.wait(SECTOR_NS);
    EXPECT_EQ(b.read_block(0x0000, 256), std::vector<uint8_t>(256, 0xFF));
    auto spoiled = pattern(256, 1);
    spoiled[0] = 0xFF;
    EXPECT_EQ(b.read_block(0x0100, 256), spoiled);
    EXPECT_EQ(b.read_block(0x0200, 256), pattern(256, 1));
}

namespace {

struct StuckRun {
    uint64_t first_poll = 0;   // reads until bit 6 settled, 0: never within the limit
    uint8_t other_address = 0;  // a read elsewhere after the long poll
    uint64_t second_poll = 0;   // polling the first address again
    uint64_t next_op_poll = 0;  // the following sector write
    std::vector<uint8_t> data;
};

StuckRun stuck_run(uint32_t stuck_ops)
{
    emu::CartConfig config;
    config.faults.toggle_stuck = stuck_ops;
    ChipBench b(CartKind::flash_4m, config);
    StuckRun r;
    write_sector(b, 0x3000, pattern(256, 5));
    r.first_poll = poll_toggle(b, 0x30FF, 20000);  // 20 ms of polling, four times the write
    r.other_address = b.read(0x3000);
    r.second_poll = poll_toggle(b, 0x30FF, 20000);
    write_sector(b, 0x3100, pattern(256, 6));
    r.next_op_poll = poll_toggle(b, 0x31FF, 20000);
    r.data = b.read_block(0x3000, 512);
    return r;
}

}  // namespace

TEST(WinbondChipFaults, StuckToggleLastsWhileTheSameAddressIsPolled)
{
    const StuckRun r = stuck_run(1);
    EXPECT_EQ(r.first_poll, 0u);  // still toggling after 20 ms
    EXPECT_EQ(r.other_address, pattern(256, 5)[0]);
    EXPECT_EQ(r.second_poll, 2u);
    EXPECT_GT(r.next_op_poll, 4000u);  // the second operation toggles for its 5 ms only
    EXPECT_LT(r.next_op_poll, 6000u);
    auto expected = pattern(256, 5);
    const auto second = pattern(256, 6);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(r.data, expected);  // the data were written normally

    const StuckRun again = stuck_run(1);
    EXPECT_EQ(again.first_poll, r.first_poll);
    EXPECT_EQ(again.other_address, r.other_address);
    EXPECT_EQ(again.second_poll, r.second_poll);
    EXPECT_EQ(again.next_op_poll, r.next_op_poll);
    EXPECT_EQ(again.data, r.data);

    const StuckRun healthy = stuck_run(0);
    EXPECT_GT(healthy.first_poll, 4000u);
    EXPECT_LT(healthy.first_poll, 6000u);
}

TEST(WinbondChipFaults, StuckToggleEndsAtAWrite)
{
    emu::CartConfig config;
    config.faults.toggle_stuck = 2;
    ChipBench b(CartKind::flash_4m, config, 0x00);
    b.send(WIN_CHIP_ERASE);
    ASSERT_EQ(poll_toggle(b, 0x5555, 80000), 0u);  // 80 ms: longer than the 50 ms erase
    b.send(WIN_ID_ENTRY_3);  // the write finds the erase finished
    EXPECT_EQ(b.read(0), 0xDA);
    EXPECT_EQ(b.read(1), 0x46);
    b.send(WIN_ID_EXIT);
    EXPECT_EQ(b.read(0x5555), 0xFF);

    // The second stuck operation: an early read elsewhere still sees it busy.
    write_sector(b, 0x100, pattern(256, 1));
    b.wait(MS);
    EXPECT_NE(b.read(0x0) & 0x40, b.read(0x0) & 0x40);
    ASSERT_EQ(poll_toggle(b, 0x1FF, 20000), 0u);
    EXPECT_EQ(b.read(0x100), pattern(256, 1)[0]);
}

TEST(WinbondChipFaults, FlakyReadGivesOneWrongReading)
{
    auto run = [] {
        emu::CartConfig config;
        config.faults.flaky_read_bank = 3;
        config.faults.flaky_read_offset = 0x10;
        ChipBench b(CartKind::flash_4m, config, 0x00);
        b.rom[3 * 0x4000 + 0x10] = 0x5C;
        return std::vector<uint8_t>{b.read(3 * 0x4000 + 0x0F), b.read(3 * 0x4000 + 0x10),
                                    b.read(3 * 0x4000 + 0x10), b.read(3 * 0x4000 + 0x10)};
    };
    const auto got = run();
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0xA3, 0x5C, 0x5C}));
    EXPECT_EQ(run(), got);
}
