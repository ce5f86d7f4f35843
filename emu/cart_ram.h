// Battery-backed cartridge RAM seen through a bank controller: 8 KB banks at
// 0xA000-0xBFFF, the enable rule, and the ram_bank_ignored fault.
#pragma once
#include <cstddef>
#include <cstdint>

#include "emu/cartridge.h"

namespace emu {

// The bank controllers decode only the low four bits of a write to
// 0x0000-0x1FFF: 0x0A there enables RAM, any other value disables it.
constexpr bool enables_ram(uint8_t value) { return (value & 0x0F) == 0x0A; }

class CartRam {
public:
    static constexpr uint32_t BANK_BYTES = 0x2000;  // 8 KB per RAM bank

    CartRam(Memory ram, bool bank_ignored) : ram_(ram), bank_ignored_(bank_ignored)
    {
        if (ram.size >= BANK_BYTES) {
            banks_ = static_cast<uint32_t>(ram.size / BANK_BYTES);
            mask_ = BANK_BYTES - 1;
        } else if (ram.size > 0) {
            // A RAM smaller than a bank repeats through the window, as its
            // missing address lines are not decoded.
            banks_ = 1;
            size_t bytes = 1;
            while (bytes * 2 <= ram.size) bytes *= 2;
            mask_ = static_cast<uint32_t>(bytes - 1);
        }
        base_ = banks_ ? ram_.data : nullptr;
    }

    // A write to 0x0000-0x1FFF.
    void set_enable(uint8_t value) { enabled_ = enables_ram(value); }
    bool enabled() const { return enabled_; }

    // True when the ram_bank_ignored fault holds every selection at bank 0.
    bool bank_ignored() const { return bank_ignored_; }

    // Selects the bank 0xA000-0xBFFF shows; numbers wrap by the RAM size.
    void select(uint32_t bank)
    {
        if (banks_ == 0) return;
        if (bank_ignored_) bank = 0;
        base_ = ram_.data + static_cast<size_t>(bank % banks_) * BANK_BYTES;
    }

    // Reads and writes at 0xA000-0xBFFF under the enable rule: a disabled
    // RAM answers 0xFF and drops writes; so does a cartridge without RAM.
    uint8_t read(uint16_t address) const { return enabled_ ? peek(address) : 0xFF; }
    void write(uint16_t address, uint8_t value)
    {
        if (enabled_) poke(address, value);
    }

    // The same without the enable rule, for cartridges whose RAM needs none
    // (no controller; the camera's reads).
    uint8_t peek(uint16_t address) const { return base_ ? base_[address & mask_] : 0xFF; }
    void poke(uint16_t address, uint8_t value)
    {
        if (base_) base_[address & mask_] = value;
    }

private:
    Memory ram_;
    bool bank_ignored_;
    uint32_t banks_ = 0;
    uint32_t mask_ = 0;
    uint8_t* base_ = nullptr;
    bool enabled_ = false;
};

// Address ranges of the cartridge bus that every controller decodes alike.
constexpr bool in_rom(uint16_t address) { return address < 0x8000; }
constexpr bool in_ram(uint16_t address) { return address >= 0xA000 && address < 0xC000; }

}  // namespace emu
