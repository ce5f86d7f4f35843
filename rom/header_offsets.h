// Where the fields of the cartridge header lie. The header occupies
// cartridge addresses 0x100-0x14F; the header analysis copies it to mix
// offsets 0x00-0x4F, so copy offset n is header byte HEADER_START + n, and
// in a ROM image block read from offset 0 a field lies at HEADER_START + its
// offset.
#pragma once
#include <cstdint>

constexpr uint32_t HEADER_START = 0x100;  // cartridge address of the first header byte
constexpr uint32_t HEADER_BYTES = 80;     // 0x100-0x14F

// Offsets in the header copy.
constexpr uint32_t HDR_LOGO = 0x04;        // 48 bytes of logo bitmap
constexpr uint32_t HDR_TITLE = 0x34;       // 16 bytes of title
constexpr uint32_t HDR_TYPE = 0x47;        // cartridge type code
constexpr uint32_t HDR_ROM_SIZE = 0x48;    // ROM size code
constexpr uint32_t HDR_RAM_SIZE = 0x49;    // RAM size code
constexpr uint32_t HDR_COMPLEMENT = 0x4D;  // header complement over 0x04-0x4C
constexpr uint32_t HDR_GCRC_HIGH = 0x4E;   // global checksum, high byte
constexpr uint32_t HDR_GCRC_LOW = 0x4F;    // global checksum, low byte

constexpr uint32_t LOGO_BYTES = 48;   // header bytes 0x104-0x133
constexpr uint32_t TITLE_BYTES = 16;  // header bytes 0x134-0x143
