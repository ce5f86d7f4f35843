// The RAM enable rule of every controller, RAM bank wrap-around, and the two
// faults that concern ROM cartridges: the ignored RAM bank register and the
// flaky first reading of one ROM byte.
#include <gtest/gtest.h>

#include "tests/emu/mapper_support.h"

using emu::CartKind;
using mappertest::banked_rom;
using mappertest::Bytes;
using mappertest::make;

namespace {

// The tests here build a fresh cartridge for each case, drive it with bus writes and compare what
// the bus reads with what the ram and rom arrays hold. The array shows where a write landed even
// while the RAM answers 0xFF. The enable tests loop over this list, which leaves out CartKind::rom
// because its RAM needs no enable. The bank and flaky-read tests go through select_ram_bank and
// read_rom_byte, which hide the register differences between kinds, and faults are passed to
// make() so that they act from the first access.
const CartKind ENABLED_KINDS[] = {CartKind::mbc1, CartKind::mbc2, CartKind::mbc3, CartKind::mbc5, CartKind::camera};

// The MBC2 has 512 cells; 0x8000 gives the other kinds four banks of 0x2000.
size_t ram_bytes(CartKind kind) { return kind == CartKind::mbc2 ? 512 : 0x8000; }

// What a RAM cell holds after 0x5C is stored: the MBC2 keeps only a nibble.
uint8_t stored(CartKind kind) { return kind == CartKind::mbc2 ? 0xFC : 0x5C; }

TEST(MapperRamEnable, OnlyAnAInTheLowNibbleEnables)
{
    // 0x0B, 0x0E and 0xFF contain both set bits of 0x0A, so testing those bits alone would wrongly
    // enable. 0xA0 has its A in the wrong nibble.
    const struct {
        uint8_t value;
        bool enables;
    } cases[] = {{0x0A, true}, {0x1A, true}, {0xFA, true}, {0x8A, true}, {0x0B, false}, {0x00, false},
                 {0xA0, false}, {0x0E, false}, {0xFF, false}, {0x09, false}, {0xC0, false}};
    for (CartKind kind : ENABLED_KINDS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(mappertest::kind_text(kind) + " value " + std::to_string(c.value));
            auto cart = make(kind, banked_rom(4), Bytes(ram_bytes(kind), 0xFF));
            // Enabled first with 0x0A, one cell written, then the value under test.
            cart->chip->write(0x0000, 0x0A);
            // Neither result of stored() is 0xFF, so a later 0xFF from this cell can only mean
            // that the RAM is closed.
            cart->chip->write(0xA000, 0x5C);
            ASSERT_EQ(cart->chip->read(0xA000), stored(kind));
            // The top of the enable range; on the MBC2 the top with address bit 8 clear.
            cart->chip->write(kind == CartKind::mbc2 ? 0x1EFF : 0x1FFF, c.value);
            // A second cell, still 0xFF, tells a lost write from one that landed: after 0x1A an
            // MBC5 holds 0x5C here, after 0xA0 still 0xFF.
            cart->chip->write(0xA001, 0x5C);
            EXPECT_EQ(cart->ram[1], c.enables ? stored(kind) : 0xFF) << "write while disabled must be lost";
            // The camera answers RAM reads whether enabled or not.
            bool readable = c.enables || kind == CartKind::camera;
            EXPECT_EQ(cart->chip->read(0xA000), readable ? stored(kind) : 0xFF);
            // Enabling again shows the contents unharmed.
            cart->chip->write(0x0000, 0x0A);
            EXPECT_EQ(cart->chip->read(0xA000), stored(kind));
        }
    }
}

TEST(MapperRamEnable, RamStartsDisabled)
{
    for (CartKind kind : ENABLED_KINDS) {
        // The fill 0x3C differs from the 0x00 written below and from the 0xFF of a closed RAM, so
        // the three outcomes stay distinct.
        auto cart = make(kind, banked_rom(4), Bytes(ram_bytes(kind), 0x3C));
        cart->chip->write(0xA000, 0x00);
        EXPECT_EQ(cart->ram[0], 0x3C) << mappertest::kind_text(kind);
        // The camera is left out because its RAM can be read without an enable.
        if (kind != CartKind::camera) {
            EXPECT_EQ(cart->chip->read(0xA000), 0xFF) << mappertest::kind_text(kind);
        }
    }
}

TEST(MapperRamEnable, NoRamFittedReadsFFEvenWhenEnabled)
{
    for (CartKind kind : ENABLED_KINDS) {
        auto cart = make(kind, banked_rom(4));
        cart->chip->write(0x0000, 0x0A);
        cart->chip->write(0xA000, 0x12);
        EXPECT_EQ(cart->chip->read(0xA000), 0xFF) << mappertest::kind_text(kind);
        EXPECT_EQ(cart->chip->read(0xBFFF), 0xFF) << mappertest::kind_text(kind);
    }
}

