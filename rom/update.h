// The update command (-u): the flash cartridge is read and compared with a
// ROM image file, and only what differs is programmed.
#pragma once
#include <cstdint>

// Measures and opens file_name as the write command does, shows the title,
// compares every bank of the image with the cartridge and programs only
// what differs, verifies every bank it programmed, and ends with the
// closing line "update cart ok: ..." (0), or with the write command's
// failure lines (-1). Banks past the end of the image are left as they are.
// Closes fptr on every path.
int8_t update_cart_from_file();
