// The Macronix-type chip's sector erase, driven cycle by cycle at flash byte
// addresses: which bytes it erases, how long it is busy, protected sectors,
// its failure status, and sequences that are not a sector erase.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

namespace {

constexpr uint32_t SECTOR = 0x20000;  // 128 KB
constexpr uint64_t SECTOR_ERASE_NS = 1300 * MS;

// The five-cycle erase prefix, then 0x30 at `at`.
Cycles sector_erase(uint32_t at)
{
    return {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {at, 0x30}};
}

// Counts the bytes of [from, from + n) that read 0xFF in the contents.
long erased_in(const std::vector<uint8_t>& rom, uint32_t from, uint32_t n)
{
    return std::count(rom.begin() + from, rom.begin() + from + n, 0xFF);
}

}  // namespace

// Any address inside a sector names that sector, including one whose low
// sixteen bits are a command address; only its 128 KB are erased.
TEST(MacronixSectorErase, ErasesTheSectorOfTheAddressOnly)
{
    const std::vector<uint32_t> addresses = {0x000000, 0x00AAAA, 0x0BFFFF, 0x0A5554,
                                             0x1E0000, 0x1FFFFF, 0x01FFFF};
    for (uint32_t at : addresses) {
        SCOPED_TRACE(at);
        ChipBench b(CartKind::flash_16m, {}, 0x00);
        b.send(sector_erase(at));
        b.wait(SECTOR_ERASE_NS);
        EXPECT_EQ(b.read(at), 0x80);
        b.send(MX_RESET);
        const uint32_t from = at & ~(SECTOR - 1);
        EXPECT_EQ(erased_in(b.rom, from, SECTOR), static_cast<long>(SECTOR));
        EXPECT_EQ(erased_in(b.rom, 0, MACRONIX_BYTES), static_cast<long>(SECTOR));
        EXPECT_EQ(b.read(from), 0xFF);
        EXPECT_EQ(b.clock.busy_ns, SECTOR_ERASE_NS);
    }
}

// 1.3 s by default: the status byte reads busy (0x00) until then, at any
// address, and every write cycle meanwhile is ignored.
TEST(MacronixSectorErase, BusyForItsTimeThenReady)
{
    ChipBench b(CartKind::flash_16m, {}, 0x00);
    b.send(sector_erase(0x40000));
    b.wait(SECTOR_ERASE_NS - 20 * US);
    EXPECT_EQ(b.read(0x40000), 0x00);
    EXPECT_EQ(b.read(0x123456), 0x00);
    b.send(MX_RESET);  // ignored while busy
    b.send(sector_erase(0x80000));
    b.wait(20 * US);
    EXPECT_EQ(b.read(0x40000), 0x80);
    EXPECT_EQ(b.read(0x40000), 0x80);  // the status stays until the reset
    b.send(MX_RESET);
    EXPECT_EQ(b.read(0x40000), 0xFF);
    EXPECT_EQ(b.read(0x80000), 0x00);  // the second erase was never taken
    EXPECT_EQ(b.clock.busy_ns, SECTOR_ERASE_NS);

    // sector_erase_ms sets another time.
    emu::CartConfig quick;
    quick.sector_erase_ms = 3;
    ChipBench q(CartKind::flash_16m, quick, 0x00);
    q.send(sector_erase(0x60000));
    q.wait(2 * MS);
    EXPECT_EQ(q.read(0x60000), 0x00);
    q.wait(1 * MS);
    EXPECT_EQ(q.read(0x60000), 0x80);
    EXPECT_EQ(q.clock.busy_ns, 3 * MS);
}

// A protected sector keeps its data; the erase still runs its time and ends
// ready, and the other sectors erase as usual.
TEST(MacronixSectorErase, AProtectedSectorKeepsItsData)
{
    struct Case {
        emu::BootLock lock;
        uint32_t at;
        bool kept;
    };
    const std::vector<Case> cases = {
        {emu::BootLock::first, 0x00100, true},  {emu::BootLock::first, 0x20000, false},
        {emu::BootLock::last, 0x1E0000, true},  {emu::BootLock::last, 0x1C0000, false},
        {emu::BootLock::both, 0x1FFFFF, true},  {emu::BootLock::both, 0x000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        emu::CartConfig config;
        config.sector_erase_ms = 2;
        config.faults.boot_block_locked = c.lock;
        ChipBench b(CartKind::flash_16m, config, 0x5A);
        b.send(sector_erase(c.at));
        b.wait(2 * MS);
        EXPECT_EQ(b.read(c.at), 0x80);
        b.send(MX_RESET);
        const uint32_t from = c.at & ~(SECTOR - 1);
        EXPECT_EQ(erased_in(b.rom, from, SECTOR), c.kept ? 0 : static_cast<long>(SECTOR));
        EXPECT_EQ(b.clock.busy_ns, 2 * MS);
    }
}

// status_fail = erase: the sector erase ends with the erase failure bit and
// leaves the data.
TEST(MacronixSectorErase, FailureStatus)
{
    emu::CartConfig config;
    config.sector_erase_ms = 2;
    config.faults.status_fail = emu::StatusFail::erase;
    ChipBench b(CartKind::flash_16m, config, 0x33);
    b.send(sector_erase(0x20000));
    b.wait(2 * MS);
    EXPECT_EQ(b.read(0x20000), 0xA0);
    b.send(MX_RESET);
    EXPECT_EQ(erased_in(b.rom, 0, MACRONIX_BYTES), 0);
}

// Sequences that are not the sector erase change nothing and start nothing.
TEST(MacronixSectorErase, BrokenSequencesDoNothing)
{
    const std::vector<Cycles> broken = {
        // 0x30 after one unlock pair is no command.
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0x20000, 0x30}},
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x30}},
        // The second unlock pair at the wrong address, or left out.
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5555, 0x55}, {0x20000, 0x30}},
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0x20000, 0x30}},
        // A cycle between the prefix and the sector.
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55},
         {0x1234, 0x00}, {0x20000, 0x30}},
        // Another sub-command at a sector address, and the chip erase away
        // from its command address.
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0x20000, 0x31}},
        {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0x20000, 0x10}},
        // The other family's addresses.
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x20000, 0x30}},
    };
    for (size_t n = 0; n < broken.size(); ++n) {
        SCOPED_TRACE(n);
        ChipBench b(CartKind::flash_16m, {}, 0x00);
        b.send(broken[n]);
        b.wait(10 * MS);
        EXPECT_EQ(b.read(0x20000), 0x00);
        EXPECT_EQ(erased_in(b.rom, 0, MACRONIX_BYTES), 0);
        EXPECT_EQ(b.clock.busy_ns, 0u);
        // The chip still takes a good sequence right after.
        b.send(sector_erase(0x20000));
        b.wait(SECTOR_ERASE_NS);
        EXPECT_EQ(b.read(0x20000), 0x80);
        EXPECT_EQ(erased_in(b.rom, 0, MACRONIX_BYTES), static_cast<long>(SECTOR));
    }
}

// The Winbond-type chip has no sector erase: the same cycles at its own
// command addresses change nothing.
TEST(WinbondChip, HasNoSectorErase)
{
    ChipBench b(CartKind::flash_4m, {}, 0x00);
    b.send({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x20000, 0x30}});
    b.wait(100 * MS);
    EXPECT_EQ(b.read(0x20000), 0x00);
    EXPECT_EQ(erased_in(b.rom, 0, WINBOND_BYTES), 0);
    EXPECT_EQ(b.clock.busy_ns, 0u);
}
