// Save-RAM transfers between the cartridge and files. The commands print
// their own lines and return 0, or -1 after a failure's line; each opens
// file_name itself and closes fptr on every path, and each starts with the
// RAM enable sequence (which restarts the adapter).
#pragma once
#include <cstdint>

// Restarts the adapter, enables the cartridge RAM (its first two window
// bytes kept as they were) and sets an MBC1 to RAM banking mode.
void enable_sram_bank();

// Prints line_256k when bank_size is 4 banks, line_1m when it is 16, and
// nothing for any other count: the closing line of a whole-RAM command.
void print_for_ram_size(const char* line_256k, const char* line_1m);

// Selects RAM bank bank_number (low 8 bits) and writes its 32 pages from mix
// at idx in block transfers; idx grows by 8 KB, the adapter ends in single mode.
void write_sram_bank_from_mix(uint32_t bank_number);

// On a cartridge without flash every command first reads the header and
// refuses an empty slot (every byte 0xFF) with one line on standard error.
// A save that read 0xFF in every byte does not replace a file holding other
// data (one line, the old file kept). -bsa and -lsa on a cartridge whose
// header declares 128 KB of RAM add one line on standard error saying that
// 32 KB were moved and the camera commands move all of it.

// Save: all bank_size banks, one bank (sram_bank_num, refused above the
// cartridge's banks before anything is sent), the Pocket Camera's 16 banks.
int8_t read_all_sram_to_file();
int8_t read_8k_sram_to_file();
int8_t read_camera_sram_to_file();

// Restore: a file of at most bank_size whole banks, exactly one 8 KB bank,
// the Pocket Camera's RAM (a whole camera save whose protected blocks
// verify, unless VEKFORCE=camera-save). bank_size becomes the file's whole
// banks. Every bank written is read back and compared with the file before
// the ok line; a difference gives "write sram verify error at bank N".
int8_t write_all_sram_from_file();
int8_t write_8k_sram_from_file();
int8_t write_camera_sram_from_file();