// Selects RAM bank `bank` the way the kind does it (MBC1 needs mode 1).
void select_ram_bank(mappertest::Cart& cart, CartKind kind, uint8_t bank)
{
    // Mode 1 stays set after the call. In mode 0 the MBC1 would show RAM bank 0 whatever number
    // follows.
    if (kind == CartKind::mbc1) cart.chip->write(0x6000, 0x01);
    cart.chip->write(0x4000, bank);
}

TEST(MapperRamBanks, BankNumbersWrapByTheRamSize)
{
    // The bank reached is the selected number modulo the banks fitted: 0x8000 bytes are four
    // banks, so 5 reaches 1 and 15 reaches 3, while 0x2000 is one bank and every number reaches 0.
    const struct {
        CartKind kind;
        size_t ram_size;
        uint8_t selected;
        uint32_t reached;
    } cases[] = {
        {CartKind::mbc5, 0x8000, 5, 1},  {CartKind::mbc5, 0x8000, 15, 3}, {CartKind::mbc5, 0x2000, 9, 0},
        {CartKind::mbc3, 0x2000, 2, 0},  {CartKind::mbc3, 0x8000, 3, 3},  {CartKind::mbc1, 0x2000, 3, 0},
        {CartKind::camera, 0x8000, 6, 2}, {CartKind::mbc5, 0x20000, 15, 15},
    };
    for (const auto& c : cases) {
        auto cart = make(c.kind, banked_rom(4), Bytes(c.ram_size, 0xFF));
        cart->chip->write(0x0000, 0x0A);
        select_ram_bank(*cart, c.kind, c.selected);
        cart->chip->write(0xA004, 0x99);
        // Comparing the whole RAM also proves that no other byte changed. For selection 5 on
        // 0x8000 bytes the one changed byte is at 0x2004.
        Bytes expect(c.ram_size, 0xFF);
        expect[c.reached * 0x2000 + 4] = 0x99;
        EXPECT_EQ(cart->ram, expect) << mappertest::kind_text(c.kind) << " bank " << int(c.selected);
    }
}

TEST(MapperRamBanks, IgnoredBankRegisterShowsBankZeroForEveryNumber)
{
    emu::Faults faults;
    faults.ram_bank_ignored = true;
    // The MBC2 is absent because it has no RAM bank register.
    const CartKind kinds[] = {CartKind::mbc1, CartKind::mbc3, CartKind::mbc5, CartKind::camera};
    for (CartKind kind : kinds) {
        Bytes ram(0x8000);
        // Each byte holds its own bank number, so one read tells which bank is showing.
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i / 0x2000);
        auto faulty = make(kind, banked_rom(64), ram, faults);
        auto sound = make(kind, banked_rom(64), ram);
        for (auto* cart : {faulty.get(), sound.get()}) cart->chip->write(0x0000, 0x0A);
        for (uint8_t bank : {1, 2, 3, 0x08, 0x10}) {
            SCOPED_TRACE(mappertest::kind_text(kind) + " bank " + std::to_string(bank));
            select_ram_bank(*faulty, kind, bank);
            select_ram_bank(*sound, kind, bank);
            EXPECT_EQ(faulty->chip->read(0xA000), 0x00);
            // Larger numbers have no common answer on the sound cart: 0x08 selects a clock
            // register on the MBC3, and 0x10 the camera registers.
            if (bank < 4) {
                EXPECT_EQ(sound->chip->read(0xA000), bank);
            }
        }
        // Writes all land in bank 0.
        for (uint8_t bank = 1; bank < 4; ++bank) {
            select_ram_bank(*faulty, kind, bank);
            faulty->chip->write(0xA100, bank);
        }
        // Three writes hit the same cell, so the last value, 3, remains.
        EXPECT_EQ(faulty->ram[0x100], 3) << mappertest::kind_text(kind);
        for (uint32_t bank = 1; bank < 4; ++bank) EXPECT_EQ(faulty->ram[bank * 0x2000 + 0x100], bank);
    }
    // On the MBC1 the shared register still carries the upper ROM bits.
    auto cart = make(CartKind::mbc1, banked_rom(128), Bytes(0x8000, 0xFF), faults);
    // 2 supplies the bits above the low five: 2 * 0x20 + 3 = 0x43.
    cart->chip->write(0x4000, 0x02);
    cart->chip->write(0x2000, 0x03);
    EXPECT_EQ(cart->bank_at(0x4000), 0x43u);
}

