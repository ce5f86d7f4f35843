// Reading and verifying 16 KB ROM banks through the cartridge's bank
// controller, and the RAM bank register write. Both bank routines select the
// bank (the MBC1 and MBC2 rules only without a known flash chip), move its
// 64 pages with block reads between the cartridge and mix 0x0000-0x3FFF,
// and leave j and idx past the last page moved; the adapter stays in block
// mode.
#pragma once
#include <cstdint>

// Writes value to the RAM bank register 0x4000 (an MBC1's upper bank bits).
void set_sram_bank(uint8_t value);

// Makes 0x0000-0x3FFF show bank 0 whatever an earlier run left in the bank
// controller: banking mode 0 for an MBC1 (a write the other controllers
// ignore). Leaves the adapter in single mode.
void show_bank_0();

// Shows "r" and reads bank bank_number into mix.
void read_eeprom_16k(uint8_t bank_number);

// Reads bank bank_number into mix from offset at (at most MIX_SIZE - 16 KB),
// without a progress mark: a second look at a bank for the line diagnosis.
void read_bank_quietly(uint8_t bank_number, uint32_t at);

// Shows "v" and compares bank bank_number with mix, stopping at the first
// difference: -1 after " error at <image offset>!", 0 when all match.
int8_t verify_eeprom_16k(uint8_t bank_number);
