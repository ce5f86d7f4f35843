// The Macronix-type chip driven cycle by cycle at flash byte addresses.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

namespace {

// Sends the program command and loads the bytes, but neither waits nor resets. After a full
// 128-byte page the caller must let PAGE_NS pass and send MX_RESET before reads show array data
// again. A shorter load starts programming only once the load window has passed.
void program_page(ChipBench& b, uint32_t address, const std::vector<uint8_t>& data)
{
    b.send(MX_PROGRAM);
    b.load(address, data);
}

// Shortens the chip erase from the default 16 s to 2 ms, so a test using this config must wait at
// least 2 ms before it expects the ready status.
emu::CartConfig quick_erase()
{
    emu::CartConfig config;
    config.chip_erase_ms = 2;
    return config;
}

}  // namespace

TEST(MacronixChip, ProgramOnlyClearsBits)
{
    // The 0x0F fill has bits the new data would need to set as well as bits it clears, so a plain
    // overwrite and an AND give different results.
    ChipBench b(CartKind::flash_16m, {}, 0x0F);
    program_page(b, 0x123400, std::vector<uint8_t>(128, 0xF3));
    b.wait(PAGE_NS);
    b.send(MX_RESET);
    // 0x0F & 0xF3 = 0x03: the upper bits stay 0 although the data has them set.
    EXPECT_EQ(b.read_block(0x123400, 128), std::vector<uint8_t>(128, 0x03));
    // 0x123400 + 0x80 is the first byte of the next page, which must not be touched.
    EXPECT_EQ(b.read(0x123480), 0x0F);
    EXPECT_EQ(b.clock.busy_ns, PAGE_NS);

    // On erased bytes the data arrive as they are.
    ChipBench erased(CartKind::flash_16m);
    // The last page of the chip, hence the second check below against the final 128 bytes of the
    // array itself.
    program_page(erased, 0x1FFF80, pattern(128, 7));
    erased.wait(PAGE_NS);
    erased.send(MX_RESET);
    EXPECT_EQ(erased.read_block(0x1FFF80, 128), pattern(128, 7));
    EXPECT_EQ(std::vector<uint8_t>(erased.rom.end() - 128, erased.rom.end()), pattern(128, 7));
}

TEST(MacronixChip, StatusIsReadUntilReset)
{
    ChipBench b(CartKind::flash_16m);
    program_page(b, 0x4000, pattern(128, 1));
    // Busy: bit 7 clear, at any address.
    EXPECT_EQ(b.read(0x407F), 0x00);
    EXPECT_EQ(b.read(0x0000), 0x00);
    // Stops 10 us short of the page time, so the status is still busy. The next wait covers the
    // rest and bit 7 turns on.
    b.wait(PAGE_NS - 10 * US);
    EXPECT_EQ(b.read(0x407F), 0x00);
    b.wait(10 * US);
    EXPECT_EQ(b.read(0x407F), 0x80);
    b.wait(100 * MS);
    EXPECT_EQ(b.read(0x4000), 0x80);  // still status, long after
    EXPECT_EQ(b.read(0x1FFFFF), 0x80);
    b.send(MX_RESET);
    EXPECT_EQ(b.read_block(0x4000, 128), pattern(128, 1));
    EXPECT_EQ(b.read(0x1FFFFF), 0xFF);
}

TEST(MacronixChip, PartialPageStartsWhenTheLoadWindowPasses)
{
    ChipBench b(CartKind::flash_16m);
    // Only 40 of the 128 bytes are loaded, so the page is not full and programming has to be
    // started by the load window running out.
    program_page(b, 0x8000, pattern(40, 3));
    b.wait(150 * US);
    EXPECT_EQ(b.read(0x8000), 0xFF);  // still loading: array data
    // Offset 0x50 is in the same page but not next to the first 40 bytes. It joins the same load,
    // which shows that bytes need not arrive in sequence.
    b.write(0x8050, 0x12);            // within the window
    b.wait(250 * US);
    EXPECT_EQ(b.read(0x8000), 0x00);  // programming: status busy
    b.wait(PAGE_NS);
    EXPECT_EQ(b.read(0x8000), 0x80);
    b.send(MX_RESET);
    auto page = b.read_block(0x8000, 128);
    // Offsets that were never loaded stay erased: only 0 to 39 and 0x50 differ from 0xFF.
    auto expected = std::vector<uint8_t>(128, 0xFF);
    const auto data = pattern(40, 3);
    std::copy(data.begin(), data.end(), expected.begin());
    expected[0x50] = 0x12;
    EXPECT_EQ(page, expected);
}

