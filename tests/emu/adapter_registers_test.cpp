// The adapter's registers, modes and block advance as the port sees them.
#include <gtest/gtest.h>

#include "tests/emu/adapter_driver.h"

using emutest::Cycle;
using emutest::Driver;
using emutest::pattern;
using emutest::RecordingCart;

namespace {

// Drives an emulated adapter through the program's port sequences and checks which cartridge bus
// cycles come out, in what order and with which address and value. Bench joins the parts: Driver
// turns a sequence into port accesses, the Adapter decodes them, and RecordingCart logs what
// reaches the bus and answers reads with a pattern of the address. A test brings the adapter up
// with init_port, runs a sequence, then compares the log and the bytes read. Nearly all tests end
// by asking for zero violations, so the traffic they use must also be correct protocol.
struct Bench {
    explicit Bench(emu::AdapterKind kind = emu::AdapterKind::ok, uint32_t access_ns = 1000)
        : adapter(cart, clock, kind, access_ns), port(adapter)
    {
    }
    // Members are initialised in declaration order. The adapter is built from cart and clock, and
    // the driver from the adapter, so this order must stay.
    RecordingCart cart;
    emu::Clock clock;
    emu::Adapter adapter;
    Driver port;
};

TEST(AdapterRegisters, AddressRegistersAreIndependentReadBackAndMakeNoCycle)
{
    Bench b;
    b.port.init_port();
    b.port.set_ai_data(1, 0x12);
    b.port.set_ai_data(0, 0x34);
    b.port.set_ai_data(1, 0x56);  // register 0 keeps 0x34
    b.port.set_ai_data(2, 0x81);  // a mode write changes neither
    b.port.set_ai_data(2, 0x80);
    b.port.set_ai(0);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_EQ(b.port.in(emutest::EPP_DATA), 0x34);
    b.port.set_ai(1);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_EQ(b.port.in(emutest::EPP_DATA), 0x56);
    b.port.set_ai_data(0, 0x9A);
    b.port.set_ai(1);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_EQ(b.port.in(emutest::EPP_DATA), 0x56);
    EXPECT_TRUE(b.cart.cycles.empty()) << "registers 0-2 drove a cartridge cycle";
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, PresenceTestPassesAndLeavesNoViolation)
{
    Bench b;
    EXPECT_TRUE(b.port.check_port());
    EXPECT_TRUE(b.cart.cycles.empty());
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, SelectionStaysForRepeatedDataAccesses)
{
    Bench b;
    b.port.init_port();
    b.port.set_adr(0x4321);
    // One select, then reads only: every read reaches register 3 at the
    // same address (single mode does not advance).
    auto bytes = b.port.read_n(5);
    ASSERT_EQ(b.cart.cycles.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bytes[i], pattern(0x4321));
        EXPECT_EQ(b.cart.cycles[i], (Cycle{'r', 0x4321, pattern(0x4321)}));
    }
    // Selected register 0 stays selected for two writes in a row.
    b.port.set_ai(0);
    // set_ai leaves the control register at 0x05, and 0x01 is the setting for writing data. Both
    // writes below then go to register 0 without a new select.
    b.port.out(emutest::CONTROL, 0x01);
    b.port.out(emutest::EPP_DATA, 0x11);
    b.port.out(emutest::EPP_DATA, 0x22);
    b.port.set_ai(3);
    b.port.out(emutest::CONTROL, 0x00);
    b.port.in(emutest::EPP_DATA);
    // The high byte 0x43 is still the one from set_adr, and the second write replaced 0x11 with
    // 0x22. A selection lost after the first write would show here as 0x4311.
    EXPECT_EQ(b.cart.cycles.back().address, 0x4322);
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, EachModeMakesItsKindOfCycle)
{
    Bench b;
    b.port.init_port();
    b.port.set_bank(0x2000, 0x05);  // single mode write
    b.port.set_adr(0xA010);
    b.port.out_byte(0x77);          // single mode write at the latched address
    b.port.set_adr(0x5555);
    // The helper enters mode 0x82 for one byte, then restores mode 0x80 and selects register 3
    // again. The address registers are untouched, so the read that follows goes to 0x5555.
    b.port.out_byte_eeprom(0xAA);   // flash write, then single mode again
    uint8_t r = b.port.read_byte(); // single read at the same address
    std::vector<Cycle> want{{'w', 0x2000, 0x05},
                            {'w', 0xA010, 0x77},
                            {'f', 0x5555, 0xAA},
                            {'r', 0x5555, pattern(0x5555)}};
    EXPECT_EQ(b.cart.cycles, want);
    EXPECT_EQ(r, pattern(0x5555));
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, SetBankDropsBitFifteen)
{
    Bench b;
    b.port.init_port();
    // Driver::set_bank masks the high byte with 0x7F before it reaches the adapter: 0xA0 & 0x7F is
    // 0x20, so the cycle lands at 0x2000.
    b.port.set_bank(0xA000, 0x03);
    ASSERT_EQ(b.cart.cycles.size(), 1u);
    EXPECT_EQ(b.cart.cycles[0], (Cycle{'w', 0x2000, 0x03}));
}

