// The flash chips the program knows, one row each. Adding a chip means adding
// a row here and, when it needs one, the family routines it is programmed
// with; every count, size, code, command address, time and message that
// differs between chips is read from its row, and only the row lookup
// (chips.cpp) compares a flash kind with anything.
#pragma once
#include <cstdint>

#include "flash/command_bytes.h"
#include "front/state.h"
#include "rom/cart_bus.h"

// The command sets the program drives. A family names the routines a chip
// is programmed, erased and identified with; its completion test comes with
// it: the Winbond-type toggles bit 6 while busy (data_polling), the
// Macronix-type answers a status byte until reset (wait_status).
enum flash_family : uint8_t {
    FAMILY_WINBOND_TYPE,
    FAMILY_MACRONIX_TYPE,
};

constexpr uint8_t ERASED_BYTE = 0xFF;  // what every byte of erased flash reads
// Bit of an identification-mode lock code that says its block is locked:
// the Winbond-type boot block lockout reads 0xFF locked and 0xFE open, the
// Macronix-type sector protection code 0x01 and 0x00.
constexpr uint8_t LOCK_CODE_BIT = 0x01;

struct flash_chip {
    uint8_t kind;          // its value of eeprom_type
    flash_family family;   // the routines it takes
    const char* name;      // "Winbond-type", as messages name it
    const char* size_text; // "4 Mbit"
    uint8_t manufacturer;  // manufacturer code read in identification mode
    uint8_t device;        // device code read in identification mode
    uint32_t id_device;    // cartridge address of the device code in identification mode
    uint8_t rom_banks;     // capacity in 16 KB banks
    uint32_t max_image;    // largest ROM image accepted for it, in bytes
    uint8_t ram_banks;     // 8 KB RAM banks of a cartridge with this chip
    // Programming.
    uint32_t unit_bytes;   // bytes programmed by one program operation
    uint32_t unit_tries;   // writes of one unit before it counts as failed
    bool unit_erases_first;  // programming a unit erases it first: bits can be set without an erase
    const char* unit_name;   // "sector", "page"
    // Erasing short of the whole chip: erase blocks of erase_block_bytes,
    // erase_blocks of them, erased by the sixth cycle sector_erase_command
    // written at the block's first byte. 0, 0, 0 for a chip without one.
    uint32_t erase_block_bytes;
    uint32_t erase_blocks;
    uint8_t sector_erase_command;
    const char* block_name;  // "sector"
    // Typical times, in microseconds, from the data sheets: one unit
    // programmed, one erase block erased, the whole chip erased.
    uint32_t unit_program_us;
    uint32_t block_erase_us;
    uint32_t chip_erase_us;
    // Blocks the chip can lock against programs and erases, each
    // lock_block_bytes, and where their lock codes answer in identification
    // mode (flash byte addresses): the first block's, then every
    // lock_code_step bytes when each block can be locked, or only the last
    // block's at lock_code_last when just the two ends can (step 0).
    uint32_t lock_block_bytes;
    uint32_t lock_code_first;
    uint32_t lock_code_last;
    uint32_t lock_code_step;
    const char* lock_name;   // "boot block", "sector"
    // Command cycles: the flash byte addresses of the two unlock addresses
    // (cycles 1, 3, 4, 6 and cycles 2, 5), the bits of the byte address that
    // reach the bank register, and whether the adapter is put into single
    // mode before each cycle.
    uint32_t command_adr_1;
    uint32_t command_adr_2;
    uint8_t command_bank_mask;
    bool command_sets_mode;
    // The lines each chip prints for its own results.
    const char* erase_ok_text;
    const char* erase_error_text;
    const char* retry_error_text;
};

// Winbond-type 4 Mbit chip: 256-byte sectors under software data protection,
// each sector write erases its sector itself (5 ms typical), a 50 ms chip
// erase, and no erase of anything smaller. Its command addresses are byte
// addresses; bits 14-18 of one reach the bank register. The first and the
// last 16 KB are boot blocks that can each be locked for good; their lockout
// codes answer at 0x00002 and 0x7FFF2.
constexpr uint8_t WINBOND_BANKS = 32;
constexpr flash_chip WINBOND_CHIP = {
    /* kind */ FLASH_WINBOND, /* family */ FAMILY_WINBOND_TYPE,
    /* name */ "Winbond-type", /* size_text */ "4 Mbit",
    /* manufacturer */ 0xDA, /* device */ 0x46, /* id_device */ 0x0001,
    /* rom_banks */ WINBOND_BANKS, /* max_image */ WINBOND_BANKS * ROM_BANK_BYTES,
    /* ram_banks */ RAM_BANKS_256K,
    /* unit_bytes */ 256, /* unit_tries */ 16, /* unit_erases_first */ true, /* unit_name */ "sector",
    /* erase_block_bytes */ 0, /* erase_blocks */ 0, /* sector_erase_command */ 0, /* block_name */ "",
    /* unit_program_us */ 5000, /* block_erase_us */ 0, /* chip_erase_us */ 50000,
    /* lock_block_bytes */ ROM_BANK_BYTES, /* lock_code_first */ 0x00002,
    /* lock_code_last */ 0x7FFF2, /* lock_code_step */ 0, /* lock_name */ "boot block",
    /* command_adr_1 */ UNLOCK_ADR_1, /* command_adr_2 */ UNLOCK_ADR_2,
    /* command_bank_mask */ WINBOND_BANKS - 1, /* command_sets_mode */ false,
    /* erase_ok_text */ "erase ok!\n", /* erase_error_text */ "erase error!!!\n",
    /* retry_error_text */ "retry write error!!!\a\n",
};

