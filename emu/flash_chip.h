// The two flash chips, as their datasheets describe them. Addresses are
// flash byte addresses; the flash cartridge maps cartridge cycles onto them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"

namespace emu {

class FlashChip {
public:
    virtual ~FlashChip() = default;
    virtual uint8_t read(uint32_t address) = 0;             // read cycle
    virtual void write(uint32_t address, uint8_t value) = 0;  // write strobe
    // What the chip keeps while its power stays on: its mode and any command
    // sequence begun. An operation still running when a run ends has
    // finished by the next one, as time passes between them.
    virtual std::vector<uint32_t> kept_state() const = 0;
    virtual void restore(const std::vector<uint32_t>& state) = 0;
};

// Winbond-type 4 Mbit: 256-byte sectors under software data protection,
// toggle bit 6 while busy.
std::unique_ptr<FlashChip> make_winbond_chip(Memory rom, Clock& clock, const CartConfig& config);
// Macronix-type 16 Mbit: 128-byte pages, status byte until reset.
std::unique_ptr<FlashChip> make_macronix_chip(Memory rom, Clock& clock, const CartConfig& config);

}  // namespace emu
