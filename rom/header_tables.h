// The fixed data of the cartridge header analysis: the reference logo and
// the names of the type, ROM size and RAM size codes.
#pragma once
#include <cstdint>

#include "rom/header_offsets.h"

extern const uint8_t REFERENCE_LOGO[LOGO_BYTES];

constexpr uint8_t ROM_SIZE_CODE_MAX = 6;   // 16 Mbit, 128 banks
constexpr uint8_t RAM_SIZE_CODE_MAX = 4;   // 1 Mbit, 16 banks
extern const char* const ROM_SIZE_TEXT[ROM_SIZE_CODE_MAX + 1];
extern const char* const RAM_SIZE_TEXT[RAM_SIZE_CODE_MAX + 1];

// The name of a cartridge type code; "Not define" for a code not listed.
const char* cart_type_name(uint8_t code);