TEST(MacronixChip, PagesOneAfterTheOther)
{
    ChipBench b(CartKind::flash_16m);
    b.send(MX_PROGRAM);
    b.wait(MS);  // no byte: nothing programmed, the chip stays in read mode
    EXPECT_EQ(b.read(0), 0xFF);
    EXPECT_EQ(b.clock.busy_ns, 0u);
    for (uint32_t p = 0; p < 3; ++p) {
        b.wait(10 * MS);
        b.send(MX_PROGRAM);
        // A pause between the command and the first byte is still inside the load window, so the
        // page is accepted.
        b.wait(150 * US);
        b.load(0x100000 + p * 128, pattern(128, static_cast<uint8_t>(p)));
        b.wait(PAGE_NS);
        EXPECT_EQ(b.read(0), 0x80);
        b.send(MX_RESET);
    }
    // Read back only after all three pages are done, so a later page that disturbed an earlier one
    // would show here.
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(b.read_block(0x100000 + p * 128, 128), pattern(128, static_cast<uint8_t>(p)));
    // Three pages' worth of busy time: the command that got no data adds nothing.
    EXPECT_EQ(b.clock.busy_ns, 3 * PAGE_NS);
}

TEST(MacronixChip, WritesWhileBusyAreIgnored)
{
    ChipBench b(CartKind::flash_16m);
    program_page(b, 0x0000, pattern(128, 1));
    b.send(MX_RESET);  // too early: the chip is still programming
    EXPECT_EQ(b.read(0), 0x00);
    b.wait(PAGE_NS);
    // The early reset was dropped, not kept for later: the chip still shows its status when
    // programming ends and needs a second reset.
    EXPECT_EQ(b.read(0), 0x80);
    b.send(MX_RESET);
    EXPECT_EQ(b.read(0), pattern(128, 1)[0]);
}

TEST(MacronixChip, IdentificationAndReset)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        emu::CartConfig config;
        config.faults.boot_block_locked = locked ? emu::BootLock::first : emu::BootLock::none;
        // The 0x77 fill differs from each identification code, so the reads after the reset can
        // only be array data.
        ChipBench b(CartKind::flash_16m, config, 0x77);
        b.send(MX_IDENTIFY);
        EXPECT_EQ(b.read(0), 0xC2);
        EXPECT_EQ(b.read(2), 0xF1);
        EXPECT_EQ(b.read(4), locked ? 0x01 : 0x00);
        EXPECT_EQ(b.read(0), 0xC2);  // until the reset
        b.send(MX_RESET);
        EXPECT_EQ(b.read(0), 0x77);
        EXPECT_EQ(b.read(2), 0x77);
        EXPECT_EQ(b.read(4), 0x77);
    }
}

