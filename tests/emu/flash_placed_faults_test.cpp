// The faults a test places: weak program units at a chosen bank, unit and
// byte, a limit of failed programs per unit, and a status byte of the
// test's choosing for the status reads of one operation. Written from what
// the chips' datasheets say the operations do; the faults only take away.
#include <gtest/gtest.h>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

namespace {

// No byte 0xFF, so every byte needs programming.
std::vector<uint8_t> data_of(size_t n, uint8_t seed)
{
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((seed + i * 3) % 0xFF);
    return d;
}

// Programs one unit and returns what it reads back.
std::vector<uint8_t> program_unit(ChipBench& b, CartKind kind, uint32_t at, const std::vector<uint8_t>& d)
{
    if (kind == CartKind::flash_4m) {
        b.send(WIN_PROGRAM);
        b.load(at, d);
        b.wait(SECTOR_NS);
    } else {
        b.send(MX_PROGRAM);
        b.load(at, d);
        b.wait(PAGE_NS);
        b.send(MX_RESET);
    }
    return b.read_block(at, d.size());
}

emu::CartConfig weak(uint32_t programs, int bank, uint32_t index, uint32_t tries, emu::WeakByte which,
                     uint32_t offset = 0)
{
    emu::CartConfig c;
    c.faults.bad_program_units = programs;
    c.faults.bad_unit_bank = bank;
    c.faults.bad_unit_index = index;
    c.faults.bad_unit_tries = tries;
    c.faults.bad_unit_byte = which;
    c.faults.bad_unit_offset = offset;
    return c;
}

}  // namespace

