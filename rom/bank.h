// Reading and verifying 16 KB ROM banks through the cartridge's bank
// controller, and the RAM bank register write.
#pragma once
#include <cstdint>

void set_sram_bank(uint8_t value);
// Makes 0x0000-0x3FFF show bank 0 whatever an earlier run left in the bank
// controller: banking mode 0 for an MBC1 (a write the other controllers
// ignore). Leaves the adapter in single mode.
void show_bank_0();
void read_eeprom_16k(uint8_t bank_number);
int8_t verify_eeprom_16k(uint8_t bank_number);
