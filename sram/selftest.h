// Save-RAM pattern test of a flash cartridge over bank_size banks. Each bank
// holds the pattern of its own bank number; results are 0, or -1 after the
// failure's own line.
#pragma once
#include <cstdint>

// Enables the RAM and compares every bank with its pattern.
int8_t test_sram_v();
// Enables the RAM, writes every bank's pattern, then runs test_sram_v.
int8_t test_sram_wv();
// Writes the ROM image file_name (write_cart_from_file), then test_sram_wv.
int8_t test_all();
