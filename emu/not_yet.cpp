// Cartridge kinds still being written: each factory answers null, so
// cart.conf naming such a kind is refused with a message. A section goes
// when its kinds arrive; the file goes with the last of them.
#include "emu/cartridge.h"
#include "emu/flash_chip.h"
#include "emu/rig.h"

namespace emu {

// ----

// ----

// ----

}  // namespace emu
