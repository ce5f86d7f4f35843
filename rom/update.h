// The update command (-u): the flash cartridge is brought to a ROM image by
// programming only what differs; the method is described in
// rom/update_plan.cpp.
#pragma once
#include <cstdint>

// Measures and opens file_name as the write command does, reads it once and
// shows the title, reads the cartridge, plans and carries the plan out,
// verifies every bank it programmed, and ends with the closing line "update
// cart ok: ..." (0), or with the write command's failure lines, or
// "update cart error: ..." when the file changed during the run (-1). Banks
// past the end of the image are left as they were. Closes fptr on every path.
int8_t update_cart_from_file();
