// A cartridge without a bank controller: 32 KB of ROM wired straight to
// 0x0000-0x7FFF, and RAM (when fitted) straight to 0xA000-0xBFFF. With no
// controller there is nothing to enable, so the RAM is always reachable;
// writes into ROM space reach nothing.
#include "emu/banked_rom.h"
#include "emu/cart_ram.h"
#include "emu/cartridge.h"

namespace emu {
namespace {

class RomOnly : public Cartridge {
public:
    RomOnly(Memory rom, Memory ram, const Faults& faults) : rom_(rom, faults), ram_(ram, false) {}

    uint8_t read(uint16_t address) override
    {
        if (in_rom(address)) return rom_.read(address);
        if (in_ram(address)) return ram_.peek(address);
        return 0xFF;
    }

    void write(uint16_t address, uint8_t value) override
    {
        if (in_ram(address)) ram_.poke(address, value);
    }

private:
    BankedRom rom_;
    CartRam ram_;
};

}  // namespace

std::unique_ptr<Cartridge> make_rom_only(Memory rom, Memory ram, const Faults& faults)
{
    return std::make_unique<RomOnly>(rom, ram, faults);
}

}  // namespace emu
