// The cartridge edge with dirty contacts: what each stuck, bridged or
// unreliable line does to the cycles that reach the cartridge, and the
// cart.conf lines that describe them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/config.h"
#include "emu/edge_contacts.h"

namespace {

using emu::CartConfig;
using emu::EdgeFaults;

// A cartridge that answers a fixed byte per address and records the writes
// that reach it.
class Recorder : public emu::Cartridge {
public:
    // The flash flag keeps the two write paths apart, so a write that arrives through the wrong
    // method compares unequal even with the right address and value.
    struct Write {
        uint16_t address;
        uint8_t value;
        bool flash;
        bool operator==(const Write& o) const
        {
            return address == o.address && value == o.value && flash == o.flash;
        }
    };
    // The logs belong to the caller, because the recorder itself is handed over to
    // with_edge_faults. They must outlive it.
    explicit Recorder(std::vector<Write>& log, std::vector<uint16_t>& reads) : log_(log), reads_(reads) {}
    uint8_t read(uint16_t address) override
    {
        reads_.push_back(address);
        return static_cast<uint8_t>(address * 7 + (address >> 8));
    }
    void write(uint16_t address, uint8_t value) override { log_.push_back({address, value, false}); }
    void flash_write(uint16_t address, uint8_t value) override { log_.push_back({address, value, true}); }

private:
    std::vector<Write>& log_;
    std::vector<uint16_t>& reads_;
};

// The same formula as Recorder::read, so change both together. It gives the healthy byte, and the
// tests apply the fault's effect to it: 0x0100 gives 0x01, 0x0101 gives 0x08 and 0x2100 gives
// 0x21.
uint8_t byte_at(uint16_t address) { return static_cast<uint8_t>(address * 7 + (address >> 8)); }

// Goes through the real parser, so the tests below also depend on the cart.conf syntax. A refused
// line fails the test but does not stop it.
EdgeFaults edge_of(const std::string& lines)
{
    CartConfig c;
    std::string error;
    EXPECT_TRUE(emu::parse_config("cartridge = mbc5\n" + lines, c, error)) << error;
    return c.faults.edge;
}

// The vectors are declared before cart, so they exist before the recorder refers to them and are
// destroyed after it. An Edge must stay where it was built, since moving it would leave those
// references behind.
struct Edge {
    std::vector<Recorder::Write> writes;
    std::vector<uint16_t> reads;
    std::unique_ptr<emu::Cartridge> cart;
    explicit Edge(const std::string& lines)
    {
        cart = emu::with_edge_faults(std::make_unique<Recorder>(writes, reads), edge_of(lines));
    }
};

TEST(EdgeContacts, HeldAddressLinesMoveReadsAndRegisterWrites)
{
    Edge e("stuck_lines = A13:0 A0:1\n");
    EXPECT_EQ(e.cart->read(0x0100), byte_at(0x0101));
    EXPECT_EQ(e.cart->read(0x2100), byte_at(0x0101));
    e.cart->write(0x2000, 0x05);      // a bank number lands on the RAM enable
    // 0x2AAA loses A13 and becomes 0x0AAA, then A0 makes it 0x0AAB. The flash path is bent like
    // the ordinary one.
    e.cart->flash_write(0x2AAA, 0x55);
    EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x0001, 0x05, false}, {0x0AAB, 0x55, true}}));
}

TEST(EdgeContacts, HeldDataLinesChangeReadsAndValuesWritten)
{
    Edge e("stuck_lines = D3:0 D0:1\n");
    // The healthy bytes cover the cases: 0x0104 gives 0x1D, which loses D3 (0x15); 0x0105 gives
    // 0x24, which gains D0 (0x25); 0x7fff gives 0x78, which changes in both (0x71).
    for (uint16_t a : {0x0104, 0x0105, 0x4000, 0x7fff})
        EXPECT_EQ(e.cart->read(a), uint8_t((byte_at(a) & ~0x08) | 0x01)) << a;
    e.cart->write(0x2000, 0x0A);  // bank 10 arrives as bank 3
    EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x2000, 0x03, false}}));
}

