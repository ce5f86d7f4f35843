// The fixed data of the cartridge header analysis: the reference logo, the
// cartridge types with their names and bank controllers, and the ROM and RAM
// size codes with their texts and ROM bank counts.
#pragma once
#include <cstdint>

#include "rom/header_offsets.h"

extern const uint8_t REFERENCE_LOGO[LOGO_BYTES];

constexpr uint8_t ROM_SIZE_CODE_MAX = 6;   // 16 Mbit, 128 banks
constexpr uint8_t RAM_SIZE_CODE_MAX = 4;   // 1 Mbit, 16 banks

struct rom_size_row {
    const char* text;  // as the header check prints it
    uint8_t banks;     // 16 KB banks: 2^(code+1)
};
extern const rom_size_row ROM_SIZES[ROM_SIZE_CODE_MAX + 1];
extern const char* const RAM_SIZE_TEXT[RAM_SIZE_CODE_MAX + 1];

// The bank controller a cartridge type has, where the program's bank and RAM
// routines treat it apart.
enum cart_controller : uint8_t {
    CONTROLLER_OTHER,   // none, or one whose bank register at 0x2000 takes the whole number
    CONTROLLER_MBC1,    // 5-bit bank register; the upper bits at 0x4000; banking modes
    CONTROLLER_MBC2,    // bank register at 0x2100 (address bit 8 set)
    CONTROLLER_CAMERA,  // the Pocket Camera: 128 KB of RAM in 16 banks
};

// The name of a cartridge type code; "Not define" for a code not listed.
const char* cart_type_name(uint8_t code);
// The controller of a cartridge type code; CONTROLLER_OTHER for a code not listed.
cart_controller cart_controller_of(uint8_t code);
