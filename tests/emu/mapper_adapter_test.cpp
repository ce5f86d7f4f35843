// Real cartridge images read back bank by bank through the emulated
// adapter's port registers, as a program on the PC would: select an adapter
// register, latch the address, write the bank controller in single mode, and
// read pages in block mode or byte by byte in single mode.
#include <algorithm>

#include <gtest/gtest.h>

#include "emu/adapter.h"
#include "emu/clock.h"
#include "tests/emu/mapper_support.h"
#include "tests/support/support.h"

using emu::CartKind;
using mappertest::Bytes;

namespace {

// Port offsets from the base and the values that drive the adapter.
constexpr unsigned CONTROL = 2;       // control register
constexpr unsigned EPP_ADDRESS = 3;   // selects an adapter register
constexpr unsigned EPP_DATA = 4;      // reaches the selected register
constexpr uint8_t SELECT = 0x05;      // control: register select
constexpr uint8_t DATA_WRITE = 0x01;  // control: data write
constexpr uint8_t DATA_READ = 0x00;   // control: data read
constexpr uint8_t ADDRESS_LOW = 0, ADDRESS_HIGH = 1, MODE = 2, CART_DATA = 3;
constexpr uint8_t SINGLE_MODE = 0x80, BLOCK_MODE = 0x81, OFF_MODE = 0x00;

class Port {
public:
    explicit Port(emu::Adapter& adapter) : a_(adapter) {}

    void select(uint8_t reg)
    {
        a_.write(CONTROL, SELECT);
        a_.write(EPP_ADDRESS, reg);
    }
    void set(uint8_t reg, uint8_t value)
    {
        select(reg);
        a_.write(CONTROL, DATA_WRITE);
        a_.write(EPP_DATA, value);
    }
    void start()
    {
        a_.write(1, 0x01);
        set(MODE, OFF_MODE);
        set(MODE, SINGLE_MODE);
    }
    // One ordinary write cycle in single mode.
    void cart_write(uint16_t address, uint8_t value)
    {
        set(MODE, SINGLE_MODE);
        set(ADDRESS_LOW, address & 0xFF);
        set(ADDRESS_HIGH, address >> 8);
        set(CART_DATA, value);
        a_.write(CONTROL, DATA_READ);
    }
    // One ordinary read cycle in single mode.
    uint8_t cart_read(uint16_t address)
    {
        set(ADDRESS_LOW, address & 0xFF);
        set(ADDRESS_HIGH, address >> 8);
        select(CART_DATA);
        a_.write(CONTROL, DATA_READ);
        return a_.read(EPP_DATA);
    }
    // 256 reads in block mode from the start of a page.
    void page_read(uint8_t high, uint8_t* out)
    {
        set(ADDRESS_HIGH, high);
        set(ADDRESS_LOW, 0x00);
        set(MODE, BLOCK_MODE);
        select(CART_DATA);
        a_.write(CONTROL, DATA_READ);
        for (int k = 0; k < 256; ++k) out[k] = a_.read(EPP_DATA);
    }

private:
    emu::Adapter& a_;
};

struct Image {
    const char* file;
    CartKind kind;
    uint32_t banks;
};

const Image IMAGES[] = {
    {"mbc1_rom_4Mb.gb", CartKind::mbc1, 32},  {"mbc1_rom_8Mb.gb", CartKind::mbc1, 64},
    {"mbc1_rom_16Mb.gb", CartKind::mbc1, 128}, {"mbc2_rom_512kb.gb", CartKind::mbc2, 4},
    {"mbc5_rom_16Mb.gb", CartKind::mbc5, 128},
};

// Writes the controller's registers for bank N and answers the window that shows it.
uint16_t map_bank(Port& port, CartKind kind, uint32_t bank)
{
    switch (kind) {
    case CartKind::mbc1:
        port.cart_write(0x6000, (bank & 0x1F) == 0 ? 0x01 : 0x00);
        port.cart_write(0x4000, static_cast<uint8_t>(bank >> 5));
        port.cart_write(0x2000, static_cast<uint8_t>(bank & 0x1F));
        return (bank & 0x1F) == 0 ? 0x0000 : 0x4000;
    case CartKind::mbc2:
        port.cart_write(0x2100, static_cast<uint8_t>(bank));
        return bank == 0 ? 0x0000 : 0x4000;
    default:
        port.cart_write(0x2000, static_cast<uint8_t>(bank));
        return 0x4000;
    }
}

TEST(MapperAdapter, RealImagesReadBackBankByBankInBlockAndSingleMode)
{
    SKIP_WITHOUT_REAL_IMAGES();
    for (const Image& image : IMAGES) {
        SCOPED_TRACE(image.file);
        Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/mooneye/" + image.file);
        ASSERT_EQ(rom.size(), image.banks * 0x4000u);
        auto cart = mappertest::make(image.kind, rom);
        emu::Clock clock;
        emu::Adapter adapter(*cart->chip, clock, emu::AdapterKind::ok, 1000);
        Port port(adapter);
        port.start();
        Bytes bank_bytes(0x4000);
        for (uint32_t bank = 0; bank < image.banks; ++bank) {
            uint16_t window = map_bank(port, image.kind, bank);
            // Single mode: the bank's number byte and its last byte.
            port.set(MODE, SINGLE_MODE);
            ASSERT_EQ(port.cart_read(window), bank & 0xFF) << "bank " << bank;
            ASSERT_EQ(port.cart_read(window + 0x3FFF), rom[bank * 0x4000 + 0x3FFF]) << "bank " << bank;
            // Block mode: the whole bank as 64 pages.
            for (uint32_t page = 0; page < 64; ++page) {
                port.page_read(static_cast<uint8_t>((window >> 8) + page), bank_bytes.data() + page * 0x100);
            }
            ASSERT_TRUE(std::equal(bank_bytes.begin(), bank_bytes.end(), rom.begin() + bank * 0x4000))
                << "bank " << bank;
        }
        EXPECT_EQ(adapter.violation_count(), 0u);
        for (const std::string& v : adapter.violations()) ADD_FAILURE() << v;
    }
}

}  // namespace
