// power = kept: a card and cartridge that stay powered between runs keep
// what their registers and the flash chip's mode hold; nothing is reset by
// the start of a run. Without the key, or under a changed cart.conf, every
// run starts from a power-on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/rig.h"
#include "tests/emu/adapter_driver.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

using emutest::CONTROL;
using emutest::Driver;
using emutest::open_rig;
using emutest::EPP_DATA;
using testsupport::Bytes;
using testsupport::TempDir;

namespace {

using testsupport::BASE;

void close_rig(std::unique_ptr<emu::Rig>& rig)
{
    std::string error;
    EXPECT_TRUE(rig->close(error)) << error;
    rig.reset();
}

// A 2 MB MBC1 image whose every bank holds its number at offset 0x100.
Bytes mbc1_2mb()
{
    romgen::Options o;
    o.type = 0x03;
    o.rom_code = 6;
    o.ram_code = 3;
    Bytes image = romgen::make(o);
    for (size_t bank = 1; bank < image.size() / 0x4000; ++bank)
        image[bank * 0x4000 + 0x100] = static_cast<uint8_t>(bank);
    return image;
}

// The bank a read at 0x0100 shows (bank 0's header starts there: 0x00).
uint8_t low_area_bank(Driver& d)
{
    d.set_adr(0x0100);
    return d.read_byte();
}

// Leaves MBC1 in banking mode 1 with upper bits 3, as a RAM save of the
// last bank does, then ends the run as the program does.
void leave_mode_1(emu::Rig& rig)
{
    Driver d(rig, BASE);
    d.init_port();
    d.set_bank(0x6000, 0x01);
    d.set_bank(0x4000, 0x03);
    d.end_port();
}

// Flash command cycles (flash byte address, data) through the flash
// cartridge: the bank into its register, then one flash write at the
// cartridge address (bank 0 at 0x0000-0x3FFF, others in the window).
void send_flash_cycles(Driver& d, const std::vector<std::pair<uint32_t, uint8_t>>& cycles)
{
    for (const auto& [flash, value] : cycles) {
        const uint8_t bank = static_cast<uint8_t>(flash >> 14);
        d.set_bank(0x2000, bank);
        d.set_adr(static_cast<uint16_t>((bank ? 0x4000 : 0) + (flash & 0x3FFF)));
        d.out_byte_eeprom(value);
    }
}

}  // namespace

TEST(RigPower, TheBankControllerKeepsItsRegistersBetweenRuns)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = mbc1\npower = kept\n", mbc1_2mb());
    auto rig = open_rig(tmp.path());
    leave_mode_1(*rig);
    close_rig(rig);

    rig = open_rig(tmp.path());
    Driver d(*rig, BASE);
    d.init_port();
    // Mode 1 with upper bits 3: 0x0000-0x3FFF shows bank 0x60.
    EXPECT_EQ(low_area_bank(d), 0x60);
    // And it stays so into the next run.
    close_rig(rig);
    rig = open_rig(tmp.path());
    Driver again(*rig, BASE);
    again.init_port();
    EXPECT_EQ(low_area_bank(again), 0x60);
}

TEST(RigPower, APowerOnOrAnotherCartConfStartsAfresh)
{
    struct Case {
        const char* name;
        const char* next_conf;  // cart.conf for the second run
    };
    const std::vector<Case> cases = {
        {"key absent", "cartridge = mbc1\n"},
        {"power cycled", "cartridge = mbc1\npower = cycled\n"},
        {"cart.conf changed", "cartridge = mbc1\npower = kept\n# another cartridge\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        testsupport::make_cart(tmp.path(), "cartridge = mbc1\npower = kept\n", mbc1_2mb());
        auto rig = open_rig(tmp.path());
        leave_mode_1(*rig);
        close_rig(rig);
        ASSERT_TRUE(testsupport::file_exists(tmp.file("power.txt")));

        testsupport::make_cart(tmp.path(), c.next_conf);
        rig = open_rig(tmp.path());
        Driver d(*rig, BASE);
        d.init_port();
        EXPECT_EQ(low_area_bank(d), 0x00);
        close_rig(rig);
        if (std::string(c.next_conf).find("kept") == std::string::npos) {
            EXPECT_FALSE(testsupport::file_exists(tmp.file("power.txt")));
        }
    }
}

TEST(RigPower, TheAdapterKeepsItsRegistersBetweenRuns)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = mbc5\npower = kept\n", mbc1_2mb());
    auto rig = open_rig(tmp.path());
    {
        Driver d(*rig, BASE);
        d.init_port();
        d.set_ai_data(1, 0x12);
        d.set_ai_data(0, 0x34);
    }
    close_rig(rig);
    rig = open_rig(tmp.path());
    Driver d(*rig, BASE);
    // No register is written first: the address registers hold what the
    // last run left.
    d.set_ai(1);
    d.out(CONTROL, 0x00);
    EXPECT_EQ(d.in(EPP_DATA), 0x12);
    d.set_ai(0);
    d.out(CONTROL, 0x00);
    EXPECT_EQ(d.in(EPP_DATA), 0x34);
}

TEST(RigPower, TheFlashChipStaysInTheModeTheLastRunLeft)
{
    // The Winbond-type identification entry, as flash command cycles.
    const std::vector<std::pair<uint32_t, uint8_t>> id_entry = {
        {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x60}};
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "power-on");
        TempDir tmp;
        testsupport::make_cart(tmp.path(), std::string("cartridge = flash-4m\n") +
                                               (kept ? "power = kept\n" : ""));
        auto rig = open_rig(tmp.path());
        {
            Driver d(*rig, BASE);
            d.init_port();
            send_flash_cycles(d, id_entry);
            d.set_adr(0x0000);
            ASSERT_EQ(d.read_byte(), 0xDA);
            d.end_port();
        }
        close_rig(rig);
        rig = open_rig(tmp.path());
        Driver d(*rig, BASE);
        d.init_port();
        d.set_adr(0x0000);
        // Still in identification mode when the power stayed on; erased
        // flash after a power-on ("the device does not remain in
        // identification mode if power down").
        EXPECT_EQ(d.read_byte(), kept ? 0xDA : 0xFF);
    }
}

// The Macronix-type chip after a program answers status reads until it is
// reset, and a card that stays powered keeps it so: the next run reads the
// status byte, not the array, until it sends the reset.
TEST(RigPower, TheMacronixTypeChipKeepsAnsweringItsStatus)
{
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "power-on");
        TempDir tmp;
        testsupport::make_cart(tmp.path(), std::string("cartridge = flash-16m\nchip_erase_ms = 1\n") +
                                               (kept ? "power = kept\n" : ""));
        // The chip erase at word addresses 0x5555/0x2AAA: byte addresses
        // 0xAAAA (bank 2, 0x6AAA) and 0x5554 (bank 1, 0x5554).
        const std::vector<std::pair<uint32_t, uint8_t>> erase = {
            {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x10}};
        auto rig = open_rig(tmp.path());
        {
            Driver d(*rig, BASE);
            d.init_port();
            send_flash_cycles(d, erase);
            d.end_port();
        }
        close_rig(rig);
        rig = open_rig(tmp.path());
        Driver d(*rig, BASE);
        d.init_port();
        d.set_adr(0x0123);
        // Ready status (bit 7) when the power stayed on; erased flash after
        // a power-on, which starts the chip reading its array.
        EXPECT_EQ(d.read_byte(), kept ? 0x80 : 0xFF);
    }
}
