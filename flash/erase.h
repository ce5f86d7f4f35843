// Chip erase for both flash families.
#pragma once
#include <cstdint>

// Erases the whole chip of the identified family and waits for the end:
// "erase ok" and 0, or an error line and -1. The chip is back in read mode.
int8_t erase();
