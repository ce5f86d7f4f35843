// The Pocket Camera's controller: a 6-bit ROM bank at 0x2000-0x3FFF (bank 0
// may be mapped in the high window) and at 0x4000-0x5FFF a RAM bank 0x00-0x0F
// of its 128 KB RAM, or, with bit 4 set, the camera's own registers in place
// of the RAM. Its RAM can be read without the enable; only writes need 0x0A
// at 0x0000-0x1FFF. The sensor is not modelled: its registers read 0x00 and
// take no writes.
#include "emu/banked_cart.h"

namespace emu {
namespace {

class Camera : public BankedCart {
public:
    static constexpr uint8_t REGISTERS = 0x10;  // bit 4 at 0x4000: camera registers mapped

    Camera(Memory rom, Memory ram, const Faults& faults) : BankedCart(rom, ram, faults) {}

    uint8_t read(uint16_t address) override
    {
        if (in_rom(address)) return rom_.read(address);
        if (!in_ram(address)) return 0xFF;
        return registers_ ? 0x00 : ram_.peek(address);
    }

    void write(uint16_t address, uint8_t value) override
    {
        switch (address >> 13) {
        case 0: ram_.set_enable(value); break;
        case 1: rom_.map_high(value & 0x3F); break;
        case 2:
            // With the ignored-bank fault the register does nothing at all.
            if (ram_.bank_ignored()) break;
            registers_ = (value & REGISTERS) != 0;
            if (!registers_) ram_.select(value & 0x0F);
            break;
        case 5:
            if (!registers_) ram_.write(address, value);
            break;
        default: break;
        }
    }

private:
    bool registers_ = false;
};

}  // namespace

std::unique_ptr<Cartridge> make_camera(Memory rom, Memory ram, const Faults& faults)
{
    return make_controller<Camera>(rom, ram, faults);
}

}  // namespace emu
