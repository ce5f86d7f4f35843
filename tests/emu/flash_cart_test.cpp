// The flash cartridge's controller and the way cartridge cycles reach the
// flash chip.
#include <gtest/gtest.h>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

TEST(FlashCart, BankRegisterTakesTheWholeBankNumber)
{
    struct Case {
        CartKind kind;
        uint8_t value;   // written to the bank register
        uint16_t at;     // where in 0x2000-0x3FFF
        uint8_t bank;    // the bank the window then shows
    };
    const Case cases[] = {
        {CartKind::flash_16m, 0x21, 0x2000, 0x21}, {CartKind::flash_16m, 0x7F, 0x2000, 0x7F},
        {CartKind::flash_16m, 0x20, 0x2000, 0x20}, {CartKind::flash_16m, 0x40, 0x3FFF, 0x40},
        {CartKind::flash_16m, 0x00, 0x2000, 0x00}, {CartKind::flash_16m, 0x80, 0x2000, 0x00},
        {CartKind::flash_16m, 0xFF, 0x3000, 0x7F}, {CartKind::flash_4m, 0x1F, 0x2000, 0x1F},
        {CartKind::flash_4m, 0x21, 0x2000, 0x01},  {CartKind::flash_4m, 0x00, 0x2000, 0x00},
        {CartKind::flash_4m, 0x7F, 0x2000, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == CartKind::flash_4m ? "4m" : "16m") + " value " +
                     std::to_string(c.value));
        CartBench b(c.kind);
        ASSERT_TRUE(b.cart);
        b.load_banked_image();
        b.write(c.at, c.value);
        EXPECT_EQ(b.read(0x4000), c.bank);
        EXPECT_EQ(b.read(0x7FFF), b.rom[c.bank * 0x4000u + 0x3FFF]);
        EXPECT_EQ(b.read(0x0000), 0x00);  // bank 0 stays at 0x0000-0x3FFF
        EXPECT_EQ(b.read(0x3FFF), b.rom[0x3FFF]);
    }
}

