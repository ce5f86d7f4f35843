// Chip erase for both flash families.
#pragma once
#include <cstdint>

int8_t erase();
int8_t win_erase();
int8_t mx_erase();
