// MBC1: a 5-bit bank register at 0x2000-0x3FFF, a 2-bit register at
// 0x4000-0x5FFF and a banking-mode bit at 0x6000-0x7FFF. The 2-bit register
// drives ROM address lines 19-20 in both modes, and in mode 1 also the low
// window and the RAM bank: so on carts above 512 KB banks 0x20, 0x40 and 0x60
// appear only at 0x0000-0x3FFF in mode 1, while the high window turns them
// into 0x21, 0x41 and 0x61 (the zero test looks at the 5-bit register alone).
#include "emu/banked_cart.h"

namespace emu {
namespace {

class Mbc1 : public BankedCart {
public:
    Mbc1(Memory rom, Memory ram, const Faults& faults) : BankedCart(rom, ram, faults) { remap(); }

    void write(uint16_t address, uint8_t value) override
    {
        switch (address >> 13) {
        case 0: ram_.set_enable(value); return;
        case 1: bank_low_ = value & 0x1F; break;
        case 2: bank_high_ = value & 0x03; break;
        case 3: mode_ = value & 0x01; break;
        case 5: ram_.write(address, value); return;
        default: return;
        }
        remap();
    }

private:
    // The registers hold what was written; this derives the mapping.
    void remap()
    {
        uint32_t upper = static_cast<uint32_t>(bank_high_) << 5;
        rom_.map_low(mode_ ? upper : 0);
        rom_.map_high(upper | (bank_low_ == 0 ? 1 : bank_low_));
        ram_.select(mode_ ? bank_high_ : 0);
    }

    uint8_t bank_low_ = 0x01;   // 0x2000-0x3FFF, 5 bits
    uint8_t bank_high_ = 0x00;  // 0x4000-0x5FFF, 2 bits
    uint8_t mode_ = 0;          // 0x6000-0x7FFF, bit 0
};

}  // namespace

std::unique_ptr<Cartridge> make_mbc1(Memory rom, Memory ram, const Faults& faults)
{
    return make_controller<Mbc1>(rom, ram, faults);
}

}  // namespace emu
