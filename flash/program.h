// Programming one 16 KB bank into either flash family.
#pragma once
#include <cstdint>

int8_t write_eeprom_16k(uint8_t bank_number);
int8_t win_write_eeprom_16k(uint8_t bank_number);
int8_t mx_write_eeprom_16k(uint8_t bank_number);
int8_t page_write_128(uint8_t bank_number, uint8_t low);
void set_page_write();
