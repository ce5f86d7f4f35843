// Command bytes and unlock addresses shared by both flash families. Both
// chips take the same JEDEC-style unlock pair at 0x5555/0x2AAA; the
// Winbond-type sees them as byte addresses, the Macronix-type (a word-wide
// chip wired for bytes) as word addresses, i.e. bytes 0xAAAA and 0x5554.
#pragma once
#include <cstdint>

constexpr uint8_t FLASH_UNLOCK_1 = 0xAA;     // first unlock cycle, at UNLOCK_ADR_1
constexpr uint8_t FLASH_UNLOCK_2 = 0x55;     // second unlock cycle, at UNLOCK_ADR_2
constexpr uint8_t FLASH_ERASE_SETUP = 0x80;  // third cycle of the six-cycle sequences
constexpr uint8_t FLASH_CHIP_ERASE = 0x10;   // sixth cycle: erase the whole chip
constexpr uint8_t FLASH_PROGRAM = 0xA0;      // protected write / page program prefix
constexpr uint8_t FLASH_READ_RESET = 0xF0;   // back to read mode (Winbond-type id exit too)
constexpr uint8_t WIN_ID_ENTER = 0x60;       // Winbond-type: sixth cycle of id entry
constexpr uint8_t MX_ID_ENTER = 0x90;        // Macronix-type: third cycle of id entry

constexpr uint32_t UNLOCK_ADR_1 = 0x5555;    // command address of cycles 1, 3, 4, 6
constexpr uint32_t UNLOCK_ADR_2 = 0x2AAA;    // command address of cycles 2 and 5

// The command sequences, as the bytes of their cycles in order; send_command
// (flash/command.h) gives each cycle its address.
constexpr uint8_t SEQ_CHIP_ERASE[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_ERASE_SETUP,
                                      FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_CHIP_ERASE};
// The first five cycles of both erases; the sixth names what is erased, and
// where (the Macronix-type sector erase writes it at the sector).
constexpr uint8_t SEQ_ERASE_PREFIX[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_ERASE_SETUP,
                                        FLASH_UNLOCK_1, FLASH_UNLOCK_2};
constexpr uint8_t SEQ_WIN_ID_ENTRY[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_ERASE_SETUP,
                                        FLASH_UNLOCK_1, FLASH_UNLOCK_2, WIN_ID_ENTER};
constexpr uint8_t SEQ_MX_ID_ENTRY[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, MX_ID_ENTER};
constexpr uint8_t SEQ_PROGRAM[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_PROGRAM};
constexpr uint8_t SEQ_READ_RESET[] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_READ_RESET};
