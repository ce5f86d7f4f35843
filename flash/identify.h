// Flash chip identification, the display of its codes, and the lock codes
// of its blocks.
#pragma once
#include <cstdint>

#include "flash/chips.h"

// Tries the Winbond-type identification, then the Macronix-type one, and
// leaves the chip in read mode. 0 with eeprom_type set to the chip's kind
// when its codes answered; -1 (eeprom_type unchanged) when neither did.
int8_t check_eeprom();

// Shows the identified chip's manufacturer, device and protection codes,
// and one line on standard error naming the chip and what the codes shown
// say about its locks.
void disp_id();

// Lock blocks of chip (its row's lock_block_bytes each).
uint32_t lock_blocks(const flash_chip& chip);

// Reads the lock code of every block chip can lock, in identification mode
// (entered and left again), into locked[0 .. lock_blocks - 1]; blocks the
// chip cannot lock are false.
void read_locks(const flash_chip& chip, bool* locked);

// Whether the lock block holding bank bank_number is locked, asked of the
// chip in identification mode; false without a port access for a block the
// chip cannot lock.
bool bank_locked(const flash_chip& chip, uint32_t bank_number);

// The standard error line for a bank in a locked block.
void say_locked(const flash_chip& chip, uint32_t bank_number);
