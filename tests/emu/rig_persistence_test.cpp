// What the cartridge directory keeps between runs: save RAM created blank
// at the size the cartridge has, every written byte in ram.bin when the run
// ends and again in the next run, and a ROM image that is never written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "emu/rig.h"
#include "tests/emu/adapter_driver.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

using emutest::Driver;
using emutest::open_rig;
using testsupport::Bytes;
using testsupport::TempDir;

namespace {

using testsupport::BASE;

// One row: the cart.conf text, the two header bytes that go into the image, and the ram.bin size
// that opening and closing the rig must leave behind.
struct RamCase {
    const char* name;
    const char* conf;
    uint8_t type, ram_code;
    size_t ram_bytes;  // 0: no ram.bin
};

// No port access is made between open and close, so the file checked here comes from the run's
// start and end alone, not from RAM writes.
TEST(RigPersistence, SaveRamIsCreatedBlankAtTheCartridgesSize)
{
    // A ram_banks key wins over the header code, in banks of 8192 bytes: header code 3 alone means
    // 32768 bytes, but ram_banks = 16 gives 16 * 8192 = 131072, and ram_banks = 0 gives no file.
    // The mbc2 and camera rows have header code 0 and still expect RAM, so there the size follows
    // from the cartridge kind.
    const std::vector<RamCase> cases = {
        {"mbc1 without RAM", "cartridge = mbc1", 0x01, 0, 0},
        {"mbc1 code 1 (2 KB chip, one bank)", "cartridge = mbc1", 0x03, 1, 8192},
        {"mbc1 code 2", "cartridge = mbc1", 0x03, 2, 8192},
        {"mbc1 code 3", "cartridge = mbc1", 0x03, 3, 32768},
        {"mbc5 code 4", "cartridge = mbc5", 0x1B, 4, 131072},
        {"mbc5 code 5", "cartridge = mbc5", 0x1B, 5, 65536},
        {"mbc3 unknown code 9", "cartridge = mbc3", 0x13, 9, 0},
        {"ram_banks overrides the header", "cartridge = mbc5\nram_banks = 16", 0x1B, 3, 131072},
        {"ram_banks = 0 removes it", "cartridge = mbc5\nram_banks = 0", 0x1B, 3, 0},
        {"ram_banks = 1", "cartridge = mbc3\nram_banks = 1", 0x13, 0, 8192},
        {"mbc2 built-in 512 x 4 bits", "cartridge = mbc2", 0x06, 0, 512},
        {"camera", "cartridge = camera", 0xFC, 0, 131072},
        {"no controller, no RAM", "cartridge = rom", 0x00, 0, 0},
        {"no controller with RAM", "cartridge = rom", 0x09, 2, 8192},
    };
    for (const RamCase& c : cases) {
        TempDir tmp;
        // Without a controller only 32 KB of ROM can be addressed, so those rows get size code 0;
        // the others get code 2, which is 0x8000 << 2 = 128 KB.
        uint8_t rom_code = std::string(c.conf).find("= rom") != std::string::npos ? 0 : 2;
        testsupport::make_cart(tmp.path(), c.conf, testsupport::made_image(c.type, rom_code, c.ram_code));
        auto rig = open_rig(tmp.path());
        ASSERT_NE(rig, nullptr) << c.name;
        std::string error;
        ASSERT_TRUE(rig->close(error)) << c.name << ": " << error;
        // Zero means the file must be absent; an empty ram.bin would fail here.
        if (c.ram_bytes == 0) {
            EXPECT_FALSE(testsupport::file_exists(tmp.file("ram.bin"))) << c.name;
        } else {
            EXPECT_EQ(testsupport::read_file(tmp.file("ram.bin")), Bytes(c.ram_bytes, 0xFF)) << c.name;
        }
        EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{}) << c.name << ": a temporary file was left";
    }
}

