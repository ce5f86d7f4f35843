// Save-RAM pattern test of a flash cartridge.
#pragma once
#include <cstdint>

void gen_pat(uint32_t seed);
int8_t test_sram_v();
int8_t test_sram_wv();
int8_t test_all();
