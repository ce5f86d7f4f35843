// MBC1 banking on small and large carts, in both modes, as the real chip maps it.
#include <gtest/gtest.h>

#include "tests/emu/mapper_support.h"

using emu::CartKind;
using mappertest::banked_rom;
using mappertest::make;

namespace {

struct Mbc1Case {
    uint32_t rom_banks;
    uint8_t mode;     // written to 0x6000
    uint8_t upper;    // written to 0x4000
    uint8_t lower;    // written to 0x2000
    uint32_t low;     // bank shown at 0x0000-0x3FFF
    uint32_t high;    // bank shown at 0x4000-0x7FFF
};

// 32 banks = 512 KB, 64 = 1 MB, 128 = 2 MB.
const Mbc1Case MBC1_CASES[] = {
    // 512 KB: the 2-bit register drives address lines the ROM lacks.
    {32, 0, 0, 0x00, 0x00, 0x01},
    {32, 0, 0, 0x01, 0x00, 0x01},
    {32, 0, 0, 0x1F, 0x00, 0x1F},
    {32, 0, 1, 0x00, 0x00, 0x01},
    {32, 0, 3, 0x12, 0x00, 0x12},
    {32, 1, 1, 0x00, 0x00, 0x01},
    {32, 1, 2, 0x05, 0x00, 0x05},
    {32, 0, 0, 0x20, 0x00, 0x01},  // only five bits are looked at: 0x20 is 0, acts as 1
    {32, 0, 0, 0x25, 0x00, 0x05},
    // 1 MB
    {64, 0, 0, 0x00, 0x00, 0x01},
    {64, 0, 1, 0x00, 0x00, 0x21},
    {64, 0, 1, 0x05, 0x00, 0x25},
    {64, 0, 2, 0x03, 0x00, 0x03},
    {64, 1, 1, 0x00, 0x20, 0x21},
    {64, 1, 1, 0x05, 0x20, 0x25},
    {64, 1, 2, 0x00, 0x00, 0x01},
    {64, 1, 3, 0x1F, 0x20, 0x3F},
    // 2 MB
    {128, 0, 1, 0x00, 0x00, 0x21},
    {128, 0, 2, 0x00, 0x00, 0x41},
    {128, 0, 3, 0x00, 0x00, 0x61},
    {128, 0, 3, 0x1F, 0x00, 0x7F},
    {128, 0, 2, 0x20, 0x00, 0x41},
    {128, 1, 0, 0x00, 0x00, 0x01},
    {128, 1, 1, 0x00, 0x20, 0x21},
    {128, 1, 2, 0x00, 0x40, 0x41},
    {128, 1, 3, 0x00, 0x60, 0x61},
    {128, 1, 3, 0x1F, 0x60, 0x7F},
    {128, 1, 2, 0x0A, 0x40, 0x4A},
};

TEST(MapperMbc1, EachRegisterSettingReachesItsBankThroughEachWindow)
{
    for (const Mbc1Case& c : MBC1_CASES) {
        auto cart = make(CartKind::mbc1, banked_rom(c.rom_banks));
        cart->chip->write(0x6000, c.mode);
        cart->chip->write(0x4000, c.upper);
        cart->chip->write(0x2000, c.lower);
        SCOPED_TRACE("rom banks " + std::to_string(c.rom_banks) + " mode " + std::to_string(c.mode) +
                     " upper " + std::to_string(c.upper) + " lower " + std::to_string(c.lower));
        EXPECT_EQ(cart->bank_at(0x0000), c.low);
        EXPECT_EQ(cart->bank_at(0x4000), c.high);
    }
}

TEST(MapperMbc1, MultiplesOf0x20AppearWholeOnlyInTheLowWindowInMode1)
{
    for (uint32_t bank : {0x20u, 0x40u, 0x60u}) {
        auto cart = make(CartKind::mbc1, banked_rom(128));
        // Written as a backup tool does: the full number to 0x2000, whose
        // five bits are then zero, and the upper bits to 0x4000.
        cart->chip->write(0x2000, static_cast<uint8_t>(bank));
        cart->chip->write(0x4000, static_cast<uint8_t>(bank >> 5));
        cart->chip->write(0x6000, 0x00);
        EXPECT_EQ(cart->bank_at(0x4000), bank + 1) << "bank " << bank;
        EXPECT_EQ(cart->bank_at(0x0000), 0u) << "bank " << bank;
        cart->chip->write(0x6000, 0x01);
        EXPECT_EQ(cart->bank_at(0x0000), bank) << "bank " << bank;
        EXPECT_EQ(cart->bank_at(0x4000), bank + 1) << "bank " << bank;
        // Back in mode 0 the low window is bank 0 again, without any other write.
        cart->chip->write(0x6000, 0x00);
        EXPECT_EQ(cart->bank_at(0x0000), 0u) << "bank " << bank;
    }
}

TEST(MapperMbc1, WholeBanksReadBackAndRegistersDecodeTheirWholeRange)
{
    auto cart = make(CartKind::mbc1, banked_rom(128));
    // Ends of each register's range; the mode register looks at bit 0 only.
    cart->chip->write(0x3FFF, 0x13);
    cart->chip->write(0x5FFF, 0x02);
    cart->chip->write(0x7FFF, 0x02);
    EXPECT_EQ(cart->bank_at(0x4000), 0x53u);
    EXPECT_EQ(cart->bank_at(0x0000), 0x00u);
    cart->chip->write(0x7FFF, 0x03);
    EXPECT_EQ(cart->bank_at(0x0000), 0x40u);

    // Every byte of both windows, not only the bank's first bytes.
    for (uint32_t i = 0; i < 0x4000; ++i) {
        ASSERT_EQ(cart->chip->read(static_cast<uint16_t>(i)), cart->rom[0x40 * 0x4000 + i]) << i;
        ASSERT_EQ(cart->chip->read(static_cast<uint16_t>(0x4000 + i)), cart->rom[0x53 * 0x4000 + i]) << i;
    }
    // Outside ROM and RAM the cartridge drives nothing.
    EXPECT_EQ(cart->chip->read(0x8000), 0xFF);
    EXPECT_EQ(cart->chip->read(0xC000), 0xFF);
}

TEST(MapperMbc1, BankNumbersWrapByTheRomSize)
{
    // 64 KB = 4 banks: bank 5 is bank 1, bank 4 is bank 0 in the high window.
    auto cart = make(CartKind::mbc1, banked_rom(4));
    cart->chip->write(0x2000, 0x05);
    EXPECT_EQ(cart->bank_at(0x4000), 1u);
    cart->chip->write(0x2000, 0x04);
    EXPECT_EQ(cart->bank_at(0x4000), 0u);
}

TEST(MapperMbc1, RamBanksOneToThreeAreReachedOnlyInMode1)
{
    auto cart = make(CartKind::mbc1, banked_rom(32), mappertest::Bytes(0x8000, 0xFF));
    cart->chip->write(0x0000, 0x0A);
    for (uint8_t bank = 0; bank < 4; ++bank) {
        // Mode 0: every setting of the 2-bit register shows RAM bank 0.
        cart->chip->write(0x6000, 0x00);
        cart->chip->write(0x4000, bank);
        cart->chip->write(0xA010, static_cast<uint8_t>(0x50 + bank));
        EXPECT_EQ(cart->ram[0x0010], 0x50 + bank) << "mode 0, register " << int(bank);
        // Mode 1: the register chooses the bank.
        cart->chip->write(0x6000, 0x01);
        cart->chip->write(0xBFFF, static_cast<uint8_t>(0x60 + bank));
        EXPECT_EQ(cart->ram[bank * 0x2000 + 0x1FFF], 0x60 + bank) << "mode 1, bank " << int(bank);
        EXPECT_EQ(cart->chip->read(0xBFFF), 0x60 + bank);
    }
    // Banks 1-3 were never written in mode 0.
    for (uint32_t bank = 1; bank < 4; ++bank) EXPECT_EQ(cart->ram[bank * 0x2000 + 0x10], 0xFF) << bank;
    // A switch back to mode 0 shows bank 0 again.
    cart->chip->write(0x6000, 0x00);
    EXPECT_EQ(cart->chip->read(0xA010), 0x53);
}

}  // namespace