TEST(MacronixChip, ALockedFirstSectorKeepsItsData)
{
    // The last page of the first 128 KB sector and the first page after it.
    const std::vector<uint32_t> pages = {0x00000, 0x1FF80, 0x20000};
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        emu::CartConfig config = quick_erase();
        config.faults.boot_block_locked = locked ? emu::BootLock::first : emu::BootLock::none;
        ChipBench b(CartKind::flash_16m, config, 0xFF);
        for (uint32_t p : pages) {
            program_page(b, p, pattern(128, 5));
            b.wait(PAGE_NS);
            // Programming a protected page also ends in a plain ready status with no fail bit.
            // Only reading the data back tells that nothing was written.
            EXPECT_EQ(b.read(p), 0x80);
            b.send(MX_RESET);
        }
        for (uint32_t p : pages) {
            SCOPED_TRACE(p);
            EXPECT_EQ(b.read_block(p, 128),
                      locked && p < 0x20000 ? std::vector<uint8_t>(128, 0xFF) : pattern(128, 5));
        }
        // Word 2 reads the protection of the sector addressed.
        b.send(MX_IDENTIFY);
        // The first two addresses lie in the first sector and answer alike. 0x20004 is in the next
        // sector, which is never protected here.
        EXPECT_EQ(b.read(0x00004), locked ? 0x01 : 0x00);
        EXPECT_EQ(b.read(0x1FFFC), locked ? 0x01 : 0x00);
        EXPECT_EQ(b.read(0x20004), 0x00);
        b.send(MX_RESET);
        // The chip erase clears every sector but a protected one.
        std::fill(b.rom.begin(), b.rom.end(), 0x00);
        // The array was just filled with zeros, so 0xFF afterwards can come only from the erase,
        // and 0x00 in the first sector means it was left out.
        b.send(MX_CHIP_ERASE);
        b.wait(3 * MS);
        EXPECT_EQ(b.read(0), 0x80);
        b.send(MX_RESET);
        EXPECT_EQ(b.read(0x00000), locked ? 0x00 : 0xFF);
        EXPECT_EQ(b.read(0x1FFFF), locked ? 0x00 : 0xFF);
        EXPECT_EQ(b.read(0x20000), 0xFF);
        EXPECT_EQ(std::count(b.rom.begin() + 0x20000, b.rom.end(), 0xFF),
                  static_cast<long>(MACRONIX_BYTES - 0x20000));
    }
}

TEST(MacronixChip, TheOtherFamilysCommandsAreNotCommandsHere)
{
    ChipBench b(CartKind::flash_16m, {}, 0x44);
    b.send(WIN_ID_ENTRY_6);  // the other family's identification entry
    EXPECT_EQ(b.read(0), 0x44);
    EXPECT_EQ(b.read(1), 0x44);
    // A program prefix at the other family's addresses, where this chip expects 0xAAAA and 0x5554.
    // The zeros loaded next would clear the 0x44 fill if it were taken.
    b.send({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}});
    b.load(0x300, std::vector<uint8_t>(128, 0x00));
    b.wait(10 * MS);
    EXPECT_EQ(b.read_block(0x300, 128), std::vector<uint8_t>(128, 0x44));
    EXPECT_EQ(b.clock.busy_ns, 0u);
    // And its own identification still works right after.
    b.send(MX_IDENTIFY);
    EXPECT_EQ(b.read(0), 0xC2);
}

TEST(MacronixChip, ChipErase)
{
    ChipBench b(CartKind::flash_16m, quick_erase(), 0x00);
    b.send(MX_CHIP_ERASE);
    EXPECT_EQ(b.read(0xAAAA), 0x00);
    // 1990 us plus the 10 us below make up the 2 ms erase, so the status is checked just before
    // and just at its end.
    b.wait(1990 * US);
    EXPECT_EQ(b.read(0xAAAA), 0x00);
    b.wait(10 * US);
    EXPECT_EQ(b.read(0xAAAA), 0x80);
    EXPECT_EQ(b.clock.busy_ns, 2 * MS);
    // Looks at the array directly, because reads through the chip still return the status until
    // the reset.
    EXPECT_EQ(b.rom, std::vector<uint8_t>(MACRONIX_BYTES, 0xFF));
    b.send(MX_RESET);
    EXPECT_EQ(b.read(0), 0xFF);
    EXPECT_EQ(b.read(0x1FFFFF), 0xFF);
}

TEST(MacronixChip, DefaultChipEraseTakesSixteenSeconds)
{
    // With an empty config the default erase time applies: 15990 ms is still busy, 16000 ms is
    // ready.
    ChipBench b(CartKind::flash_16m, {}, 0x00);
    b.send(MX_CHIP_ERASE);
    b.wait(15990 * MS);
    EXPECT_EQ(b.read(0), 0x00);
    b.wait(10 * MS);
    EXPECT_EQ(b.read(0), 0x80);
    EXPECT_EQ(b.clock.busy_ns, 16000 * MS);
}