TEST(RigPersistence, SaveRamOfTheWrongSizeIsRefusedAndKept)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = mbc5", testsupport::made_image(0x1B, 2, 3));
    testsupport::write_file(tmp.file("ram.bin"), Bytes(8192, 0x42));
    std::string error;
    // Opened directly instead of through open_rig, because the test needs the error text as well
    // as the null result.
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    // rfind with start position 0 can match only at the very beginning, so this checks a prefix
    // and lets more text follow.
    EXPECT_EQ(error.rfind(tmp.file("ram.bin") + ": 8192 bytes, but this mbc5 cartridge has 32768", 0), 0u)
        << error;
    EXPECT_NE(error.find("set ram_banks in cart.conf"), std::string::npos) << error;
    // The 0x42 filler differs from the 0xFF of blank RAM, so a file that was recreated or padded
    // would be noticed.
    EXPECT_EQ(testsupport::read_file(tmp.file("ram.bin")), Bytes(8192, 0x42));
}

// Enables RAM, selects the bank and moves one 256-byte page.
void write_ram_page(Driver& p, uint8_t bank, uint8_t page, uint8_t first)
{
    p.set_bank(0x0000, 0x0A);
    p.set_bank(0x4000, bank);
    // RAM sits at 0xA000-0xBFFF, so page must stay within 0-31: page 21 gives high address byte
    // 0xB5.
    p.block_write(static_cast<uint8_t>(0xA0 + page), 0x00);
    p.write_n(256, first);
    p.set_ai_data(2, 0x80);
}

// Enables RAM and selects the bank itself, so it also works as the first access of a new run, when
// no register setting has carried over.
std::vector<uint8_t> read_ram_page(Driver& p, uint8_t bank, uint8_t page)
{
    p.set_bank(0x0000, 0x0A);
    p.set_bank(0x4000, bank);
    p.block_read(static_cast<uint8_t>(0xA0 + page), 0x00);
    auto bytes = p.read_n(256);
    p.set_ai_data(2, 0x80);
    return bytes;
}

std::string report_of(const TempDir& tmp) { return testsupport::read_text(tmp.file("report.txt")); }

TEST(RigPersistence, WrittenRamIsInTheFileWhenTheRunEndsAndInTheNextRun)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = mbc5", testsupport::made_image(0x1B, 2, 3));
    {
        auto rig = open_rig(tmp.path());
        ASSERT_NE(rig, nullptr);
        Driver p(*rig, BASE);
        p.init_port();
        // Page and first value both depend on the bank, so mixed-up banks show. Bank 3 gets page
        // 21 (0xB500), starting with byte 49.
        for (uint8_t bank = 0; bank < 4; ++bank)
            write_ram_page(p, bank, static_cast<uint8_t>(bank * 7), static_cast<uint8_t>(bank * 16 + 1));
        // Still running: the file holds what the run started with.
        EXPECT_EQ(testsupport::read_file(tmp.file("ram.bin")), Bytes(32768, 0xFF));
        p.end_port();
        std::string error;
        ASSERT_TRUE(rig->close(error)) << error;
        Bytes now = testsupport::read_file(tmp.file("ram.bin"));
        ASSERT_EQ(now.size(), 32768u);
        for (uint8_t bank = 0; bank < 4; ++bank) {
            // ram.bin holds the banks one after another: for bank 2 this is 16384 + 14 * 256 =
            // 19968. The expected bytes count up from the first value and wrap at 256, so in bank
            // 3 the byte at k = 207 is 0.
            size_t at = bank * 8192u + bank * 7u * 256u;
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(now[at + k], static_cast<uint8_t>(bank * 16 + 1 + k)) << int(bank) << " " << k;
        }
        EXPECT_EQ(now[8192 + 0], 0xFF);  // bank 1 page 0 untouched
    }
    EXPECT_TRUE(testsupport::no_violations(report_of(tmp)));

    // The directory is not set up again, so the bytes read below can come only from what the first
    // run saved.
    auto rig = open_rig(tmp.path());
    ASSERT_NE(rig, nullptr);
    Driver p(*rig, BASE);
    p.init_port();
    for (uint8_t bank = 0; bank < 4; ++bank) {
        auto bytes = read_ram_page(p, bank, static_cast<uint8_t>(bank * 7));
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(bytes[k], static_cast<uint8_t>(bank * 16 + 1 + k)) << int(bank) << " " << k;
    }
    p.end_port();
    std::string error;
    ASSERT_TRUE(rig->close(error)) << error;
    EXPECT_TRUE(testsupport::no_violations(report_of(tmp)));
}

