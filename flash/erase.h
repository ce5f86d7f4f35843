// Chip erase for both flash families.
#pragma once
#include <cstdint>

// Erases the chip of eeprom_type and prints the family's result line once
// the chip reports the erase finished (the write command's erase: its
// read-back of every unit finds what did not erase).
int8_t erase();
int8_t win_erase();
int8_t mx_erase();

// The -e command: the same erase, then the whole chip is read back and the
// success line printed only when every byte reads 0xFF; otherwise the
// family's erase failure line.
int8_t erase_checked();