TEST(MacronixChip, BrokenSequenceDoesNothing)
{
    ChipBench b(CartKind::flash_16m, {}, 0x00);
    // The stray write stands where the command byte belongs and breaks the sequence, so the 0xA0
    // after it has no valid prefix.
    b.send({{0xAAAA, 0xAA}, {0x5554, 0x55}, {0x1000, 0x00}, {0xAAAA, 0xA0}});
    b.load(0x0000, pattern(128, 1));
    b.wait(10 * MS);
    // Programming cannot change bytes that are already 0x00. What shows that nothing started is
    // that reads give array data, not status 0x80, and that the busy time stays 0.
    EXPECT_EQ(b.read_block(0x0000, 128), std::vector<uint8_t>(128, 0x00));
    // A complete erase sequence except for the last byte, 0x11 in place of 0x10.
    b.send({{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x11}});
    b.wait(10 * MS);
    EXPECT_EQ(b.read(0), 0x00);
    EXPECT_EQ(b.clock.busy_ns, 0u);
}

// ---- faults ----

namespace {

// Erases, programs two pages, and records every status and data read.
std::vector<uint8_t> erase_and_program(const emu::CartConfig& config)
{
    // The 0x3C fill makes an erase that did nothing visible in the later reads.
    ChipBench b(CartKind::flash_16m, config, 0x3C);
    std::vector<uint8_t> seen;
    b.send(MX_CHIP_ERASE);
    // Long enough only for a shortened erase. Callers pass a config based on quick_erase(), since
    // the default would still be busy here and ignore the reset.
    b.wait(10 * MS);
    seen.push_back(b.read(0xAAAA));
    b.send(MX_RESET);
    seen.push_back(b.read(0x10));
    for (uint32_t page = 0; page < 2; ++page) {
        program_page(b, 0x10000 + page * 128, pattern(128, 0));
        b.wait(PAGE_NS);
        seen.push_back(b.read(0x10000 + page * 128 + 127));
        b.send(MX_RESET);
        auto back = b.read_block(0x10000 + page * 128, 128);
        seen.insert(seen.end(), back.begin(), back.end());
    }
    return seen;
}

// Picks one page's 128 data bytes out of the record made by erase_and_program(). Entries 0 and 1
// belong to the erase, then each page takes 129 entries, its status first. Page 0 is therefore at
// 3 to 130 and page 1 at 132 to 259, so page must be 0 or 1.
std::vector<uint8_t> page_reads(const std::vector<uint8_t>& seen, int page)
{
    const size_t at = 2 + page * 129 + 1;
    return std::vector<uint8_t>(seen.begin() + at, seen.begin() + at + 128);
}

}  // namespace

TEST(MacronixChipFaults, StatusFailBits)
{
    emu::CartConfig healthy = quick_erase();
    const auto ok = erase_and_program(healthy);
    EXPECT_EQ(ok[0], 0x80);
    EXPECT_EQ(ok[1], 0xFF);
    EXPECT_EQ(ok[2], 0x80);
    EXPECT_EQ(page_reads(ok, 0), pattern(128, 0));

    emu::CartConfig erase_fails = quick_erase();
    erase_fails.faults.status_fail = emu::StatusFail::erase;
    const auto e = erase_and_program(erase_fails);
    // 0xA0 is the ready bit 0x80 plus the erase fail bit 0x20. A failed program sets 0x10 instead,
    // giving 0x90.
    EXPECT_EQ(e[0], 0xA0);  // ready, erase failed
    EXPECT_EQ(e[1], 0x3C);  // data unchanged
    EXPECT_EQ(e[2], 0x80);  // programming still works: AND into the unerased bytes
    std::vector<uint8_t> anded = pattern(128, 0);
    for (auto& v : anded)
        v &= 0x3C;
    EXPECT_EQ(page_reads(e, 0), anded);
    EXPECT_EQ(erase_and_program(erase_fails), e);

    emu::CartConfig program_fails = quick_erase();
    program_fails.faults.status_fail = emu::StatusFail::program;
    const auto p = erase_and_program(program_fails);
    EXPECT_EQ(p[0], 0x80);
    EXPECT_EQ(p[2], 0x90);  // ready, program failed
    // The erase worked and the program did not, so the page is still erased rather than back at
    // 0x3C.
    EXPECT_EQ(page_reads(p, 0), std::vector<uint8_t>(128, 0xFF));
    // Entry 131 is the second page's status: the fault hits that page too, not just the first.
    EXPECT_EQ(p[2 + 129], 0x90);
    EXPECT_EQ(erase_and_program(program_fails), p);
}