TEST(EdgeContacts, BridgedLinesCarryTheAndOfBoth)
{
    Edge e("bridged_lines = D2+D3 A4+A5\n");
    // A4 set, A5 clear: both read 0.
    EXPECT_EQ(e.cart->read(0x0010), uint8_t((byte_at(0x0000) & 0xF3) | ((byte_at(0x0000) & 0x0C) == 0x0C ? 0x0C : 0)));
    // With A4 and A5 both set the address passes unchanged. The healthy byte is 0x50 here and 0x00
    // at address 0, so D2 and D3 are clear in both reads. The reads therefore turn on the address
    // pair, and the writes below on the data pair.
    EXPECT_EQ(e.cart->read(0x0030), uint8_t((byte_at(0x0030) & 0xF3) | ((byte_at(0x0030) & 0x0C) == 0x0C ? 0x0C : 0)));
    e.cart->write(0x2000, 0x04);  // D2 set, D3 clear: both 0
    e.cart->write(0x2000, 0x0C);
    EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x2000, 0x00, false}, {0x2000, 0x0C, false}}));
}

TEST(EdgeContacts, ControlLines)
{
    {
        Edge e("stuck_lines = WR:1\n");  // /WR never active: no write arrives
        e.cart->write(0x2000, 1);
        e.cart->flash_write(0x5555, 0xAA);
        EXPECT_TRUE(e.writes.empty());
        EXPECT_EQ(e.cart->read(0x0100), byte_at(0x0100));
    }
    {
        Edge e("stuck_lines = WR:0\n");  // /WR always active: a read is a write too
        EXPECT_EQ(e.cart->read(0x2100), byte_at(0x2100));
        // The extra write carries the byte the cartridge itself put on the bus, here 0x21, and
        // counts as an ordinary write.
        EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x2100, byte_at(0x2100), false}}));
    }
    {
        Edge e("stuck_lines = RD:1\n");  // no read strobe: the bus floats
        EXPECT_EQ(e.cart->read(0x0100), 0xFF);
        // The 0xFF alone could be a byte from the cartridge. The empty log shows that the read
        // never got there.
        EXPECT_TRUE(e.reads.empty());
    }
    {
        Edge e("stuck_lines = RD:0\n");  // the cartridge drives the bus during a write
        e.cart->write(0x2000, 0x07);
        // Where both sides drive a line, a 0 wins: 0x07 and the cartridge's 0x20 share no set bit,
        // so 0x00 arrives.
        EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x2000, uint8_t(0x07 & byte_at(0x2000)), false}}));
    }
    {
        Edge e("stuck_lines = CS:1\n");  // the RAM window is never selected
        EXPECT_EQ(e.cart->read(0xA000), 0xFF);
        e.cart->write(0xA000, 0x12);
        // Only the RAM window depends on CS, so this register write still arrives while the one to
        // 0xA000 is lost.
        e.cart->write(0x0000, 0x0A);
        EXPECT_EQ(e.writes, (std::vector<Recorder::Write>{{0x0000, 0x0A, false}}));
        EXPECT_EQ(e.cart->read(0x4000), byte_at(0x4000));
    }
}

TEST(EdgeContacts, AnUnreliableLineFlipsOnlyItsBitOnAFewReadsTheSameInEveryRun)
{
    // Each call builds a new Edge, so the second run starts from the same state and makes the same
    // reads in the same order.
    auto flips = [] {
        Edge e("unreliable_lines = D5\n");
        std::vector<uint32_t> at;
        for (uint32_t n = 0; n < 0x8000; ++n) {
            uint16_t a = static_cast<uint16_t>(n);
            // The XOR leaves just the bits that differ from the healthy byte, so 0x20 means D5
            // alone flipped.
            uint8_t d = static_cast<uint8_t>(e.cart->read(a) ^ byte_at(a));
            if (d != 0) {
                EXPECT_EQ(d, 0x20) << n;
                at.push_back(n);
            }
        }
        return at;
    };
    std::vector<uint32_t> first = flips();
    EXPECT_GT(first.size(), 8u);
    // The upper limit is 512 flips in 32768 reads. Together with the lower one it allows 9 to 511.
    EXPECT_LT(first.size(), 0x8000u / 64);
    EXPECT_EQ(flips(), first);
}

