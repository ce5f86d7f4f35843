// Flash chip identification and the display of its codes.
#pragma once
#include <cstdint>

int8_t check_eeprom();
void disp_id();
void win_id();
void mx_id();
