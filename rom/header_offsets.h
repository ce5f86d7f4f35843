// Where the fields of the cartridge header lie, as absolute cartridge (and
// ROM image) addresses: the header occupies 0x100-0x14F, and in a ROM image
// read from offset 0 a field lies at its address. The header analysis copies
// the header to the start of mix, so a field of that copy lies at
// header_copy_at(its address).
#pragma once
#include <cstdint>

constexpr uint32_t HEADER_START = 0x100;  // address of the first header byte
constexpr uint32_t HEADER_BYTES = 80;     // 0x100-0x14F

constexpr uint32_t HDR_LOGO = 0x104;        // 48 bytes of logo bitmap, 0x104-0x133
constexpr uint32_t HDR_TITLE = 0x134;       // 16 bytes of title, 0x134-0x143
constexpr uint32_t HDR_TYPE = 0x147;        // cartridge type code
constexpr uint32_t HDR_ROM_SIZE = 0x148;    // ROM size code: 32 KB << code
constexpr uint32_t HDR_RAM_SIZE = 0x149;    // RAM size code
constexpr uint32_t HDR_COMPLEMENT = 0x14D;  // header complement over 0x134-0x14C
constexpr uint32_t HDR_GCRC_HIGH = 0x14E;   // global checksum, high byte
constexpr uint32_t HDR_GCRC_LOW = 0x14F;    // global checksum, low byte

constexpr uint32_t LOGO_BYTES = 48;
constexpr uint32_t TITLE_BYTES = 16;

// The ROM size codes with a size of 32 KB << code: 0-8, 32 KB to 8 MB.
constexpr uint8_t ROM_SIZE_CODE_LARGEST = 8;
constexpr uint32_t ROM_SIZE_SMALLEST = 0x8000;

// Offset in the header copy of the field at a header address.
constexpr uint32_t header_copy_at(uint32_t address)
{
    return address - HEADER_START;
}