TEST(EdgeContacts, NoEdgeFaultLeavesTheCartridgeAsItIs)
{
    std::vector<Recorder::Write> w;
    std::vector<uint16_t> r;
    auto inner = std::make_unique<Recorder>(w, r);
    // Taken before the move, which empties inner. It is only compared, never dereferenced, so it
    // does not matter that the returned cartridge is destroyed at the end of the check.
    emu::Cartridge* raw = inner.get();
    EXPECT_EQ(emu::with_edge_faults(std::move(inner), EdgeFaults{}).get(), raw);
}

TEST(EdgeContacts, ConfLinesAcceptedAndRefused)
{
    EdgeFaults f = edge_of("stuck_lines = D3:0 A10:1 WR:1\nbridged_lines = D2+D3 A4+A5\nunreliable_lines = D5 D7\n");
    // Address lines use their own number as the bit, while data lines count from EDGE_D0.
    EXPECT_EQ(f.stuck, emu::edge_bit(emu::EDGE_D0 + 3) | emu::edge_bit(10) | emu::edge_bit(emu::EDGE_WR));
    // D3 is in stuck but not here, which is how a line held at 0 is told from one that is not
    // held.
    EXPECT_EQ(f.stuck_high, emu::edge_bit(10) | emu::edge_bit(emu::EDGE_WR));
    EXPECT_EQ(f.bridged.size(), 2u);
    EXPECT_EQ(f.unreliable, emu::edge_bit(emu::EDGE_D0 + 5) | emu::edge_bit(emu::EDGE_D0 + 7));

    // Maps a faulty line to the start of its message. The first entry for each key also spells out
    // the accepted values; the others stop after the quoted value.
    const std::map<std::string, std::string> refused = {
        {"stuck_lines = D8:0", "stuck_lines = 'D8:0' is not accepted; accepted values: lines as LINE:LEVEL"},
        {"stuck_lines = A16:1", "stuck_lines = 'A16:1'"},
        {"stuck_lines = A01:1", "stuck_lines = 'A01:1'"},
        {"stuck_lines = D3:2", "stuck_lines = 'D3:2'"},
        {"stuck_lines = D3", "stuck_lines = 'D3'"},
        {"stuck_lines = D3:0 D3:1", "stuck_lines = 'D3:0 D3:1'"},
        {"stuck_lines = wr:1", "stuck_lines = 'wr:1'"},
        {"stuck_lines =", "stuck_lines = ''"},
        {"bridged_lines = D2+A3", "bridged_lines = 'D2+A3' is not accepted; accepted values: pairs as LINE+LINE"},
        {"bridged_lines = D2+D2", "bridged_lines = 'D2+D2'"},
        {"bridged_lines = WR+RD", "bridged_lines = 'WR+RD'"},
        {"bridged_lines = D2+D3 D3+D2", "bridged_lines = 'D2+D3 D3+D2'"},
        {"bridged_lines = D2-D3", "bridged_lines = 'D2-D3'"},
        {"unreliable_lines = A5", "unreliable_lines = 'A5' is not accepted; accepted values: data lines D0-D7"},
        {"unreliable_lines = D5 D5", "unreliable_lines = 'D5 D5'"},
    };
    for (const auto& [line, says] : refused) {
        CartConfig c;
        std::string error;
        EXPECT_FALSE(emu::parse_config("cartridge = mbc1\n" + line + "\n", c, error)) << line;
        // rfind from position 0 matches only at the start of the message. The line number is 2
        // because the cartridge line comes first.
        EXPECT_EQ(error.rfind("cart.conf line 2: " + says, 0), 0u) << line << "\n" << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    CartConfig c;
    std::string error;
    // The same D3:0 is accepted on other cartridges, so it is the combination with none that is
    // refused here.
    EXPECT_FALSE(emu::parse_config("cartridge = none\nstuck_lines = D3:0\n", c, error));
    EXPECT_NE(error.find("stuck_lines does nothing on a none cartridge"), std::string::npos) << error;
}

}  // namespace
