// MBC5: a 9-bit ROM bank, low eight bits at 0x2000-0x2FFF and bit 8 at
// 0x3000-0x3FFF, and a 4-bit RAM bank at 0x4000-0x5FFF. Unlike the older
// controllers, bank 0 written here shows bank 0 in the high window.
#include "emu/banked_cart.h"

namespace emu {
namespace {

class Mbc5 : public BankedCart {
public:
    Mbc5(Memory rom, Memory ram, const Faults& faults) : BankedCart(rom, ram, faults) {}

    void write(uint16_t address, uint8_t value) override
    {
        switch (address >> 12) {
        case 0x0:
        case 0x1: ram_.set_enable(value); break;
        case 0x2: bank_ = static_cast<uint16_t>((bank_ & 0x100) | value); rom_.map_high(bank_); break;
        case 0x3: bank_ = static_cast<uint16_t>((bank_ & 0xFF) | ((value & 0x01) << 8)); rom_.map_high(bank_); break;
        case 0x4:
        case 0x5: ram_.select(value & 0x0F); break;
        case 0xA:
        case 0xB: ram_.write(address, value); break;
        default: break;
        }
    }

private:
    uint16_t bank_ = 1;  // 9 bits
};

}  // namespace

std::unique_ptr<Cartridge> make_mbc5(Memory rom, Memory ram, const Faults& faults)
{
    return make_controller<Mbc5>(rom, ram, faults);
}

}  // namespace emu
