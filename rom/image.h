// The ROM image commands: backup, verify and write.
#pragma once
#include <cstdint>

void backup();
int8_t backup_rom();
int8_t verify_cart_from_file();
int8_t write_cart_from_file();
