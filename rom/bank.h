// Reading and verifying 16 KB ROM banks through the cartridge's bank
// controller, and the RAM bank register write.
#pragma once
#include <cstdint>

void set_sram_bank(uint8_t value);
void read_eeprom_16k(uint8_t bank_number);
int8_t verify_eeprom_16k(uint8_t bank_number);
