// Real cartridge images, checked on genuine chips by their authors, read back
// bank by bank: byte 0 of ROM bank N holds N (mod 256), and every bank must
// equal its 16 KB of the file.
#include <gtest/gtest.h>

#include "tests/emu/mapper_support.h"
#include "tests/support/support.h"

using emu::CartKind;
using mappertest::Bytes;
using mappertest::make;

namespace {

struct MooneyeImage {
    const char* file;
    CartKind kind;
    uint32_t banks;
};

const MooneyeImage MOONEYE_IMAGES[] = {
    {"mbc1_rom_512kb.gb", CartKind::mbc1, 4},   {"mbc1_rom_4Mb.gb", CartKind::mbc1, 32},
    {"mbc1_rom_8Mb.gb", CartKind::mbc1, 64},    {"mbc1_rom_16Mb.gb", CartKind::mbc1, 128},
    {"mbc2_rom_512kb.gb", CartKind::mbc2, 4},   {"mbc5_rom_512kb.gb", CartKind::mbc5, 4},
    {"mbc5_rom_4Mb.gb", CartKind::mbc5, 32},    {"mbc5_rom_16Mb.gb", CartKind::mbc5, 128},
};

Bytes load(const MooneyeImage& image)
{
    return testsupport::real_image(std::string("mooneye/") + image.file);
}

// Maps bank N with the controller's own registers and says which window shows it.
uint16_t map_bank(emu::Cartridge& chip, CartKind kind, uint32_t bank)
{
    switch (kind) {
    case CartKind::mbc1:
        // Multiples of 0x20 are seen whole only in the low window, in mode 1.
        chip.write(0x4000, static_cast<uint8_t>(bank >> 5));
        chip.write(0x2000, static_cast<uint8_t>(bank & 0x1F));
        chip.write(0x6000, (bank & 0x1F) == 0 ? 0x01 : 0x00);
        return (bank & 0x1F) == 0 ? 0x0000 : 0x4000;
    case CartKind::mbc2:
        chip.write(0x2100, static_cast<uint8_t>(bank));  // address bit 8 set: bank register
        return bank == 0 ? 0x0000 : 0x4000;
    default:
        chip.write(0x2000, static_cast<uint8_t>(bank));
        chip.write(0x3000, static_cast<uint8_t>(bank >> 8));
        return 0x4000;  // the MBC5 shows bank 0 in the high window too
    }
}

TEST(MapperImages, EveryBankReadsBackByDirectCartridgeCycles)
{
    SKIP_WITHOUT_REAL_IMAGES();
    for (const MooneyeImage& image : MOONEYE_IMAGES) {
        SCOPED_TRACE(image.file);
        Bytes rom = load(image);
        ASSERT_EQ(rom.size(), image.banks * 0x4000u);
        auto cart = make(image.kind, rom);
        for (uint32_t bank = 0; bank < image.banks; ++bank) {
            uint16_t window = map_bank(*cart->chip, image.kind, bank);
            ASSERT_EQ(cart->chip->read(window), bank & 0xFF) << "bank " << bank;
            for (uint32_t i = 0; i < 0x4000; ++i) {
                ASSERT_EQ(cart->chip->read(static_cast<uint16_t>(window + i)), rom[bank * 0x4000 + i])
                    << "bank " << bank << " offset " << i;
            }
        }
    }
}

}  // namespace