TEST(PlacedFaults, TheWeakUnitIsTheOnePlacedAndTheSpoiledByteTheOneChosen)
{
    struct Case {
        const char* name;
        CartKind kind;
        emu::WeakByte which;
        uint32_t offset;
        uint32_t spoiled;  // offset in the unit that keeps its old contents
    };
    const std::vector<Case> cases = {
        {"winbond first", CartKind::flash_4m, emu::WeakByte::first, 0, 0},
        {"winbond last", CartKind::flash_4m, emu::WeakByte::last, 0, 255},
        {"winbond offset", CartKind::flash_4m, emu::WeakByte::offset, 0x9C, 0x9C},
        {"macronix first", CartKind::flash_16m, emu::WeakByte::first, 0, 0},
        {"macronix last", CartKind::flash_16m, emu::WeakByte::last, 0, 127},
        {"macronix offset", CartKind::flash_16m, emu::WeakByte::offset, 0x41, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t unit = c.kind == CartKind::flash_4m ? 256 : 128;
        // Bank 3, unit 5.
        const uint32_t placed = 3 * 0x4000 + 5 * unit;
        ChipBench b(c.kind, weak(1, 3, 5, 0, c.which, c.offset));
        const auto d = data_of(unit, 9);
        // Units before the placed one, in the same bank and in bank 0, take
        // their programs.
        EXPECT_EQ(program_unit(b, c.kind, 0, d), d);
        EXPECT_EQ(program_unit(b, c.kind, placed - unit, d), d);
        auto spoiled = d;
        spoiled[c.spoiled] = 0xFF;  // erased flash
        EXPECT_EQ(program_unit(b, c.kind, placed, d), spoiled);
        // One failed program in all: the next one takes.
        EXPECT_EQ(program_unit(b, c.kind, placed, d), d);
        EXPECT_EQ(program_unit(b, c.kind, placed + unit, d), d);
    }
}

TEST(PlacedFaults, TriesPerUnitSpreadTheFailuresOverConsecutiveUnits)
{
    for (CartKind kind : {CartKind::flash_4m, CartKind::flash_16m}) {
        SCOPED_TRACE(kind == CartKind::flash_4m ? "winbond" : "macronix");
        const uint32_t unit = kind == CartKind::flash_4m ? 256 : 128;
        // Four failed programs, at most two on each unit, from bank 1 unit 0.
        ChipBench b(kind, weak(4, 1, 0, 2, emu::WeakByte::first));
        const auto d = data_of(unit, 1);
        auto spoiled = d;
        spoiled[0] = 0xFF;
        std::vector<bool> took;
        for (uint32_t u = 0; u < 3; ++u) {
            const uint32_t at = 0x4000 + u * unit;
            // Each unit programmed until it takes, at most five times.
            for (int attempt = 0; attempt < 5; ++attempt) {
                const auto got = program_unit(b, kind, at, d);
                took.push_back(got == d);
                if (got == d)
                    break;
                EXPECT_EQ(got, spoiled);
            }
        }
        // Unit 0: wrong, wrong, right; unit 1: wrong, wrong, right; unit 2: right.
        EXPECT_EQ(took, (std::vector<bool>{false, false, true, false, false, true, true}));
    }
}

TEST(PlacedFaults, AProgramThatMovesOnTakesTheWeaknessWithIt)
{
    // Without a limit per unit, a program that gives up on a unit and goes
    // on meets the remaining failures at the next unit it programs.
    ChipBench b(CartKind::flash_16m, weak(3, -1, 0, 0, emu::WeakByte::last));
    const auto d = data_of(128, 4);
    auto spoiled = d;
    spoiled[127] = 0xFF;
    EXPECT_EQ(program_unit(b, CartKind::flash_16m, 0x8000, d), spoiled);
    EXPECT_EQ(program_unit(b, CartKind::flash_16m, 0x8080, d), spoiled);
    EXPECT_EQ(program_unit(b, CartKind::flash_16m, 0x8080, d), spoiled);
    EXPECT_EQ(program_unit(b, CartKind::flash_16m, 0x8080, d), d);
    EXPECT_EQ(program_unit(b, CartKind::flash_16m, 0x8000, d), d);
}

// The status byte: bit 7 ready, bit 5 erase failed, bit 4 program failed.
// The chosen byte takes the place of the first N status reads of one
// operation; then the chip answers its own status again.
TEST(PlacedFaults, AChosenStatusByteForTheFirstReadsOfOneOperation)
{
    struct Case {
        const char* name;
        emu::StatusOp during;
        bool erase_first;
        std::vector<uint8_t> erase_reads, program_reads;
    };
    const std::vector<Case> cases = {
        // Any kind: the first operation, here the erase.
        {"any", emu::StatusOp::any, true, {0xB0, 0xB0, 0xB0, 0x80}, {0x80}},
        {"erase", emu::StatusOp::erase, true, {0xB0, 0xB0, 0xB0, 0x80}, {0x80}},
        {"program", emu::StatusOp::program, true, {0x80}, {0xB0, 0xB0, 0xB0, 0x80}},
        // Only the first operation of the kind named.
        {"program twice", emu::StatusOp::program, false, {0x80}, {0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::CartConfig config;
        config.chip_erase_ms = 1;
        config.faults.status_byte = 0xB0;
        config.faults.status_byte_reads = 3;
        config.faults.status_byte_during = c.during;
        ChipBench b(CartKind::flash_16m, config, 0x00);
        if (!c.erase_first) {
            b.send(MX_PROGRAM);
            b.load(0x100, data_of(128, 2));
            b.wait(PAGE_NS);
            b.send(MX_RESET);
        }
        b.send(MX_CHIP_ERASE);
        b.wait(2 * MS);
        std::vector<uint8_t> erase_reads;
        for (size_t k = 0; k < c.erase_reads.size(); ++k)
            erase_reads.push_back(b.read(0xAAAA));
        EXPECT_EQ(erase_reads, c.erase_reads);
        b.send(MX_RESET);
        b.send(MX_PROGRAM);
        b.load(0x0, data_of(128, 2));
        b.wait(PAGE_NS);
        std::vector<uint8_t> program_reads;
        for (size_t k = 0; k < c.program_reads.size(); ++k)
            program_reads.push_back(b.read(0x7F));
        EXPECT_EQ(program_reads, c.program_reads);
        b.send(MX_RESET);
        // The data are the chip's own work: the status byte changes nothing.
        EXPECT_EQ(b.read_block(0, 128), data_of(128, 2));
    }
}

TEST(PlacedFaults, TheChosenStatusByteAnswersWhileTheChipIsStillBusy)
{
    emu::CartConfig config;
    config.chip_erase_ms = 5;
    config.faults.status_byte = 0x84;  // bit 7 with bit 2: not the ready pattern
    config.faults.status_byte_reads = 2;
    ChipBench b(CartKind::flash_16m, config);
    b.send(MX_CHIP_ERASE);
    EXPECT_EQ(b.read(0), 0x84);
    EXPECT_EQ(b.read(0), 0x84);
    EXPECT_EQ(b.read(0), 0x00);  // busy: the erase has 5 ms
    b.wait(5 * MS);
    EXPECT_EQ(b.read(0), 0x80);
    // A reset ends what is left of the chosen reads.
    emu::CartConfig many = config;
    many.faults.status_byte_reads = 100;
    ChipBench c(CartKind::flash_16m, many);
    c.send(MX_CHIP_ERASE);
    EXPECT_EQ(c.read(0), 0x84);
    c.wait(6 * MS);
    c.send(MX_RESET);
    c.send(MX_PROGRAM);
    c.load(0, data_of(128, 0));
    c.wait(PAGE_NS);
    EXPECT_EQ(c.read(0), 0x80);
}

// The Macronix-type chip: protected sectors keep their data through page
// programs and the chip erase, the first and the last sector each on its
// own, and the status reports ready.
TEST(PlacedFaults, MacronixEndSectorsProtectedOneByOne)
{
    for (emu::BootLock lock :
         {emu::BootLock::first, emu::BootLock::last, emu::BootLock::both}) {
        SCOPED_TRACE(static_cast<int>(lock));
        const bool first = lock != emu::BootLock::last;
        const bool last = lock != emu::BootLock::first;
        emu::CartConfig config;
        config.chip_erase_ms = 1;
        config.faults.boot_block_locked = lock;
        ChipBench b(CartKind::flash_16m, config, 0x5A);
        b.send(MX_CHIP_ERASE);
        b.wait(2 * MS);
        EXPECT_EQ(b.read(0), 0x80);
        b.send(MX_RESET);
        EXPECT_EQ(b.read(0x00000), first ? 0x5A : 0xFF);
        EXPECT_EQ(b.read(0x1FFFF), first ? 0x5A : 0xFF);
        EXPECT_EQ(b.read(0x20000), 0xFF);
        EXPECT_EQ(b.read(0x1DFFFF), 0xFF);
        EXPECT_EQ(b.read(0x1E0000), last ? 0x5A : 0xFF);
        EXPECT_EQ(b.read(0x1FFFFF), last ? 0x5A : 0xFF);
        b.send(MX_PROGRAM);
        b.load(0x1FFF80, data_of(128, 3));
        b.wait(PAGE_NS);
        EXPECT_EQ(b.read(0), 0x80);
        b.send(MX_RESET);
        EXPECT_EQ(b.read_block(0x1FFF80, 128),
                  last ? std::vector<uint8_t>(128, 0x5A) : data_of(128, 3));
    }
}
