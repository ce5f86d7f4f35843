// Chip erase for both flash families.
#pragma once
#include <cstdint>

// Erases the whole chip of eeprom_type and prints the family's result line
// once the chip reports the erase finished: "erase ok" and 0, or an error
// line and -1 (the write command's erase: its read-back of every unit finds
// what did not erase). The chip is back in read mode.
int8_t erase();

// The -e command: the same erase, then the whole chip is read back and the
// success line printed only when every byte reads 0xFF; otherwise the
// family's erase failure line and -1.
int8_t erase_checked();
