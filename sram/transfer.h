// Save-RAM transfers between the cartridge and files.
#pragma once
#include <cstdint>

void enable_sram_bank();
int8_t open_read_sram();
int8_t write_sram_xxk(uint32_t len);
int8_t read_all_sram_to_file();
int8_t read_8k_sram_to_file();
int8_t read_camera_sram_to_file();
int8_t write_all_sram_from_file();
int8_t write_8k_sram_from_file();
int8_t write_camera_sram_from_file();