TEST(AdapterRegisters, BlockReadAdvancesThroughOnePage)
{
    struct Case {
        uint8_t h, l;
        int n;
    };
    // Every case stays inside its page, so the low byte never carries into the high one. Start
    // 0x80 with 128 reads, for example, ends at 0x00FF, and start 0x7F00 with 128 reads stops
    // halfway through the page.
    for (Case c : {Case{0x41, 0x00, 256}, Case{0x00, 0x80, 128}, Case{0x7F, 0x00, 128},
                   Case{0xBF, 0x00, 256}}) {
        Bench b;
        b.port.init_port();
        b.port.block_read(c.h, c.l);
        auto bytes = b.port.read_n(c.n);
        ASSERT_EQ(b.cart.cycles.size(), static_cast<size_t>(c.n));
        for (int k = 0; k < c.n; ++k) {
            uint16_t address = static_cast<uint16_t>(c.h << 8 | (c.l + k));
            EXPECT_EQ(b.cart.cycles[k], (Cycle{'r', address, pattern(address)})) << k;
            EXPECT_EQ(bytes[k], pattern(address));
        }
        EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
    }
}

TEST(AdapterRegisters, BlockWritesAdvanceAndKeepTheirCycleKind)
{
    Bench b;
    b.port.init_port();
    b.port.block_write(0xA3, 0x00);
    b.port.write_n(256, 0x10);
    // Going back to single mode ends the RAM block before the flash block sets its own address and
    // mode.
    b.port.set_ai_data(2, 0x80);
    b.port.flash_block_write(0x45, 0x80);
    b.port.write_n(128, 0x20);
    b.port.set_ai_data(2, 0x80);
    ASSERT_EQ(b.cart.cycles.size(), 384u);
    // The data byte wraps at 256 here just as in write_n: with k = 240, 0x10 + 240 gives 0x00.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(b.cart.cycles[k], (Cycle{'w', static_cast<uint16_t>(0xA300 + k),
                                           static_cast<uint8_t>(0x10 + k)}));
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(b.cart.cycles[256 + k], (Cycle{'f', static_cast<uint16_t>(0x4580 + k),
                                                 static_cast<uint8_t>(0x20 + k)}));
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

