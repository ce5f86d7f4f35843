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

// ---- section: ROM banks and flash identification, erase ----
// ----
void set_sram_bank(uint8_t) {}
void read_eeprom_16k(uint8_t) {}
int8_t verify_eeprom_16k(uint8_t) { return -1; }
void out_data(uint8_t, uint8_t, uint8_t, uint8_t) {}
void out_adr2_data(uint32_t, uint8_t) {}
void win_id_entry() {}
void win_id_exit() {}
void mx_id_entry() {}
void enable_protection() {}
void reset_to_read() {}
uint8_t data_polling() { return 1; }
int8_t wait_status() { return -1; }
int8_t check_eeprom() { return -1; }
void disp_id() {}
void win_id() {}
void mx_id() {}
int8_t erase() { return -1; }
int8_t win_erase() { return -1; }
int8_t mx_erase() { return -1; }
// ---- end ----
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

