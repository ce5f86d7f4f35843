// The cartridge bus as the program sees it through the adapter: the bank
// controller registers, the ROM and RAM windows, and the page and bank sizes
// every bank and page routine of rom/, flash/ and sram/ moves data in.
#pragma once
#include <cstdint>

// Bank controller registers. All lie below 0x8000 (writes there reach the
// controller, not the ROM).
constexpr uint32_t RAM_ENABLE_REG = 0x0000;    // RAM enable, 0x0000-0x1FFF on MBC1/3/5
constexpr uint32_t ROM_BANK_REG = 0x2000;      // ROM bank number; a flash cartridge takes it whole, an MBC1 its low five bits
constexpr uint32_t MBC2_BANK_REG = 0x2100;     // MBC2 ROM bank: the MBC2 needs address bit 8 set
constexpr uint32_t RAM_BANK_REG = 0x4000;      // RAM bank number; the MBC1's upper ROM bank bits
constexpr uint32_t BANKING_MODE_REG = 0x6000;  // MBC1 banking mode

// ROM: bank 0 is seen in the fixed area 0x0000-0x3FFF, every other bank
// through the window 0x4000-0x7FFF once its number is in ROM_BANK_REG.
constexpr uint32_t ROM_BANK_BYTES = 0x4000;  // one ROM bank, 16 KB
constexpr uint8_t UPPER_WINDOW = 0x40;       // address-high byte of the window's first page
constexpr uint8_t IN_BANK_HIGH_MASK = 0x3F;  // address bits 8-13: the page inside a bank

// What a read gives when nothing drives the data lines (no cartridge, no
// contact, no RAM answering).
constexpr uint8_t FLOATING_BYTE = 0xFF;

// Pages: the unit of every block transfer, 256 bytes at one address-high byte.
constexpr uint32_t PAGE_BYTES = 0x100;
constexpr uint32_t PAGES_PER_BANK = ROM_BANK_BYTES / PAGE_BYTES;  // 64

// RAM: the selected RAM bank is seen at 0xA000-0xBFFF.
constexpr uint32_t RAM_WINDOW = 0xA000;      // first byte of the RAM window
constexpr uint8_t RAM_PAGE_HIGH = 0xA0;      // address-high byte of RAM page 0
constexpr uint32_t RAM_BANK_BYTES = 0x2000;  // one RAM bank, 8 KB
constexpr uint32_t RAM_PAGES = RAM_BANK_BYTES / PAGE_BYTES;  // 32
constexpr uint32_t RAM_BANKS_256K = 4;       // banks of 256 Kbit of RAM
constexpr uint32_t RAM_BANKS_1M = 16;        // banks of 1 Mbit of RAM

// Address-high byte of page `page` (0-63) of a bank whose value in the bank
// register is `bank_value`: 0 is read through the fixed area, any other
// value through the window.
inline uint8_t page_high_byte(uint8_t bank_value, uint32_t page)
{
    return static_cast<uint8_t>(bank_value == 0 ? page : (UPPER_WINDOW | page));
}
