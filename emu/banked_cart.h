// What the bank controllers with a switchable ROM bank and bank-switched
// RAM have in common (MBC1, MBC3, MBC5, the Pocket Camera): their ROM, their
// RAM with its enable, and the plain read of both windows. Each controller
// adds its registers and the mapping it derives from them.
#pragma once
#include <memory>

#include "emu/banked_rom.h"
#include "emu/cart_ram.h"
#include "emu/cartridge.h"

namespace emu {

class BankedCart : public Cartridge {
public:
    uint8_t read(uint16_t address) override
    {
        if (in_rom(address)) return rom_.read(address);
        if (in_ram(address)) return ram_.read(address);
        return 0xFF;
    }

protected:
    BankedCart(Memory rom, Memory ram, const Faults& faults)
        : rom_(rom, faults), ram_(ram, faults.ram_bank_ignored)
    {
    }

    BankedRom rom_;
    CartRam ram_;
};

// A controller of class C over rom and ram: the factory each kind's
// make_ function returns.
template <class C>
std::unique_ptr<Cartridge> make_controller(Memory rom, Memory ram, const Faults& faults)
{
    return std::make_unique<C>(rom, ram, faults);
}

}  // namespace emu