TEST(FlashCart, RamEnableRule)
{
    struct Case {
        uint8_t value;
        bool enables;
    };
    const Case cases[] = {{0x0A, true}, {0x1A, true}, {0xFA, true}, {0x00, false},
                          {0x0B, false}, {0xA0, false}, {0xFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CartBench b(CartKind::flash_4m);
        b.ram[0x0100] = 0x42;
        b.write(0x1FFF, c.value);
        EXPECT_EQ(b.read(0xA100), c.enables ? 0x42 : 0xFF);
        b.write(0xA100, 0x99);
        EXPECT_EQ(b.ram[0x0100], c.enables ? 0x99 : 0x42);
        b.write(0x0000, 0x00);  // disabled again
        EXPECT_EQ(b.read(0xA100), 0xFF);
        b.write(0xA100, 0x11);
        EXPECT_EQ(b.ram[0x0100], c.enables ? 0x99 : 0x42);
    }
}

TEST(FlashCart, RamBanksWrapByTheRamSize)
{
    for (size_t banks : {size_t(1), size_t(4), size_t(16)}) {
        SCOPED_TRACE(banks);
        CartBench b(CartKind::flash_16m, {}, banks);
        b.write(0x0000, 0x0A);
        for (size_t n = 0; n < banks; ++n) {
            b.write(0x4000, static_cast<uint8_t>(n));
            b.write(0xA000, static_cast<uint8_t>(0x50 + n));
            b.write(0xBFFF, static_cast<uint8_t>(0x90 + n));
        }
        for (size_t n = 0; n < banks; ++n) {
            EXPECT_EQ(b.ram[n * 0x2000], 0x50 + n);
            EXPECT_EQ(b.ram[n * 0x2000 + 0x1FFF], 0x90 + n);
        }
        b.write(0x5FFF, static_cast<uint8_t>(banks + 1));  // wraps to bank 1 (bank 0 with one bank)
        EXPECT_EQ(b.read(0xA000), banks == 1 ? 0x50 : 0x51);
    }
}

TEST(FlashCart, RamBankIgnoredFault)
{
    auto run = [] {
        emu::CartConfig config;
        config.faults.ram_bank_ignored = true;
        CartBench b(CartKind::flash_4m, config);
        b.write(0x0000, 0x0A);
        for (uint8_t n = 0; n < 4; ++n) {
            b.write(0x4000, n);
            b.write(0xA000, static_cast<uint8_t>(0x60 + n));
        }
        return b.ram;
    };
    const auto ram = run();
    EXPECT_EQ(ram[0], 0x63);  // every bank write landed in bank 0
    for (size_t n = 1; n < 4; ++n)
        EXPECT_EQ(ram[n * 0x2000], 0xFF);
    EXPECT_EQ(run(), ram);
}

TEST(FlashCart, CartridgeWithoutRamReadsOpenBus)
{
    CartBench b(CartKind::flash_4m);
    b.ram.clear();
    b.cart = emu::make_flash_cart(CartKind::flash_4m, {b.rom.data(), b.rom.size()}, {}, b.clock, {});
    ASSERT_TRUE(b.cart);
    b.write(0x0000, 0x0A);
    b.write(0xA000, 0x12);
    EXPECT_EQ(b.read(0xA000), 0xFF);
}

TEST(FlashCart, OrdinaryWritesNeverReachTheChip)
{
    // The Winbond-type write prefix and a sector as ordinary write cycles:
    // 0x5555 is bank 1 at 0x5555, 0x2AAA is 0x2AAA in bank 0.
    CartBench b(CartKind::flash_4m);
    b.write(0x2000, 1);
    b.write(0x5555, 0xAA);
    b.write(0x2AAA, 0x55);
    b.write(0x2000, 1);
    b.write(0x5555, 0xA0);
    b.write(0x2000, 5);
    for (uint16_t i = 0; i < 256; ++i)
        b.write(static_cast<uint16_t>(0x4100 + i), 0x00);
    b.write(0x6000, 0x00);  // no register there
    b.clock.now_ns += 20 * MS;
    EXPECT_EQ(b.rom, std::vector<uint8_t>(WINBOND_BYTES, 0xFF));
    EXPECT_EQ(b.clock.busy_ns, 0u);
}

TEST(FlashCart, OrdinaryWritesReachTheRegisters)
{
    // A command address inside 0x2000-0x3FFF is the bank register to an
    // ordinary write: 0x2AAA <- 0x55 selects bank 0x55, wrapped to 0x15.
    CartBench b(CartKind::flash_4m);
    b.load_banked_image();
    b.write(0x2AAA, 0x55);
    EXPECT_EQ(b.read(0x4000), 0x15);
    b.write(0x6000, 0x03);  // nothing at 0x6000-0x7FFF
    EXPECT_EQ(b.read(0x4000), 0x15);
}

TEST(FlashCart, FlashWritesReachTheChipAtTheMappedAddress)
{
    // Winbond-type: prefix at flash 0x5555 (bank 1 in the window) and 0x2AAA
    // (fixed area), then a sector at flash 0x15200 (bank 5, 0x5200).
    CartBench w(CartKind::flash_4m);
    w.write(0x2000, 1);
    w.flash_write(0x5555, 0xAA);
    w.write(0x2000, 0);
    w.flash_write(0x2AAA, 0x55);
    w.write(0x2000, 1);
    w.flash_write(0x5555, 0xA0);
    w.write(0x2000, 5);
    for (uint16_t i = 0; i < 256; ++i)
        w.flash_write(static_cast<uint16_t>(0x5200 + i), static_cast<uint8_t>(i));
    w.clock.now_ns += 5 * MS;
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(w.rom[0x15200 + i], i);
    EXPECT_EQ(w.read(0x5201), 0x01);
    EXPECT_EQ(w.rom[0x05200], 0xFF);  // not in bank 0
    EXPECT_EQ(w.rom[0x01200], 0xFF);

    // Macronix-type: byte addresses 0xAAAA (bank 2 at 0x6AAA) and 0x5554
    // (bank 1 at 0x5554), a page in bank 0 through the fixed area.
    CartBench m(CartKind::flash_16m);
    auto cmd = [&m](uint8_t bank, uint16_t at, uint8_t v) {
        m.write(0x2000, bank);
        m.flash_write(at, v);
    };
    cmd(2, 0x6AAA, 0xAA);
    cmd(1, 0x5554, 0x55);
    cmd(2, 0x6AAA, 0xA0);
    m.write(0x2000, 0x7F);  // the fixed area ignores the bank register
    for (uint16_t i = 0; i < 128; ++i)
        m.flash_write(static_cast<uint16_t>(0x1280 + i), 0x00);
    m.clock.now_ns += 1 * MS;
    EXPECT_EQ(m.read(0x1280), 0x80);  // status until reset
    cmd(2, 0x6AAA, 0xAA);
    cmd(1, 0x5554, 0x55);
    cmd(2, 0x6AAA, 0xF0);
    EXPECT_EQ(m.read(0x1280), 0x00);
    EXPECT_EQ(m.rom[0x1280], 0x00);
    EXPECT_EQ(m.rom[0x12FF], 0x00);
    EXPECT_EQ(m.rom[0x1300], 0xFF);
}

TEST(FlashCart, FlashWritesDoNotReachTheControllerOrRam)
{
    CartBench b(CartKind::flash_16m);
    b.load_banked_image();
    b.write(0x0000, 0x0A);
    b.write(0x2000, 3);
    b.flash_write(0x2000, 9);   // the chip's strobe only: the bank register keeps 3
    b.flash_write(0x0000, 0x00);  // RAM stays enabled
    b.flash_write(0xA000, 0x12);  // reaches nothing
    b.flash_write(0xBFFF, 0x34);
    EXPECT_EQ(b.read(0x4000), 3);
    EXPECT_EQ(b.read(0xA000), 0xFF);
    EXPECT_EQ(b.ram[0], 0xFF);
    EXPECT_EQ(b.ram[0x1FFF], 0xFF);
}

TEST(FlashCart, IdentificationThroughTheCartridge)
{
    // Winbond-type: the last-block code at flash 0x7FFF2 is bank 31 at 0x7FF2.
    emu::CartConfig locked;
    locked.faults.boot_block_locked = emu::BootLock::both;
    CartBench w(CartKind::flash_4m, locked);
    w.write(0x2000, 1);
    w.flash_write(0x5555, 0xAA);
    w.write(0x2000, 0);
    w.flash_write(0x2AAA, 0x55);
    w.write(0x2000, 1);
    w.flash_write(0x5555, 0x90);
    EXPECT_EQ(w.read(0x0000), 0xDA);
    EXPECT_EQ(w.read(0x0001), 0x46);
    EXPECT_EQ(w.read(0x0002), 0xFF);
    w.write(0x2000, 31);
    EXPECT_EQ(w.read(0x7FF2), 0xFF);
}

TEST(FlashCart, FlakyReadUsesTheFlashAddress)
{
    auto run = [] {
        emu::CartConfig config;
        config.faults.flaky_read_bank = 0x21;
        config.faults.flaky_read_offset = 0x0005;
        CartBench b(CartKind::flash_16m, config);
        b.load_banked_image();
        b.write(0x2000, 0x21);
        return std::vector<uint8_t>{b.read(0x4005), b.read(0x4005), b.read(0x4004)};
    };
    const auto got = run();
    EXPECT_EQ(got, (std::vector<uint8_t>{0xDE, 0x21, 0x21}));
    EXPECT_EQ(run(), got);
}

TEST(FlashCart, RefusesContentsOfTheWrongSize)
{
    std::vector<uint8_t> small(0x8000, 0xFF);
    std::vector<uint8_t> ram(0x8000, 0xFF);
    emu::Clock clock;
    EXPECT_FALSE(emu::make_flash_cart(CartKind::flash_4m, {small.data(), small.size()},
                                      {ram.data(), ram.size()}, clock, {}));
    EXPECT_FALSE(emu::make_flash_cart(CartKind::flash_16m, {small.data(), small.size()},
                                      {ram.data(), ram.size()}, clock, {}));
    std::vector<uint8_t> rom(WINBOND_BYTES, 0xFF);
    EXPECT_FALSE(emu::make_flash_cart(CartKind::mbc5, {rom.data(), rom.size()}, {ram.data(), ram.size()},
                                      clock, {}));
    EXPECT_TRUE(emu::make_flash_cart(CartKind::flash_4m, {rom.data(), rom.size()},
                                     {ram.data(), ram.size()}, clock, {}));
}

namespace {

// A flash cartridge built from cart.conf text the way a run builds it.
struct ConfCart {
    emu::CartConfig config;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    emu::Clock clock;
    std::unique_ptr<emu::Cartridge> cart;

    explicit ConfCart(const std::string& text)
    {
        std::string error;
        EXPECT_TRUE(emu::parse_config(text, config, error)) << error;
        rom.assign(emu::rom_bytes_for(config.cartridge), 0xFF);
        const int banks = config.ram_banks >= 0 ? config.ram_banks
                          : config.cartridge == CartKind::flash_4m ? 4 : 16;
        ram.assign(emu::ram_bytes_for(config.cartridge, banks), 0xFF);
        cart = emu::make_cartridge(config, {rom.data(), rom.size()}, {ram.data(), ram.size()}, clock,
                                   error);
        EXPECT_TRUE(cart) << error;
    }
    ConfCart(const ConfCart&) = delete;
    ConfCart& operator=(const ConfCart&) = delete;

    uint8_t read(uint16_t a)
    {
        clock.now_ns += ACCESS_NS;
        return cart->read(a);
    }
    void write(uint16_t a, uint8_t v)
    {
        clock.now_ns += ACCESS_NS;
        cart->write(a, v);
    }
    // A flash command cycle at a flash byte address, as the cartridge maps it.
    void command(uint32_t flash, uint8_t v)
    {
        write(0x2000, static_cast<uint8_t>(flash >> 14));
        clock.now_ns += ACCESS_NS;
        cart->flash_write(static_cast<uint16_t>((flash >> 14 ? 0x4000 : 0) + (flash & 0x3FFF)), v);
    }
};

// What a cartridge shows for one scenario: the bytes read, in order.
std::vector<uint8_t> scenario(const std::string& conf)
{
    ConfCart c(conf);
    if (!c.cart)
        return {};
    std::vector<uint8_t> seen;
    const bool winbond = c.config.cartridge == CartKind::flash_4m;
    const uint32_t u1 = winbond ? 0x5555 : 0xAAAA, u2 = winbond ? 0x2AAA : 0x5554;
    auto seq = [&](std::initializer_list<uint8_t> bytes) {
        bool first = true;
        for (uint8_t v : bytes) {
            c.command(first || v != 0x55 ? u1 : u2, v);
            first = false;
        }
    };
    // Identification: the three codes.
    seq({0xAA, 0x55, 0x90});
    c.write(0x2000, 0);
    seen.push_back(c.read(0x0000));
    seen.push_back(c.read(winbond ? 0x0001 : 0x0002));
    seen.push_back(c.read(winbond ? 0x0002 : 0x0004));
    seq({0xAA, 0x55, 0xF0});
    // Chip erase, then the first reads after 100 ms.
    seq({0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10});
    c.clock.now_ns += 100 * MS;
    seen.push_back(c.read(0x4000));
    seen.push_back(c.read(0x4000));
    if (!winbond)
        seq({0xAA, 0x55, 0xF0});
    // One program unit of zeros in bank 3, its status or toggle, and its contents.
    seq({0xAA, 0x55, 0xA0});
    c.write(0x2000, 3);
    for (uint32_t i = 0; i < (winbond ? 256u : 128u); ++i) {
        c.clock.now_ns += ACCESS_NS;
        c.cart->flash_write(static_cast<uint16_t>(0x4000 + i), 0x00);
    }
    c.clock.now_ns += 20 * MS;
    seen.push_back(c.read(0x407F));
    seen.push_back(c.read(0x407F));
    if (!winbond)
        seq({0xAA, 0x55, 0xF0});
    c.write(0x2000, 3);
    seen.push_back(c.read(0x4000));
    seen.push_back(c.read(0x4001));
    // RAM banks 0 and 1.
    c.write(0x0000, 0x0A);
    c.write(0x4000, 0);
    c.write(0xA000, 0x10);
    c.write(0x4000, 1);
    c.write(0xA000, 0x11);
    c.write(0x4000, 0);
    seen.push_back(c.read(0xA000));
    return seen;
}

}  // namespace

TEST(FlashCart, FaultKeysFromCartConf)
{
    struct Case {
        const char* conf;
        std::vector<uint8_t> seen;  // id codes, erase reads, unit reads, unit data, RAM bank 0
    };
    // Healthy reads: erase and unit finished (Winbond data; Macronix status
    // 0x80 until reset), unit bytes 0x00, RAM bank 0 keeps 0x10.
    const Case cases[] = {
        {"cartridge = flash-4m\n", {0xDA, 0x46, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x10}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\n",
         {0xC2, 0xF1, 0x00, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x10}},
        {"cartridge = flash-4m\nboot_block_locked = yes\n",
         {0xDA, 0x46, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x10}},
        // Bank 3 lies in the protected first 128 KB sector: the unit stays erased.
        {"cartridge = flash-16m\nchip_erase_ms = 5\nboot_block_locked = yes\n",
         {0xC2, 0xF1, 0x01, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0x10}},
        {"cartridge = flash-4m\nbad_program_units = 1\n",
         {0xDA, 0x46, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x10}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\nbad_program_units = 1\n",
         {0xC2, 0xF1, 0x00, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x10}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\nstatus_fail = erase\n",
         {0xC2, 0xF1, 0x00, 0xA0, 0xA0, 0x80, 0x80, 0x00, 0x00, 0x10}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\nstatus_fail = program\n",
         {0xC2, 0xF1, 0x00, 0x80, 0x80, 0x90, 0x90, 0xFF, 0xFF, 0x10}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\nstatus_never_ready = yes\n",
         {0xC2, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}},
        {"cartridge = flash-4m\nram_bank_ignored = yes\n",
         {0xDA, 0x46, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x11}},
        {"cartridge = flash-16m\nchip_erase_ms = 5\nflaky_read_bank = 3\nflaky_read_offset = 1\n",
         {0xC2, 0xF1, 0x00, 0x80, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        const auto seen = scenario(c.conf);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(scenario(c.conf), seen);  // a fresh cartridge does it the same way
    }
}

TEST(FlashCart, StuckToggleFromCartConf)
{
    auto run = [] {
        ConfCart c("cartridge = flash-4m\ntoggle_stuck = 1\n");
        std::vector<uint8_t> seen;
        c.command(0x5555, 0xAA);
        c.command(0x2AAA, 0x55);
        c.command(0x5555, 0x80);
        c.command(0x5555, 0xAA);
        c.command(0x2AAA, 0x55);
        c.command(0x5555, 0x10);
        c.clock.now_ns += 200 * MS;  // four times the erase
        seen.push_back(c.read(0x5555) & 0x40);
        seen.push_back(c.read(0x5555) & 0x40);
        seen.push_back(c.read(0x5554));  // another address: finished
        seen.push_back(c.read(0x5555));
        seen.push_back(c.read(0x5555));
        return seen;
    };
    const auto seen = run();
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(std::vector<uint8_t>(seen.begin() + 2, seen.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(run(), seen);
}
