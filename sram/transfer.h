// Save-RAM transfers between the cartridge and files.
#pragma once
#include <cstdint>

void enable_sram_bank();

// Prints line_256k when bank_size is 4 banks, line_1m when it is 16, and
// nothing for any other count: the closing line of a whole-RAM command.
void print_for_ram_size(const char* line_256k, const char* line_1m);
int8_t open_read_sram();
int8_t write_sram_xxk(uint32_t len);
int8_t read_all_sram_to_file();
int8_t read_8k_sram_to_file();
int8_t read_camera_sram_to_file();
int8_t write_all_sram_from_file();
int8_t write_8k_sram_from_file();
int8_t write_camera_sram_from_file();

// One 256-byte page of the selected RAM bank (0-31, at 0xA000 + 0x100 x page)
// between the cartridge and mix at idx, as one block transfer; the adapter is
// back in single mode afterwards and idx has grown by 0x100.
void read_sram_page(uint8_t page);
void write_sram_page(uint8_t page);

// Selects RAM bank bank_number (low 8 bits) and moves its 32 pages in
// increasing order, from or to mix at idx.
void read_sram_bank_to_mix(uint32_t bank_number);
void write_sram_bank_from_mix(uint32_t bank_number);
