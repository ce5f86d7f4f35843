// The Macronix-type chip's sector erase: one 128 KB sector of the 16, erased
// on its own.
#pragma once
#include <cstdint>

#include "rom/cart_bus.h"

constexpr uint32_t MX_SECTOR_BYTES = 0x20000;                           // one erase sector, 128 KB
constexpr uint8_t MX_SECTOR_BANKS = MX_SECTOR_BYTES / ROM_BANK_BYTES;  // 8 ROM banks a sector
constexpr uint8_t MX_SECTORS = 16;                                      // sectors of the 16 Mbit chip

// Both Macronix-type erases: the five-cycle erase prefix (two unlock pairs
// around the erase set-up byte), then `what` at word address `word`, the
// status wait at that address and a reset to read mode. 0 when the chip
// said ready; -1 after "erase error!!!" (and the status wait's own line).
int8_t mx_erase_command(uint32_t word, uint8_t what);

// Erases sector `sector` (0-15): the erase prefix, then the sector erase
// byte at the sector's first address, the status wait there and a reset to
// read mode. 0 when the chip said ready; -1 after "erase error!!!" (and the
// status wait's own line). A protected sector also ends ready, keeping its
// data: the read-back of what is programmed into it afterwards finds that.
int8_t mx_sector_erase(uint8_t sector);
