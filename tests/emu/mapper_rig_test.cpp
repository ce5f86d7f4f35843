// The bank-controller faults as a user meets them: named in cart.conf, seen
// through the port, the same in every run, and never written into the files.
#include <gtest/gtest.h>

#include <string>

#include "emu/rig.h"
#include "tests/emu/adapter_driver.h"
#include "tests/support/support.h"

using emutest::open_rig;
using testsupport::Bytes;
using testsupport::TempDir;

namespace {

using testsupport::BASE;

// Port-level cartridge cycles through a Rig (single mode only).
class Wire {
public:
    // Brings the port up before the first cartridge cycle: the base is set first, as each later
    // access is computed from it, then register 2 gets 0x00 and 0x80. The rig must outlive this
    // object, which keeps only a reference.
    explicit Wire(emu::Rig& rig) : rig_(rig)
    {
        rig_.set_base(BASE);
        rig_.out(BASE + 1, 0x01);
        set(2, 0x00);
        set(2, 0x80);
    }
    // Four port writes per register: the number goes to base+3 under control value 0x05, then the
    // byte to base+4 under 0x01.
    void set(uint8_t reg, uint8_t value)
    {
        rig_.out(BASE + 2, 0x05);
        rig_.out(BASE + 3, reg);
        rig_.out(BASE + 2, 0x01);
        rig_.out(BASE + 4, value);
    }
    // The address goes in before the value, low half first: 0xA003 sends 0x03 to register 0 and
    // 0xA0 to register 1, then the byte to register 3.
    void write(uint16_t address, uint8_t value)
    {
        set(0, address & 0xFF);
        set(1, address >> 8);
        set(3, value);
        rig_.out(BASE + 2, 0x00);
    }
    // Register 3 is only selected here, not written; control value 0x00 then makes the read of
    // base+4 return the cartridge byte at the address just set.
    uint8_t read(uint16_t address)
    {
        set(0, address & 0xFF);
        set(1, address >> 8);
        rig_.out(BASE + 2, 0x05);
        rig_.out(BASE + 3, 3);
        rig_.out(BASE + 2, 0x00);
        return rig_.in(BASE + 4);
    }

private:
    emu::Rig& rig_;
};

void close_rig(emu::Rig& rig, const std::string& dir)
{
    // Closing comes first because report.txt holds the run's figures only afterwards.
    std::string error;
    EXPECT_TRUE(rig.close(error)) << error;
    EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(dir + "/report.txt")));
}

TEST(MapperRig, FlakyReadIsWrongOnceInEveryRunAndRomBinStaysRight)
{
    SKIP_WITHOUT_REAL_IMAGES();
    TempDir tmp;
    Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/mooneye/mbc5_rom_4Mb.gb");
    testsupport::make_cart(tmp.path(), "cartridge = mbc5\nflaky_read_bank = 2\nflaky_read_offset = 0x10\n", rom);
    // Taken from the image itself: bank 2 starts at 0x8000, so the faulty byte is at 0x8010 and
    // shows at 0x4010 once bank 2 is selected.
    const uint8_t right = rom[2 * 0x4000 + 0x10];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto rig = open_rig(tmp.path());
        ASSERT_TRUE(rig);
        Wire wire(*rig);
        wire.write(0x2000, 0x02);
        // Proves that bank 2 is in the window, and that its other bytes are unharmed, before the
        // faulty offset is read.
        EXPECT_EQ(wire.read(0x4000), 2);
        // The first read gives every bit inverted and the second the true byte. The next pass
        // opens a new rig and expects the same again.
        EXPECT_EQ(wire.read(0x4010), static_cast<uint8_t>(~right));
        EXPECT_EQ(wire.read(0x4010), right);
        close_rig(*rig, tmp.path());
        EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), rom);
    }
}

TEST(MapperRig, IgnoredRamBankRegisterPutsEveryBankIntoBankZeroOfRamBin)
{
    SKIP_WITHOUT_REAL_IMAGES();
    for (const char* kind : {"mbc1", "mbc3", "mbc5"}) {
        SCOPED_TRACE(kind);
        TempDir tmp;
        // One image serves all three kinds, since the kind comes from cart.conf.
        Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/mooneye/mbc1_rom_4Mb.gb");
        testsupport::make_cart(tmp.path(),
                               std::string("cartridge = ") + kind + "\nram_banks = 4\nram_bank_ignored = yes\n", rom);
        {
            auto rig = open_rig(tmp.path());
            ASSERT_TRUE(rig);
            Wire wire(*rig);
            wire.write(0x6000, 0x01);  // the MBC1's RAM banking mode; nothing on the others
            wire.write(0x0000, 0x0A);
            for (uint8_t bank = 0; bank < 4; ++bank) {
                wire.write(0x4000, bank);
                // Each bank gets its own address as well as its own value, so no write hides
                // another. Bank 3 stores 0x43 at offset 0x0003; with a working bank register it
                // would land at 0x6003.
                wire.write(0xA000 + bank, static_cast<uint8_t>(0x40 + bank));
            }
            close_rig(*rig, tmp.path());
        }
        Bytes ram = testsupport::read_file(tmp.file("ram.bin"));
        ASSERT_EQ(ram.size(), 0x8000u);
        // Four banks of 8 KB, blank at 0xFF but for the first four bytes.
        Bytes expect(0x8000, 0xFF);
        for (uint8_t bank = 0; bank < 4; ++bank) expect[bank] = static_cast<uint8_t>(0x40 + bank);
        EXPECT_EQ(ram, expect);
    }
}

TEST(MapperRig, RamSurvivesBetweenRunsAndTheEnableRuleHoldsAtThePort)
{
    SKIP_WITHOUT_REAL_IMAGES();
    TempDir tmp;
    Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/mooneye/mbc1_rom_4Mb.gb");
    testsupport::make_cart(tmp.path(), "cartridge = mbc1\nram_banks = 4\n", rom);
    {
        auto rig = open_rig(tmp.path());
        ASSERT_TRUE(rig);
        Wire wire(*rig);
        wire.write(0x0000, 0x0A);
        wire.write(0x6000, 0x01);
        wire.write(0x4000, 0x03);
        // Bank 3, offset 0x1000 within the bank.
        wire.write(0xB000, 0x77);
        wire.write(0x0000, 0x00);
        wire.write(0xB001, 0x66);  // disabled: lost
        EXPECT_EQ(wire.read(0xB000), 0xFF);
        close_rig(*rig, tmp.path());
    }
    {
        auto rig = open_rig(tmp.path());
        ASSERT_TRUE(rig);
        Wire wire(*rig);
        // RAM is enabled first, so that the 0xFF below comes from blank bank 0 and not from
        // disabled RAM.
        wire.write(0x0000, 0x0A);
        EXPECT_EQ(wire.read(0xB000), 0xFF);  // mode 0 after the restart: bank 0
        wire.write(0x6000, 0x01);
        wire.write(0x4000, 0x03);
        EXPECT_EQ(wire.read(0xB000), 0x77);
        // The write made while RAM was disabled left nothing behind, which could not be seen in
        // the first run.
        EXPECT_EQ(wire.read(0xB001), 0xFF);
        close_rig(*rig, tmp.path());
    }
}

}  // namespace
