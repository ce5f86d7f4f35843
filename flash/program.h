// Programming one 16 KB bank from mix 0x0000-0x3FFF into either flash
// family. Each program unit is read back right after it is written and
// written again when it reads back wrong, up to its chip's tries; the whole
// bank is then verified. Results: 0, or -1 after the failure's own line.
// idx and j are the cursors the unit routines share with the bank routine.
#pragma once
#include <cstdint>

#include "flash/chips.h"

// Programs the bank's program units from mix (unit u from mix[u x unit
// bytes]): every unit when units is null, otherwise those whose entry in
// units[0 .. units a bank - 1] is nonzero. Shows "w", resets a chip that
// answers status reads afterwards, and verifies the whole bank ("v"): the
// one bank routine of the write and update commands.
int8_t write_bank_units(const flash_chip& chip, uint8_t bank_number, const uint8_t* units);
// Set by write_bank_units when a unit failed because it kept reading back
// wrong (not on a status failure): the failure a locked block gives.
extern bool unit_tries_ran_out;
// Program unit `unit` of the bank (0 .. units a bank - 1) from its place in
// mix, written again until it reads back right or its tries run out; sets
// idx and j to it.
int8_t write_unit(const flash_chip& chip, uint8_t bank_number, uint32_t unit);

// The bank routine of the identified family; -1 without a known chip.
int8_t write_eeprom_16k(uint8_t bank_number);
// Winbond-type: 64 sectors of 256 bytes, each under software data protection.
int8_t win_write_eeprom_16k(uint8_t bank_number);
// One Winbond-type sector, page j of the bank, from mix[idx], written again
// until it reads back right or its tries run out ("retry write error!!!");
// advances idx by 256 when it is written.
int8_t win_write_sector(uint8_t bank_number);
// Macronix-type: 128 pages of 128 bytes; the chip is reset to read mode after.
int8_t mx_write_eeprom_16k(uint8_t bank_number);
// One 128-byte page of page j at low byte low (0x00 or 0x80), from mix[idx];
// advances idx by 128 when it is written.
int8_t page_write_128(uint8_t bank_number, uint8_t low);
// The Macronix-type page program prefix: three cycles ending 0x5555<-0xA0.
void set_page_write();