TEST(MacronixChipFaults, NeverReady)
{
    emu::CartConfig config = quick_erase();
    config.faults.status_never_ready = true;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ChipBench b(CartKind::flash_16m, config, 0x3C);
        b.send(MX_CHIP_ERASE);
        b.wait(1000 * MS);
        EXPECT_EQ(b.read(0xAAAA), 0x00);
        b.send(MX_RESET);  // not taken: the chip is busy
        b.wait(1000 * MS);
        EXPECT_EQ(b.read(0), 0x00);
        // Read from the array directly, as the chip gives nothing but status. The erase never
        // finished, so the old data is still there and no busy time is counted.
        EXPECT_EQ(b.rom[0], 0x3C);
        EXPECT_EQ(b.clock.busy_ns, 0u);
    }
    ChipBench b(CartKind::flash_16m, config);
    program_page(b, 0, pattern(128, 0));
    b.wait(1000 * MS);
    EXPECT_EQ(b.read(0), 0x00);
}

TEST(MacronixChipFaults, BadProgramUnitsLeaveTheFirstDataByteUnprogrammed)
{
    emu::CartConfig config = quick_erase();
    config.faults.bad_program_units = 1;
    const auto seen = erase_and_program(config);
    EXPECT_EQ(seen[2], 0x80);  // the status says nothing of it
    auto spoiled = pattern(128, 0);
    spoiled[0] = 0xFF;  // the page's first byte (0x00) stays erased
    EXPECT_EQ(page_reads(seen, 0), spoiled);
    EXPECT_EQ(page_reads(seen, 1), pattern(128, 0));
    EXPECT_EQ(erase_and_program(config), seen);

    // A page of 0xFF bytes needs no programming and uses up no bad unit.
    ChipBench b(CartKind::flash_16m, config);
    std::vector<uint8_t> data(128, 0xFF);
    data[100] = 0x00;
    data[101] = 0x01;
    program_page(b, 0x0, std::vector<uint8_t>(128, 0xFF));
    b.wait(PAGE_NS);
    b.send(MX_RESET);
    program_page(b, 0x80, data);
    b.wait(PAGE_NS);
    b.send(MX_RESET);
    // Offset 100 is the first byte in the page that is not 0xFF, so it is the one left erased.
    // Offset 101 is programmed normally.
    EXPECT_EQ(b.read(0x80 + 100), 0xFF);
    EXPECT_EQ(b.read(0x80 + 101), 0x01);
}

TEST(MacronixChipFaults, FlakyReadOnlyOnDataReads)
{
    auto run = [] {
        emu::CartConfig config;
        // Bank 0x7F at offset 0x3FFF is flash address 0x7F * 0x4000 + 0x3FFF = 0x1FFFFF, the
        // address read below.
        config.faults.flaky_read_bank = 0x7F;
        config.faults.flaky_read_offset = 0x3FFF;
        ChipBench b(CartKind::flash_16m, config, 0x0F);
        std::vector<uint8_t> seen;
        b.send(MX_IDENTIFY);
        seen.push_back(b.read(0x1FFFFF));  // identification read: the fault waits
        b.send(MX_RESET);
        seen.push_back(b.read(0x1FFFFF));
        seen.push_back(b.read(0x1FFFFF));
        return seen;
    };
    const auto got = run();
    // The identification read returns 0x00 without using up the fault. The first data read then
    // gives the inverted byte, 0x0F turned into 0xF0, and the second is correct again.
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0xF0, 0x0F}));
    // Each run builds its own bench, so the one-time fault is armed afresh and the reads repeat
    // exactly.
    EXPECT_EQ(run(), got);
}
