// MBC3: a 7-bit ROM bank at 0x2000-0x3FFF (0 acts as 1), and at 0x4000-0x5FFF
// either a RAM bank (0x00-0x03) or one of the five clock registers
// (0x08-0x0C: seconds, minutes, hours, day low, day high) mapped at
// 0xA000-0xBFFF. The clock does not run here: its registers keep what was
// last written (within their widths), start at zero, and the latch write at
// 0x6000-0x7FFF changes nothing. The RAM enable also gates the clock.
#include "emu/banked_cart.h"

namespace emu {
namespace {

class Mbc3 : public BankedCart {
public:
    static constexpr uint8_t CLOCK_FIRST = 0x08;  // seconds register select value
    static constexpr uint8_t CLOCK_COUNT = 5;     // 0x08-0x0C
    // Bits each clock register holds: seconds and minutes 0-59, hours 0-23,
    // day counter low byte, day high (bit 0 day bit 8, bit 6 halt, bit 7 carry).
    static constexpr uint8_t CLOCK_MASK[CLOCK_COUNT] = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};

    Mbc3(Memory rom, Memory ram, const Faults& faults) : BankedCart(rom, ram, faults) {}

    uint8_t read(uint16_t address) override
    {
        if (in_rom(address)) return rom_.read(address);
        if (!in_ram(address)) return 0xFF;
        if (select_ < CLOCK_FIRST) return ram_.read(address);
        if (!ram_.enabled() || select_ >= CLOCK_FIRST + CLOCK_COUNT) return 0xFF;
        return clock_[select_ - CLOCK_FIRST];
    }

    void write(uint16_t address, uint8_t value) override
    {
        switch (address >> 13) {
        case 0: ram_.set_enable(value); break;
        case 1: {
            uint8_t bank = value & 0x7F;
            rom_.map_high(bank == 0 ? 1 : bank);
            break;
        }
        case 2: select(value & 0x0F); break;
        case 5:
            if (select_ < CLOCK_FIRST) {
                ram_.write(address, value);
            } else if (ram_.enabled() && select_ < CLOCK_FIRST + CLOCK_COUNT) {
                uint8_t reg = select_ - CLOCK_FIRST;
                clock_[reg] = value & CLOCK_MASK[reg];
            }
            break;
        default: break;
        }
    }

private:
    void select(uint8_t value)
    {
        // With the ignored-bank fault the register does nothing at all:
        // 0xA000-0xBFFF keeps showing RAM bank 0.
        if (ram_.bank_ignored()) return;
        select_ = value;
        if (value < CLOCK_FIRST) ram_.select(value & 0x03);
    }

    uint8_t select_ = 0;  // last value at 0x4000-0x5FFF, 4 bits
    uint8_t clock_[CLOCK_COUNT] = {};
};

}  // namespace

std::unique_ptr<Cartridge> make_mbc3(Memory rom, Memory ram, const Faults& faults)
{
    return make_controller<Mbc3>(rom, ram, faults);
}

}  // namespace emu
