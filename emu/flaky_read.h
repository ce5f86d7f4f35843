// The flaky_read_bank fault: the first reading of one byte of one ROM bank
// comes back wrong (every bit flipped); every later reading is right. Each
// cartridge kind passes the ROM byte address of every ROM read through it.
#pragma once
#include <cstdint>

#include "emu/config.h"

namespace emu {

class FlakyRead {
public:
    explicit FlakyRead(const Faults& faults)
        : armed_(faults.flaky_read_bank >= 0),
          address_(static_cast<uint32_t>(faults.flaky_read_bank) * 0x4000u + faults.flaky_read_offset)
    {
    }

    // rom_address: the byte's offset in rom.bin; value: what the chip holds.
    uint8_t filter(uint32_t rom_address, uint8_t value)
    {
        if (armed_ && rom_address == address_) {
            armed_ = false;
            return static_cast<uint8_t>(~value);
        }
        return value;
    }

private:
    bool armed_;
    uint32_t address_;
};

}  // namespace emu