// After a whole 256-byte block the high byte is still the page's: register
// 0 alone then addresses a byte of the same page, not of the next one.
TEST(AdapterRegisters, AfterAFullBlockRegisterZeroAloneStaysInThePage)
{
    Bench b;
    b.port.init_port();
    b.port.flash_block_write(0x52, 0x00);
    b.port.write_n(256);
    b.port.set_ai_data(2, 0x80);
    b.cart.cycles.clear();

    // A high byte that had moved on with the 256th write would make this read 0x53FF instead of
    // 0x52FF.
    b.port.set_ai_data(0, 0xFF);
    b.port.read_byte();
    ASSERT_EQ(b.cart.cycles.size(), 1u);
    EXPECT_EQ(b.cart.cycles[0].address, 0x52FF);

    // With the last argument false the first one is ignored, so the page comes from the 0x52
    // latched before the flash block. The log then holds the single read above at index 0 and the
    // block from index 1.
    b.port.block_read(0, 0x00, false);  // no register 1 write
    b.port.read_n(256);
    ASSERT_EQ(b.cart.cycles.size(), 257u);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(b.cart.cycles[1 + k].address, 0x5200 + k);
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, ModeWritesAndOffModeMakeNoCycle)
{
    Bench b;
    b.port.init_port();
    for (uint8_t mode : {0x00, 0x80, 0x81, 0x82, 0x83, 0x80})
        b.port.set_ai_data(2, mode);
    b.port.end_port();
    EXPECT_TRUE(b.cart.cycles.empty());
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, EveryPortAccessAdvancesTheClockByOneAccessTime)
{
    Bench b(emu::AdapterKind::ok, 250);
    // One status write plus two set_ai_data calls of four port writes each make the nine.
    b.port.init_port();  // 9 port writes
    EXPECT_EQ(b.adapter.accesses(), 9u);
    EXPECT_EQ(b.clock.now_ns, 9u * 250);
    b.port.set_adr(0x0100);
    b.port.read_n(3);    // 8 + 2 + 1 + 3 accesses
    EXPECT_EQ(b.adapter.accesses(), 23u);
    EXPECT_EQ(b.clock.now_ns, 23u * 250);
    // Access time goes to now_ns alone. Busy time is kept apart, and RecordingCart adds none.
    EXPECT_EQ(b.clock.busy_ns, 0u);
}

TEST(AdapterRegisters, AbsentAdapterAnswersFloatingAndDrivesNothing)
{
    Bench b(emu::AdapterKind::absent);
    // The first read-back gives 0xFF instead of 0x12, so check_port returns before its end_port.
    // The test therefore starts the port again itself.
    EXPECT_FALSE(b.port.check_port());
    b.port.init_port();
    b.port.set_bank(0x2000, 1);
    b.port.block_read(0x40, 0x00);
    for (uint8_t v : b.port.read_n(256))
        ASSERT_EQ(v, 0xFF);
    b.port.set_ai_data(1, 0x12);
    b.port.set_ai(1);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_EQ(b.port.in(emutest::EPP_DATA), 0xFF);
    EXPECT_TRUE(b.cart.cycles.empty());
    // Accesses are still counted although no adapter answers.
    EXPECT_GT(b.adapter.accesses(), 0u);
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

TEST(AdapterRegisters, EchoHighOnlyAdapterFailsTheSecondReadBack)
{
    Bench b(emu::AdapterKind::echo_high_only);
    b.port.init_port();
    b.port.set_ai_data(1, 0x12);
    b.port.set_ai_data(0, 0x34);
    b.port.set_ai(1);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_EQ(b.port.in(emutest::EPP_DATA), 0x12);
    b.port.set_ai(0);
    b.port.out(emutest::CONTROL, 0x00);
    EXPECT_NE(b.port.in(emutest::EPP_DATA), 0x34);
    // check_port compares register 1 before register 0, so this adapter passes the first
    // comparison and fails the second.
    EXPECT_FALSE(b.port.check_port());
    // Only the read-back is broken: the cartridge still sees the address.
    b.port.set_adr(0x1234);
    EXPECT_EQ(b.port.read_byte(), pattern(0x1234));
    EXPECT_EQ(b.adapter.violation_count(), 0u) << emutest::joined(b.adapter);
}

}  // namespace
