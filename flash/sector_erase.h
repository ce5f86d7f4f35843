// Erasing one erase block of a chip on its own (the Macronix-type chip's
// 128 KB sectors); the geometry and the command byte are the chip row's.
#pragma once
#include <cstdint>

#include "flash/chips.h"

// Both Macronix-type erases: the five-cycle erase prefix (two unlock pairs
// around the erase set-up byte), then `what` at word address `word`, the
// status wait at that address and a reset to read mode. 0 when the chip
// said ready; -1 after "erase error!!!" (and the status wait's own line).
int8_t mx_erase_command(uint32_t word, uint8_t what);

// Erases Macronix-type sector `sector` (0-15): the erase prefix, then the
// sector erase byte at the sector's first address, the status wait there and
// a reset to read mode. 0 when the chip said ready; -1 after "erase
// error!!!" (and the status wait's own line). A protected sector also ends
// ready, keeping its data: the read-back of what is programmed into it
// afterwards finds that.
int8_t mx_sector_erase(uint8_t sector);

// Erases erase block `block` of chip with its family's routine, as
// mx_sector_erase does; -1 at once, with no port access, for a chip whose
// row has no erase blocks.
int8_t erase_block(const flash_chip& chip, uint32_t block);
