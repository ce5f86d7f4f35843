// Cartridge kinds still being written: each factory answers null, so
// cart.conf naming such a kind is refused with a message. A section goes
// when its kinds arrive; the file goes with the last of them.
#include "emu/cartridge.h"
#include "emu/flash_chip.h"
#include "emu/rig.h"

namespace emu {

// ----

// ---- section: flash cartridges and chips ----
// ----
std::unique_ptr<Cartridge> make_flash_cart(CartKind, Memory, Memory, Clock&, const CartConfig&) { return nullptr; }
std::unique_ptr<FlashChip> make_winbond_chip(Memory, Clock&, const CartConfig&) { return nullptr; }
std::unique_ptr<FlashChip> make_macronix_chip(Memory, Clock&, const CartConfig&) { return nullptr; }
// ---- end ----
// ----

// ----

}  // namespace emu
