// Dirty contacts at the cartridge edge. Lines are active as on the real
// connector: a stuck address or data line holds its level whatever is
// driven; a bridged pair carries the AND of what both would carry (the
// stronger low wins); an unreliable data line reads inverted on about one
// read in UNRELIABLE_SHARE. The control lines are active low: /WR stuck at
// 1 loses every write, at 0 makes every read also a write of the byte on
// the bus; /RD stuck at 1 leaves reads undriven (0xFF), at 0 makes the
// cartridge drive the bus during writes, so the byte that arrives is the
// AND of both; /CS selects the RAM window, so stuck at 1 it is never
// reached and stuck at 0 the RAM also answers in 0x2000-0x3FFF.
#include "emu/edge_contacts.h"

namespace emu {

namespace {

constexpr uint32_t NOISE_SEED = 0x2545F491u;  // fixed: the same reads go wrong in every run
constexpr uint32_t UNRELIABLE_SHARE = 512;    // about one read in this many is wrong
constexpr uint8_t UNDRIVEN = 0xFF;            // what the adapter reads when nothing drives the bus
constexpr uint16_t RAM_WINDOW_LOW = 0xA000;   // the cartridge RAM, 0xA000-0xBFFF
constexpr uint16_t RAM_WINDOW_HIGH = 0xBFFF;
constexpr uint16_t CS_ALIAS_MASK = 0xE000;    // with /CS held low the RAM answers where A13 alone is set
constexpr uint16_t CS_ALIAS = 0x2000;

// Applies the stuck levels and the bridges to the group of lines that
// starts at first_line and has count lines, value's bit k being line
// first_line + k.
uint32_t through_lines(uint32_t value, int first_line, int count, const EdgeFaults& f)
{
    for (const auto& [a, b] : f.bridged) {
        if (a < first_line || a >= first_line + count)
            continue;
        const uint32_t bit_a = 1u << (a - first_line), bit_b = 1u << (b - first_line);
        if ((value & bit_a) == 0 || (value & bit_b) == 0)
            value &= ~(bit_a | bit_b);
    }
    for (int k = 0; k < count; ++k) {
        const uint32_t line = edge_bit(first_line + k);
        if (!(f.stuck & line))
            continue;
        if (f.stuck_high & line)
            value |= 1u << k;
        else
            value &= ~(1u << k);
    }
    return value;
}

}  // namespace

EdgeContacts::EdgeContacts(std::unique_ptr<Cartridge> cart, const EdgeFaults& faults)
    : cart_(std::move(cart)), faults_(faults), noise_(NOISE_SEED)
{
}

uint16_t EdgeContacts::address_at_cart(uint16_t address) const
{
    return static_cast<uint16_t>(through_lines(address, EDGE_A0, 16, faults_));
}

uint8_t EdgeContacts::data_through(uint8_t value) const
{
    return static_cast<uint8_t>(through_lines(value, EDGE_D0, 8, faults_));
}

bool EdgeContacts::ram_window_lost(uint16_t at_cart) const
{
    return stuck_at(EDGE_CS, true) && at_cart >= RAM_WINDOW_LOW && at_cart <= RAM_WINDOW_HIGH;
}

uint8_t EdgeContacts::read(uint16_t address)
{
    const uint16_t at_cart = address_at_cart(address);
    uint8_t bus = UNDRIVEN;
    if (!stuck_at(EDGE_RD, true) && !ram_window_lost(at_cart)) {
        bus = cart_->read(at_cart);
        if (stuck_at(EDGE_CS, false) && (at_cart & CS_ALIAS_MASK) == CS_ALIAS)
            bus &= cart_->read(static_cast<uint16_t>(RAM_WINDOW_LOW | (at_cart & 0x1FFF)));
    }
    // /WR held low: the controller takes the byte on the bus as a write.
    if (stuck_at(EDGE_WR, false))
        cart_->write(at_cart, bus);
    uint8_t seen = data_through(bus);
    for (int k = 0; k < 8; ++k) {
        if (!(faults_.unreliable & edge_bit(EDGE_D0 + k)))
            continue;
        // xorshift32: a fixed sequence, one step per read of the line.
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        if (noise_ % UNRELIABLE_SHARE == 0)
            seen ^= static_cast<uint8_t>(1u << k);
    }
    return seen;
}

void EdgeContacts::write_cycle(uint16_t address, uint8_t value, bool flash)
{
    if (stuck_at(EDGE_WR, true))
        return;  // the strobe never reaches the cartridge
    const uint16_t at_cart = address_at_cart(address);
    if (ram_window_lost(at_cart))
        return;
    uint8_t arriving = data_through(value);
    if (stuck_at(EDGE_RD, false))
        arriving &= cart_->read(at_cart);
    if (flash)
        cart_->flash_write(at_cart, arriving);
    else
        cart_->write(at_cart, arriving);
}

void EdgeContacts::write(uint16_t address, uint8_t value) { write_cycle(address, value, false); }

void EdgeContacts::flash_write(uint16_t address, uint8_t value) { write_cycle(address, value, true); }

std::unique_ptr<Cartridge> with_edge_faults(std::unique_ptr<Cartridge> cart, const EdgeFaults& faults)
{
    if (!cart || !faults.any())
        return cart;
    return std::make_unique<EdgeContacts>(std::move(cart), faults);
}

}  // namespace emu
