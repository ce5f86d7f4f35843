// The ROM image commands on an image file: verify and write. Both measure
// file_name and apply the size rule first, print their own lines, return 0
// or -1, and close fptr on every path.
#pragma once
#include <cstdint>

// 16 KB banks of the measured image (filesize), 2 to 128, counted in whole
// 32 KB units as the size rule does.
uint8_t image_bank_count();

// Compares every bank of the image with the cartridge ("verify cart ok").
int8_t verify_cart_from_file();

// Programs the image into the flash cartridge, erasing the chip first where
// its row says so, then reopens the file and verifies every bank again.
int8_t write_cart_from_file();