// Macronix-type 16 Mbit chip: 128-byte pages (0.9 ms typical); it programs
// only bits that an erase has set, and erases 16 sectors of 128 KB on their
// own (1.3 s typical each: "Sector erase time: 1.3 s typical", MX29F1610A
// data sheet, PM0506 rev. 1.7) or all together (16 s taken for the whole
// chip, one sector's time each). Each sector can be protected; its code
// answers at word 2 of the sector, byte 4. A word-wide chip wired for bytes:
// its unlock word addresses are byte addresses 2 x 0x5555 and 2 x 0x2AAA,
// and all eight bank bits of one go to the bank register.
constexpr uint8_t MACRONIX_BANKS = 128;
constexpr uint32_t MACRONIX_SECTOR_BYTES = 0x20000;
constexpr flash_chip MACRONIX_CHIP = {
    /* kind */ FLASH_MACRONIX, /* family */ FAMILY_MACRONIX_TYPE,
    /* name */ "Macronix-type", /* size_text */ "16 Mbit",
    /* manufacturer */ 0xC2, /* device */ 0xF1, /* id_device */ 0x0002,
    /* rom_banks */ MACRONIX_BANKS, /* max_image */ MACRONIX_BANKS * ROM_BANK_BYTES,
    /* ram_banks */ RAM_BANKS_1M,
    /* unit_bytes */ 128, /* unit_tries */ 3, /* unit_erases_first */ false, /* unit_name */ "page",
    /* erase_block_bytes */ MACRONIX_SECTOR_BYTES, /* erase_blocks */ 16,
    /* sector_erase_command */ 0x30, /* block_name */ "sector",
    /* unit_program_us */ 900, /* block_erase_us */ 1300000, /* chip_erase_us */ 16000000,
    /* lock_block_bytes */ MACRONIX_SECTOR_BYTES, /* lock_code_first */ 0x00004,
    /* lock_code_last */ MACRONIX_BANKS * ROM_BANK_BYTES - MACRONIX_SECTOR_BYTES + 4,
    /* lock_code_step */ MACRONIX_SECTOR_BYTES, /* lock_name */ "sector",
    /* command_adr_1 */ 2 * UNLOCK_ADR_1, /* command_adr_2 */ 2 * UNLOCK_ADR_2,
    /* command_bank_mask */ 0xFF, /* command_sets_mode */ true,
    /* erase_ok_text */ "erase ok\n", /* erase_error_text */ "erase error!!!\a\n",
    /* retry_error_text */ "retry write error!!!\n",
};

// The largest chip and the smallest program unit any row has: the bounds of
// the update command's tables.
constexpr uint32_t MAX_CHIP_BANKS = MACRONIX_BANKS;
constexpr uint32_t MIN_UNIT_BYTES = 128;
static_assert(WINBOND_BANKS <= MAX_CHIP_BANKS && WINBOND_CHIP.unit_bytes >= MIN_UNIT_BYTES &&
                  MACRONIX_CHIP.unit_bytes >= MIN_UNIT_BYTES,
              "every row fits the update command's tables");

// The rows in identification order.
extern const flash_chip* const KNOWN_CHIPS[2];

// The row of flash kind `kind`; null for FLASH_NONE and any kind not listed.
const flash_chip* chip_of(uint8_t kind);

// The row whose routines a flash kind takes where every kind must take one
// (erase and the identification display): its own, the Macronix-type row
// for any kind not listed.
const flash_chip& chip_or_macronix(uint8_t kind);

// Bytes of the chip: its banks of 16 KB.
constexpr uint32_t chip_bytes(const flash_chip& chip) { return chip.rom_banks * ROM_BANK_BYTES; }

// Sets bank_size from the flash kind: the RAM banks of its chip's row, 0
// without a known chip.
void SetSramBank();
