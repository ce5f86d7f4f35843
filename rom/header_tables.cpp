// The fixed data of the cartridge header analysis.
#include "rom/header_tables.h"

// The bitmap the console's boot code compares at 0x104-0x133 before it runs
// a cartridge. Sum 0x46 modulo 256, which the complement rule relies on.
const uint8_t REFERENCE_LOGO[LOGO_BYTES] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

// Indexed by the ROM size code k: 2^(k+1) banks of 16 KB.
const rom_size_row ROM_SIZES[ROM_SIZE_CODE_MAX + 1] = {
    {"256kBit = 32kB = 2 banks", 2},
    {"512kBit = 64kB = 4 banks", 4},
    {"1MBit = 128kB = 8 banks", 8},
    {"2MBit = 256kB = 16 banks", 16},
    {"4MBit = 512kB = 32 banks", 32},
    {"8MBit = 1MB = 64 banks", 64},
    {"16MBit = 2MB = 128 banks", 128},
};

// Indexed by the RAM size code.
const char* const RAM_SIZE_TEXT[RAM_SIZE_CODE_MAX + 1] = {
    "None",
    "16kBit = 2kB = 1 bank",
    "64kBit = 8kB = 1 bank",
    "256kBit = 32kB = 4 banks",
    "1Mbit = 128kB = 16 banks",
};

struct cart_type_row {
    uint8_t code;      // header byte 0x147
    const char* name;
    cart_controller controller;
};

static const cart_type_row CART_TYPES[] = {
    {0x00, "ROM only", CONTROLLER_OTHER},
    {0x01, "ROM+MBC1", CONTROLLER_MBC1},
    {0x02, "ROM+MBC1+RAM", CONTROLLER_MBC1},
    {0x03, "ROM+MBC1+RAM+BATTERY", CONTROLLER_MBC1},
    {0x05, "ROM+MBC", CONTROLLER_MBC2},
    {0x06, "ROM+MBC2+BATTERY", CONTROLLER_MBC2},
    {0x08, "ROM+RAM", CONTROLLER_OTHER},
    {0x09, "ROM+RAM+BATTERY", CONTROLLER_OTHER},
    {0x0B, "ROM+MMM01", CONTROLLER_OTHER},
    {0x0C, "ROM+MMM01+SRAM", CONTROLLER_OTHER},
    {0x0D, "ROM+MMM01+SRAM+BATTERY", CONTROLLER_OTHER},
    {0x0F, "ROM+MBC3+TIMER+BATTERY", CONTROLLER_OTHER},
    {0x10, "ROM+MBC3+TIMER+RAM+BATTERY", CONTROLLER_OTHER},
    {0x11, "ROM+MBC3", CONTROLLER_OTHER},
    {0x12, "ROM+MBC3+RAM", CONTROLLER_OTHER},
    {0x13, "ROM+MBC3+RAM+BATTERY", CONTROLLER_OTHER},
    {0x19, "ROM+MBC5", CONTROLLER_OTHER},
    {0x1A, "ROM+MBC5+RAM", CONTROLLER_OTHER},
    {0x1B, "ROM+MBC5+RAM+BATTERY", CONTROLLER_OTHER},
    {0x1C, "ROM+MBC5+RUMBLE", CONTROLLER_OTHER},
    {0x1D, "ROM+MBC5+RUMBLE+SRAM", CONTROLLER_OTHER},
    {0x1E, "ROM+MBC5+RUMBLE+SRAM+BATTERY", CONTROLLER_OTHER},
    {0xFC, "Pocket Camera", CONTROLLER_CAMERA},
    {0xFD, "Bandai TAMA5", CONTROLLER_OTHER},
    {0xFE, "Hudson HuC-3", CONTROLLER_OTHER},
    {0xFF, "Hudson HuC-1", CONTROLLER_OTHER},
};

// The row of a type code; null for a code not listed.
static const cart_type_row* cart_type_row_of(uint8_t code)
{
    for (const cart_type_row& row : CART_TYPES)
        if (row.code == code)
            return &row;
    return nullptr;
}

const char* cart_type_name(uint8_t code)
{
    const cart_type_row* row = cart_type_row_of(code);
    return row ? row->name : "Not define";
}

cart_controller cart_controller_of(uint8_t code)
{
    const cart_type_row* row = cart_type_row_of(code);
    return row ? row->controller : CONTROLLER_OTHER;
}