TEST(RigPersistence, TheRomImageIsNeverWrittenAndMayBeReadOnly)
{
    TempDir tmp;
    Bytes rom = testsupport::made_image(0x03, 2, 2);
    testsupport::make_cart(tmp.path(), "cartridge = mbc1", rom);
    // Mode 0444 makes opening the image for writing fail for an ordinary user. Root is not held
    // back by it, so the byte comparison at the end is still needed.
    ASSERT_EQ(chmod(tmp.file("rom.bin").c_str(), 0444), 0);
    auto rig = open_rig(tmp.path());
    ASSERT_NE(rig, nullptr);
    Driver p(*rig, BASE);
    p.init_port();
    // The addresses include both ends of the ROM area and both sides of the 0x3FFF/0x4000 border.
    // Each is written in three ways: by set_bank, by out_byte, and by a bare EPP data cycle with
    // register 3 selected.
    for (uint16_t a : {0x0000, 0x2000, 0x3FFF, 0x4000, 0x6000, 0x7FFF}) {
        p.set_bank(a, 0x00);
        p.set_adr(a);
        p.out_byte(0x00);
        p.set_ai_data(2, 0x82);
        p.set_ai(3);
        p.out(emutest::CONTROL, 0x01);
        p.out(emutest::EPP_DATA, 0x00);
        p.set_ai_data(2, 0x80);
    }
    p.end_port();
    std::string error;
    ASSERT_TRUE(rig->close(error)) << error;
    EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), rom);
}

struct RealImage {
    const char* file;
    const char* conf;
    int banks;
};

// Byte 0 of bank N of these images holds N, through the fixed area for
// bank 0 and the window for every other bank.
TEST(RigPersistence, RealImagesReadBackBankByBank)
{
    SKIP_WITHOUT_REAL_IMAGES();
    const std::vector<RealImage> images = {
        {"mooneye/mbc1_rom_512kb.gb", "cartridge = mbc1", 4},
        {"mooneye/mbc1_rom_4Mb.gb", "cartridge = mbc1", 32},
        {"mooneye/mbc5_rom_4Mb.gb", "cartridge = mbc5", 32},
        {"mooneye/mbc2_rom_512kb.gb", "cartridge = mbc2", 4},
    };
    for (const RealImage& img : images) {
        TempDir tmp;
        Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/" + img.file);
        // Besides checking the table, this keeps the rom[bank * 16384 + 1] lookup below within the
        // image.
        ASSERT_EQ(rom.size(), static_cast<size_t>(img.banks) * 16384) << img.file;
        testsupport::make_cart(tmp.path(), img.conf, rom);
        auto rig = open_rig(tmp.path());
        ASSERT_NE(rig, nullptr) << img.file;
        Driver p(*rig, BASE);
        p.init_port();
        p.set_adr(0x0000);
        EXPECT_EQ(p.in(emutest::EPP_DATA), 0) << img.file;
        // The highest bank is 31, which fits the five bits of the MBC1's main bank register, so
        // one register write per bank is enough for every image here.
        for (int bank = 1; bank < img.banks; ++bank) {
            p.set_bank(0x2100, static_cast<uint8_t>(bank));  // 0x2100: the MBC2 takes it too
            p.block_read(0x40, 0x00);
            auto page = p.read_n(256);
            EXPECT_EQ(page[0], bank) << img.file << " bank " << bank;
            // Byte 1 is compared with the file itself, for bank 3 at offset 49153, so a read
            // address that fails to advance shows wherever the first two bytes differ.
            EXPECT_EQ(page[1], rom[bank * 16384 + 1]) << img.file << " bank " << bank;
        }
        p.end_port();
        std::string error;
        ASSERT_TRUE(rig->close(error)) << error;
        EXPECT_TRUE(testsupport::no_violations(report_of(tmp)));
    }
}

}  // namespace
