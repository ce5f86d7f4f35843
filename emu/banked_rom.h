// ROM as a bank controller maps it: one 16 KB bank at 0x0000-0x3FFF and one
// at 0x4000-0x7FFF. Bank numbers wrap by the banks rom.bin really holds, as a
// ROM chip ignores the address lines it lacks. Every read passes through the
// flaky-read fault with the byte's offset in rom.bin.
#pragma once
#include <cstdint>

#include "emu/cartridge.h"
#include "emu/config.h"
#include "emu/flaky_read.h"

namespace emu {

class BankedRom {
public:
    static constexpr uint32_t BANK_BYTES = 0x4000;  // 16 KB per ROM bank

    BankedRom(Memory rom, const Faults& faults)
        : rom_(rom), banks_(static_cast<uint32_t>(rom.size / BANK_BYTES)), flaky_(faults)
    {
        map_high(1);
    }

    // Number of whole 16 KB banks in rom.bin.
    uint32_t banks() const { return banks_; }

    // Which bank 0x0000-0x3FFF and 0x4000-0x7FFF show; called when a bank
    // register changes, so that reads only add an offset.
    void map_low(uint32_t bank) { low_ = offset_of(bank); }
    void map_high(uint32_t bank) { high_ = offset_of(bank); }

    // A read cycle at 0x0000-0x7FFF. rom.bin without a whole bank reads 0xFF,
    // like an empty socket.
    uint8_t read(uint16_t address)
    {
        if (banks_ == 0) return 0xFF;
        uint32_t offset = (address < BANK_BYTES ? low_ : high_) + (address & (BANK_BYTES - 1));
        return flaky_.filter(offset, rom_.data[offset]);
    }

private:
    uint32_t offset_of(uint32_t bank) const { return banks_ == 0 ? 0 : (bank % banks_) * BANK_BYTES; }

    Memory rom_;
    uint32_t banks_;
    uint32_t low_ = 0;
    uint32_t high_ = 0;
    FlakyRead flaky_;
};

}  // namespace emu
