// power = kept: a cartridge and adapter whose power stays on between runs.
// The bank controller keeps the last value written to each of its
// registers, the flash chip its mode, and the adapter its registers, so a
// run starts where the last one left off rather than from a power-on. The
// state lives in DIR/power.txt, tied to the cart.conf it was made under: a
// changed cart.conf (another cartridge plugged in) or a cart.conf without
// the key starts from a power-on again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emu/cartridge.h"

namespace emu {

struct PowerState {
    std::vector<uint32_t> adapter;                         // the adapter's registers
    std::vector<std::pair<uint16_t, uint8_t>> registers;  // last write to each controller register, oldest first
    std::vector<uint32_t> chip;                            // the flash chip's mode
};

// Reads path. False with an error for a file that exists but cannot be
// read; a missing file, or one made under another cart.conf, gives an empty
// state (a power-on) and true.
bool load_power_state(const std::string& path, const std::string& conf_text, PowerState& out,
                      std::string& error);
// The text of power.txt for the state, tied to conf_text.
std::string power_state_text(const std::string& conf_text, const PowerState& state);

// Wraps a cartridge and notes the last ordinary write to each register
// (0x0000-0x7FFF), in the order they were last written.
class RegisterLog final : public Cartridge {
public:
    explicit RegisterLog(std::unique_ptr<Cartridge> cart) : cart_(std::move(cart)) {}

    // Writes the kept registers again (no port access, no modelled time).
    void replay(const std::vector<std::pair<uint16_t, uint8_t>>& registers);
    const std::vector<std::pair<uint16_t, uint8_t>>& registers() const { return log_; }

    uint8_t read(uint16_t address) override { return cart_->read(address); }
    void write(uint16_t address, uint8_t value) override;
    void flash_write(uint16_t address, uint8_t value) override { cart_->flash_write(address, value); }
    uint32_t program_unit_bytes() const override { return cart_->program_unit_bytes(); }
    std::vector<uint32_t> chip_state() const override { return cart_->chip_state(); }
    void restore_chip(const std::vector<uint32_t>& state) override { cart_->restore_chip(state); }

private:
    std::unique_ptr<Cartridge> cart_;
    std::vector<std::pair<uint16_t, uint8_t>> log_;
};

}  // namespace emu
