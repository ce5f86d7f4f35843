// The cartridge's edge connector with dirty contacts: every cycle between
// the adapter and the cartridge passes it, and the faults of cart.conf's
// stuck_lines, bridged_lines and unreliable_lines change its address, data
// and control lines as a bad contact would.
#pragma once
#include <cstdint>
#include <memory>

#include "emu/cartridge.h"
#include "emu/config.h"

namespace emu {

class EdgeContacts final : public Cartridge {
public:
    EdgeContacts(std::unique_ptr<Cartridge> cart, const EdgeFaults& faults);

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    void flash_write(uint16_t address, uint8_t value) override;
    uint32_t program_unit_bytes() const override { return cart_->program_unit_bytes(); }
    std::vector<uint32_t> chip_state() const override { return cart_->chip_state(); }
    void restore_chip(const std::vector<uint32_t>& state) override { cart_->restore_chip(state); }

    // What the cartridge sees of an address, and what a data value becomes
    // on the way through the contacts (either direction).
    uint16_t address_at_cart(uint16_t address) const;
    uint8_t data_through(uint8_t value) const;

private:
    bool stuck(int line) const { return faults_.stuck & edge_bit(line); }
    bool stuck_at(int line, bool level) const
    {
        return stuck(line) && ((faults_.stuck_high & edge_bit(line)) != 0) == level;
    }
    // The cycle as the cartridge sees it: the write strobe stuck inactive
    // loses it, a read strobe stuck active makes the cartridge drive the
    // bus against the adapter, and the RAM select decides the RAM window.
    void write_cycle(uint16_t address, uint8_t value, bool flash);
    bool ram_window_lost(uint16_t at_cart) const;

    std::unique_ptr<Cartridge> cart_;
    EdgeFaults faults_;
    uint32_t noise_;  // the unreliable lines' generator, the same sequence in every run
};

// Wraps cart in the edge when faults names any line; cart itself otherwise.
std::unique_ptr<Cartridge> with_edge_faults(std::unique_ptr<Cartridge> cart, const EdgeFaults& faults);

}  // namespace emu
