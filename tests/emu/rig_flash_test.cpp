// A flash cartridge's directory: a new chip comes erased, and a programmed
// page is in rom.bin the moment the chip has written it, and in the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/rig.h"
#include "tests/emu/adapter_driver.h"
#include "tests/support/support.h"

using emutest::CONTROL;
using emutest::Driver;
using emutest::EPP_DATA;
using emutest::open_rig;
using testsupport::Bytes;
using testsupport::TempDir;

namespace {

using testsupport::BASE;

struct NewChip {
    const char* conf;
    size_t rom_bytes, ram_bytes;
};

TEST(RigFlash, ANewFlashCartridgeIsCreatedErased)
{
    const std::vector<NewChip> chips = {
        {"cartridge = flash-4m", 512 * 1024, 4 * 8192},
        {"cartridge = flash-16m", 2048 * 1024, 16 * 8192},
        {"cartridge = flash-16m\nram_banks = 4", 2048 * 1024, 4 * 8192},
        {"cartridge = flash-4m\nram_banks = 0", 512 * 1024, 0},
    };
    for (const NewChip& c : chips) {
        TempDir tmp;
        testsupport::make_cart(tmp.path(), c.conf);
        auto rig = open_rig(tmp.path());
        ASSERT_NE(rig, nullptr) << c.conf;
        // Erased already while the run goes on, before anything is closed.
        EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), Bytes(c.rom_bytes, 0xFF)) << c.conf;
        std::string error;
        ASSERT_TRUE(rig->close(error)) << error;
        EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), Bytes(c.rom_bytes, 0xFF)) << c.conf;
        if (c.ram_bytes)
            EXPECT_EQ(testsupport::read_file(tmp.file("ram.bin")), Bytes(c.ram_bytes, 0xFF)) << c.conf;
        else
            EXPECT_FALSE(testsupport::file_exists(tmp.file("ram.bin"))) << c.conf;
        EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{}) << c.conf << ": a temporary file was left";
    }
}

// A command byte to a Macronix-type byte address: bank register, address,
// one flash write cycle.
void command(Driver& p, uint32_t flash_address, uint8_t value)
{
    uint8_t bank = static_cast<uint8_t>(flash_address >> 14);
    uint8_t high = static_cast<uint8_t>(((flash_address >> 8) & 0x3F) | (bank ? 0x40 : 0));
    p.set_ai_data(2, 0x80);
    p.set_adr(0x2000);
    p.out(CONTROL, 0x01);
    p.out(EPP_DATA, bank);
    p.set_ai_data(1, high);
    p.set_ai_data(0, static_cast<uint8_t>(flash_address & 0xFF));
    p.out_byte_eeprom(value);
}

TEST(RigFlash, AProgrammedPageIsInRomBinWhenTheRunEndsAndInTheNextRun)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = flash-16m\n");
    // The last command goes to 0xAAAA, which leaves bank 2 in the window:
    // the page goes to flash 0x8100-0x817F through 0x4100.
    const size_t at = 0x8100;
    {
        auto rig = open_rig(tmp.path());
        ASSERT_NE(rig, nullptr);
        Driver p(*rig, BASE);
        p.init_port();
        command(p, 0xAAAA, 0xAA);
        command(p, 0x5554, 0x55);
        command(p, 0xAAAA, 0xA0);
        p.flash_block_write(0x41, 0x00);
        p.write_n(128, 0x30);
        p.set_ai_data(2, 0x80);
        p.set_ai(3);
        p.out(CONTROL, 0x00);
        uint8_t status = 0;
        for (int i = 0; i < 10000 && (status & 0xFC) != 0x80; ++i)
            status = p.in(EPP_DATA);
        ASSERT_EQ(status & 0xFC, 0x80) << "the page program never ended";
        command(p, 0xAAAA, 0xAA);
        command(p, 0x5554, 0x55);
        command(p, 0xAAAA, 0xF0);

        // Mid-run the file still holds what the run started with.
        EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), Bytes(2048u * 1024, 0xFF));
        p.end_port();
        std::string error;
        ASSERT_TRUE(rig->close(error)) << error;
        Bytes now = testsupport::read_file(tmp.file("rom.bin"));
        ASSERT_EQ(now.size(), 2048u * 1024);
        for (int k = 0; k < 128; ++k)
            ASSERT_EQ(now[at + k], static_cast<uint8_t>(0x30 + k)) << k;
        EXPECT_EQ(now[at - 1], 0xFF);
        EXPECT_EQ(now[at + 128], 0xFF);
    }
    std::string report = testsupport::read_text(tmp.file("report.txt"));
    EXPECT_TRUE(testsupport::no_violations(report));
    EXPECT_EQ(report.find("busy_time_us: 0\n"), std::string::npos) << report;

    auto rig = open_rig(tmp.path());
    ASSERT_NE(rig, nullptr);
    Driver p(*rig, BASE);
    p.init_port();
    p.set_bank(0x2000, 2);
    p.block_read(0x41, 0x00);
    auto bytes = p.read_n(128);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(bytes[k], static_cast<uint8_t>(0x30 + k)) << k;
    p.end_port();
    std::string error;
    ASSERT_TRUE(rig->close(error)) << error;
}

}  // namespace
