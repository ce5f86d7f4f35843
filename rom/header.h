// Cartridge header analysis: from a ROM image file or from the cartridge.
#pragma once
#include <cstdint>

int8_t check_header(uint8_t from_cart);
int8_t check_card();
int8_t open_read();
int8_t chk_gcrc();
void chk_dsp_name(uint8_t allow_exp);
void disp_buffer(uint32_t len);