// The offset counts from the start of the bank, not of the ROM.
struct FlakyCase {
    CartKind kind;
    int bank;
    uint32_t offset;
};

// Reads the byte at `offset` of ROM bank `bank`, mapping it as each kind does.
uint8_t read_rom_byte(mappertest::Cart& cart, CartKind kind, int bank, uint32_t offset)
{
    // Bank 0 is read in the low window, since MBC1, MBC2 and MBC3 turn a 0 in the bank register
    // into 1. This relies on the MBC1 still being in mode 0.
    if (bank == 0) return cart.chip->read(static_cast<uint16_t>(offset));
    if (kind == CartKind::mbc2) {
        cart.chip->write(0x2100, static_cast<uint8_t>(bank));
    } else if (kind == CartKind::mbc1) {
        // Bank 0x21 is split into 1 here and 1 below. A multiple of 0x20 cannot be read this way:
        // 0x20 would show 0x21.
        cart.chip->write(0x4000, static_cast<uint8_t>(bank >> 5));
        cart.chip->write(0x2000, static_cast<uint8_t>(bank & 0x1F));
    } else if (kind != CartKind::rom) {
        cart.chip->write(0x2000, static_cast<uint8_t>(bank));
    }
    return cart.chip->read(static_cast<uint16_t>(0x4000 + offset));
}

TEST(MapperFlakyRead, FirstReadingOfTheByteIsWrongThenRightAndTheSameInASecondRun)
{
    const FlakyCase cases[] = {
        {CartKind::rom, 1, 0x0123},    {CartKind::rom, 0, 0x0000},    {CartKind::mbc1, 0x21, 0x3FFF},
        {CartKind::mbc2, 7, 0x0200},   {CartKind::mbc3, 0x50, 0x0001}, {CartKind::mbc5, 0x7F, 0x2000},
        {CartKind::camera, 0x3E, 0x10}, {CartKind::mbc5, 0, 0x0150},
    };
    for (const FlakyCase& c : cases) {
        emu::Faults faults;
        faults.flaky_read_bank = c.bank;
        faults.flaky_read_offset = c.offset;
        // The ROM must be large enough for the bank under test, or its number would wrap to
        // another bank.
        uint32_t banks = c.kind == CartKind::rom ? 2 : c.kind == CartKind::mbc2 ? 16 : 128;
        // The second run makes a new cartridge, so the wrong first reading must come back.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(mappertest::kind_text(c.kind) + " bank " + std::to_string(c.bank) + " run " +
                         std::to_string(run));
            auto cart = make(c.kind, banked_rom(banks), {}, faults);
            // Taken from the array, not over the bus, so that the one wrong reading is not used
            // up.
            uint8_t right = cart->rom[static_cast<size_t>(c.bank) * 0x4000 + c.offset];
            // Its neighbours are right from the first reading on.
            uint32_t neighbour = c.offset ^ 1;
            // Flipping bit 0 keeps the neighbour inside the bank: 0x3FFF gives 0x3FFE. Reading it
            // first also shows that it does not use up the wrong reading.
            EXPECT_EQ(read_rom_byte(*cart, c.kind, c.bank, neighbour),
                      cart->rom[static_cast<size_t>(c.bank) * 0x4000 + neighbour]);
            // The wrong value is the complement. The cast is needed because ~ works on an int and
            // would set the upper bits.
            EXPECT_EQ(read_rom_byte(*cart, c.kind, c.bank, c.offset), static_cast<uint8_t>(~right));
            EXPECT_EQ(read_rom_byte(*cart, c.kind, c.bank, c.offset), right);
            EXPECT_EQ(read_rom_byte(*cart, c.kind, c.bank, c.offset), right);
        }
    }
}

TEST(MapperFlakyRead, SameOffsetInAnotherBankIsNotAffected)
{
    emu::Faults faults;
    faults.flaky_read_bank = 5;
    faults.flaky_read_offset = 0x40;
    auto cart = make(CartKind::mbc5, banked_rom(16), {}, faults);
    for (int bank : {1, 4, 6, 0}) {
        EXPECT_EQ(read_rom_byte(*cart, CartKind::mbc5, bank, 0x40), cart->rom[bank * 0x4000 + 0x40]) << bank;
    }
    // Reads of offset 0x40 in the other banks must not have used up the fault, so bank 5 still
    // answers wrongly the first time.
    EXPECT_EQ(read_rom_byte(*cart, CartKind::mbc5, 5, 0x40), static_cast<uint8_t>(~cart->rom[5 * 0x4000 + 0x40]));
}

}  // namespace
