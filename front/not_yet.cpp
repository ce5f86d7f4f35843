// Routines whose units are still being written. Each does nothing, prints
// nothing and reports failure, so no command claims a success it did not
// have. A unit's section goes when the unit arrives; the file goes with the
// last of them.
#include "flash/command.h"
#include "flash/erase.h"
#include "flash/identify.h"
#include "flash/program.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/image.h"
#include "sram/selftest.h"
#include "sram/transfer.h"

// ----

// ----

// ---- section: flash bank programming and ROM image commands ----
// ----
int8_t write_eeprom_16k(uint8_t) { return -1; }
int8_t win_write_eeprom_16k(uint8_t) { return -1; }
int8_t mx_write_eeprom_16k(uint8_t) { return -1; }
int8_t page_write_128(uint8_t, uint8_t) { return -1; }
void set_page_write() {}
void backup() {}
int8_t backup_rom() { return -1; }
int8_t verify_cart_from_file() { return -1; }
int8_t write_cart_from_file() { return -1; }
// ---- end ----
// ----

