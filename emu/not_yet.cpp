// Cartridge kinds still being written: each factory answers null, so
// cart.conf naming such a kind is refused with a message. A section goes
// when its kinds arrive; the file goes with the last of them.
#include "emu/cartridge.h"
#include "emu/flash_chip.h"
#include "emu/rig.h"

namespace emu {

// ---- section: ROM cartridges and bank controllers ----
// ----
std::unique_ptr<Cartridge> make_rom_only(Memory, Memory) { return nullptr; }
std::unique_ptr<Cartridge> make_mbc1(Memory, Memory, const Faults&) { return nullptr; }
std::unique_ptr<Cartridge> make_mbc2(Memory, Memory, const Faults&) { return nullptr; }
std::unique_ptr<Cartridge> make_mbc3(Memory, Memory, const Faults&) { return nullptr; }
std::unique_ptr<Cartridge> make_mbc5(Memory, Memory, const Faults&) { return nullptr; }
std::unique_ptr<Cartridge> make_camera(Memory, Memory, const Faults&) { return nullptr; }
// ---- end ----
// ----

// ----

// ---- section: emulated adapter and rig ----
// ----
std::unique_ptr<Rig> Rig::open(const std::string& dir, std::string& error)
{
    error = "cannot open the emulated cartridge " + dir + ": the emulated adapter is not built yet";
    return nullptr;
}
// ---- end ----
// ----

}  // namespace emu
