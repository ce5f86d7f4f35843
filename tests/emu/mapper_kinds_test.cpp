// Banking of the cartridge without controller, MBC2, MBC3, MBC5 and the
// Pocket Camera.
#include <gtest/gtest.h>

#include "tests/emu/mapper_support.h"

using emu::CartKind;
using mappertest::banked_rom;
using mappertest::Bytes;
using mappertest::make;

namespace {

TEST(MapperRomOnly, ShowsBothBanksAndIgnoresWritesToRomSpace)
{
    auto cart = make(CartKind::rom, banked_rom(2));
    EXPECT_EQ(cart->bank_at(0x0000), 0u);
    EXPECT_EQ(cart->bank_at(0x4000), 1u);
    Bytes before = cart->rom;
    for (uint16_t address : {0x0000, 0x2000, 0x4000, 0x4001, 0x6000, 0x7FFF}) cart->chip->write(address, 0x00);
    EXPECT_EQ(cart->bank_at(0x4000), 1u);
    EXPECT_EQ(cart->rom, before);
    EXPECT_EQ(cart->chip->read(0x7FFF), cart->rom[0x7FFF]);
    EXPECT_EQ(cart->chip->read(0x8000), 0xFF);
    // No RAM fitted: the RAM area answers 0xFF and a write there is harmless.
    cart->chip->write(0xA000, 0x12);
    EXPECT_EQ(cart->chip->read(0xA000), 0xFF);
}

TEST(MapperRomOnly, RamNeedsNoEnable)
{
    auto cart = make(CartKind::rom, banked_rom(2), Bytes(0x2000, 0xFF));
    cart->chip->write(0xA123, 0x42);
    EXPECT_EQ(cart->chip->read(0xA123), 0x42);
    EXPECT_EQ(cart->ram[0x123], 0x42);
    // Disable values mean nothing without a controller.
    cart->chip->write(0x0000, 0x00);
    EXPECT_EQ(cart->chip->read(0xA123), 0x42);
    cart->chip->write(0xBFFF, 0x24);
    EXPECT_EQ(cart->ram[0x1FFF], 0x24);
}

struct Mbc2Write {
    uint16_t address;
    uint8_t value;
    uint32_t high_bank;  // bank at 0x4000 afterwards
    bool ram_enabled;    // RAM reachable afterwards
};

TEST(MapperMbc2, AddressBit8ChoosesBetweenRamEnableAndRomBank)
{
    // Applied in order to one cartridge.
    const Mbc2Write steps[] = {
        {0x2100, 0x05, 5, false},   // bit 8 set: ROM bank
        {0x2000, 0x0A, 5, true},    // bit 8 clear: RAM enable, bank unchanged
        {0x2000, 0x03, 5, false},   // any other value disables it
        {0x0100, 0x03, 3, false},   // bit 8 set anywhere in 0x0000-0x3FFF
        {0x3F00, 0x0A, 10, false},  // 0x3F00 has bit 8 set: bank 10, not an enable
        {0x0000, 0x1A, 10, true},   // low nibble 0xA enables
        {0x2100, 0x00, 1, true},    // bank 0 acts as 1
        {0x2100, 0x12, 2, true},    // four bits only
        {0x3EFF, 0x00, 2, false},   // bit 8 clear at the top of the range
        {0x4100, 0x07, 2, false},   // 0x4000-0x7FFF holds no register
        {0x2100, 0x0F, 15, false},
    };
    auto cart = make(CartKind::mbc2, banked_rom(16), Bytes(512, 0xF3));
    for (const Mbc2Write& s : steps) {
        cart->chip->write(s.address, s.value);
        SCOPED_TRACE("write " + std::to_string(s.value) + " at " + std::to_string(s.address));
        EXPECT_EQ(cart->bank_at(0x4000), s.high_bank);
        EXPECT_EQ(cart->bank_at(0x0000), 0u);
        EXPECT_EQ(cart->chip->read(0xA000), s.ram_enabled ? 0xF3 : 0xFF);
    }
}

TEST(MapperMbc2, RamHolds512NibblesRepeatedThroughTheWindow)
{
    auto cart = make(CartKind::mbc2, banked_rom(4), Bytes(512, 0xFF));
    cart->chip->write(0x0000, 0x0A);
    for (uint16_t cell = 0; cell < 512; ++cell) cart->chip->write(0xA000 + cell, static_cast<uint8_t>(cell * 3));
    for (uint16_t cell = 0; cell < 512; ++cell) {
        uint8_t expect = static_cast<uint8_t>(0xF0 | ((cell * 3) & 0x0F));
        ASSERT_EQ(cart->chip->read(0xA000 + cell), expect) << cell;
        ASSERT_EQ(cart->chip->read(0xA200 + cell), expect) << cell;
        ASSERT_EQ(cart->chip->read(0xBE00 + cell), expect) << cell;
        ASSERT_EQ(cart->ram[cell], expect) << cell;
    }
    // A write through a mirror lands in the same cell.
    cart->chip->write(0xB805, 0x0C);
    EXPECT_EQ(cart->ram[5], 0xFC);
    EXPECT_EQ(cart->chip->read(0xA005), 0xFC);
}

TEST(MapperMbc3, SevenBitRomBankWithZeroActingAsOne)
{
    const struct {
        uint8_t value;
        uint32_t bank;
    } cases[] = {{0x00, 1}, {0x01, 1}, {0x02, 2}, {0x7F, 0x7F}, {0x80, 1}, {0x85, 5}, {0x40, 0x40}};
    auto cart = make(CartKind::mbc3, banked_rom(128));
    for (const auto& c : cases) {
        cart->chip->write(0x2000, c.value);
        EXPECT_EQ(cart->bank_at(0x4000), c.bank) << "value " << int(c.value);
        EXPECT_EQ(cart->bank_at(0x0000), 0u);
    }
    cart->chip->write(0x3FFF, 0x33);
    EXPECT_EQ(cart->bank_at(0x4000), 0x33u);
}

TEST(MapperMbc3, FourRamBanksAndClockRegistersThatStayPut)
{
    auto cart = make(CartKind::mbc3, banked_rom(4), Bytes(0x8000, 0xFF));
    cart->chip->write(0x0000, 0x0A);
    for (uint8_t bank = 0; bank < 4; ++bank) {
        cart->chip->write(0x4000, bank);
        cart->chip->write(0xA000, static_cast<uint8_t>(0x10 + bank));
    }
    for (uint8_t bank = 0; bank < 4; ++bank) {
        EXPECT_EQ(cart->ram[bank * 0x2000], 0x10 + bank);
        cart->chip->write(0x5FFF, bank);
        EXPECT_EQ(cart->chip->read(0xA000), 0x10 + bank);
    }

    // Clock registers: what is written stays, within each register's bits.
    const struct {
        uint8_t select;
        uint8_t written;
        uint8_t read;
    } clock[] = {{0x08, 0xFF, 0x3F}, {0x09, 0x2A, 0x2A}, {0x0A, 0xFF, 0x1F}, {0x0B, 0xA5, 0xA5}, {0x0C, 0xFF, 0xC1}};
    for (const auto& c : clock) {
        cart->chip->write(0x4000, c.select);
        EXPECT_EQ(cart->chip->read(0xA000), 0x00) << "select " << int(c.select);
        cart->chip->write(0xA000, c.written);
        cart->chip->write(0x6000, 0x00);  // latch: the clock does not run
        cart->chip->write(0x6000, 0x01);
        EXPECT_EQ(cart->chip->read(0xBFFF), c.read) << "select " << int(c.select);
    }
    // The clock writes left the RAM alone; a select with no register behind it reads 0xFF.
    for (uint32_t bank = 0; bank < 4; ++bank) EXPECT_EQ(cart->ram[bank * 0x2000], 0x10 + bank);
    cart->chip->write(0x4000, 0x0D);
    EXPECT_EQ(cart->chip->read(0xA000), 0xFF);
    // The enable gates the clock too.
    cart->chip->write(0x4000, 0x09);
    cart->chip->write(0x0000, 0x00);
    EXPECT_EQ(cart->chip->read(0xA000), 0xFF);
    cart->chip->write(0xA000, 0x01);
    cart->chip->write(0x0000, 0x0A);
    EXPECT_EQ(cart->chip->read(0xA000), 0x2A);
}

TEST(MapperMbc5, BankZeroThroughTheWindowAndTheNinthBit)
{
    // 8 MB: 512 banks, so bank numbers above 0xFF exist.
    auto cart = make(CartKind::mbc5, banked_rom(512));
    EXPECT_EQ(cart->bank_at(0x4000), 1u);
    const struct {
        uint16_t address;
        uint8_t value;
        uint32_t bank;
    } steps[] = {
        {0x2000, 0x00, 0x000}, {0x2000, 0xFF, 0x0FF}, {0x3000, 0x01, 0x1FF}, {0x2FFF, 0x00, 0x100},
        {0x2000, 0x21, 0x121}, {0x3FFF, 0xFE, 0x021},  // only bit 0 counts at 0x3000
        {0x3000, 0xFF, 0x121}, {0x6000, 0x01, 0x121},  // 0x6000 holds no register
    };
    for (const auto& s : steps) {
        cart->chip->write(s.address, s.value);
        EXPECT_EQ(cart->bank_at(0x4000), s.bank) << "write " << int(s.value) << " at " << s.address;
        EXPECT_EQ(cart->bank_at(0x0000), 0u);
    }
    // On a 2 MB cart the ninth bit wraps away.
    auto small = make(CartKind::mbc5, banked_rom(128));
    small->chip->write(0x2000, 0x05);
    small->chip->write(0x3000, 0x01);
    EXPECT_EQ(small->bank_at(0x4000), 5u);
}

TEST(MapperMbc5, SixteenRamBanks)
{
    auto cart = make(CartKind::mbc5, banked_rom(4), Bytes(0x20000, 0xFF));
    cart->chip->write(0x0000, 0x0A);
    for (uint8_t bank = 0; bank < 16; ++bank) {
        cart->chip->write(0x4000, bank);
        cart->chip->write(0xA000 + bank, static_cast<uint8_t>(0x80 + bank));
    }
    for (uint32_t bank = 0; bank < 16; ++bank) EXPECT_EQ(cart->ram[bank * 0x2000 + bank], 0x80 + bank) << bank;
    // Four bits: 0x13 is bank 3.
    cart->chip->write(0x5FFF, 0x13);
    EXPECT_EQ(cart->chip->read(0xA003), 0x83);
}

TEST(MapperCamera, RomBankSixBitsAndBankZeroInTheWindow)
{
    auto cart = make(CartKind::camera, banked_rom(64), Bytes(0x20000, 0xFF));
    const struct {
        uint8_t value;
        uint32_t bank;
    } cases[] = {{0x00, 0}, {0x01, 1}, {0x3F, 0x3F}, {0x40, 0}, {0x45, 5}};
    for (const auto& c : cases) {
        cart->chip->write(0x2000, c.value);
        EXPECT_EQ(cart->bank_at(0x4000), c.bank) << "value " << int(c.value);
        EXPECT_EQ(cart->bank_at(0x0000), 0u);
    }
}

TEST(MapperCamera, Bit4MapsTheCameraRegistersInPlaceOfRam)
{
    Bytes ram(0x20000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i / 0x2000 + 0x30);
    auto cart = make(CartKind::camera, banked_rom(64), ram);
    cart->chip->write(0x0000, 0x0A);
    for (uint8_t bank = 0; bank < 16; ++bank) {
        cart->chip->write(0x4000, bank);
        EXPECT_EQ(cart->chip->read(0xA000), 0x30 + bank);
        EXPECT_EQ(cart->chip->read(0xBFFF), 0x30 + bank);
    }
    cart->chip->write(0x4000, 0x05);
    for (uint8_t value : {0x10, 0x15, 0x1F, 0x30}) {
        cart->chip->write(0x4000, value);
        EXPECT_EQ(cart->chip->read(0xA000), 0x00) << "value " << int(value);
        EXPECT_EQ(cart->chip->read(0xA035), 0x00);
        // A write there reaches the registers, not the RAM.
        cart->chip->write(0xA001, 0x77);
    }
    for (size_t i = 0; i < ram.size(); ++i) ASSERT_EQ(cart->ram[i], ram[i]) << i;
    cart->chip->write(0x4000, 0x07);
    EXPECT_EQ(cart->chip->read(0xA001), 0x37);
}

TEST(MapperCamera, RamReadsNeedNoEnableButWritesDo)
{
    Bytes ram(0x20000, 0x5A);
    auto cart = make(CartKind::camera, banked_rom(64), ram);
    cart->chip->write(0x4000, 0x03);
    EXPECT_EQ(cart->chip->read(0xA100), 0x5A);
    cart->chip->write(0xA100, 0x11);  // not enabled: lost
    EXPECT_EQ(cart->ram[3 * 0x2000 + 0x100], 0x5A);
    EXPECT_EQ(cart->chip->read(0xA100), 0x5A);
    cart->chip->write(0x0000, 0x0A);
    cart->chip->write(0xA100, 0x22);
    EXPECT_EQ(cart->ram[3 * 0x2000 + 0x100], 0x22);
    cart->chip->write(0x1FFF, 0x00);  // disabled again: still readable, no longer writable
    EXPECT_EQ(cart->chip->read(0xA100), 0x22);
    cart->chip->write(0xA100, 0x33);
    EXPECT_EQ(cart->ram[3 * 0x2000 + 0x100], 0x22);
}

}  // namespace
