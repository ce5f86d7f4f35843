// Chip erase for both flash families, and the -e command's read-back of the
// whole chip after it.
#include "flash/erase.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "flash/command_bytes.h"
#include "flash/sector_erase.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/delay.h"
#include "rom/cart_bus.h"

constexpr uint8_t ERASED_BYTE = 0xFF;  // what every byte of an erased chip reads

// The Winbond-type erase sequence up to its completion test; prints the
// failure line itself. 0 when the toggling stopped.
static int8_t win_erase_sequence()
{
    win_cmd(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    win_cmd(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    win_cmd(UNLOCK_ADR_1, FLASH_ERASE_SETUP);
    win_cmd(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    win_cmd(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    win_cmd(UNLOCK_ADR_1, FLASH_CHIP_ERASE);
    delay_20ms();
    // The adapter still holds the last cycle's address, flash 0x5555.
    if (data_polling()) {
        std::printf("erase error!!!\n");
        return -1;
    }
    return 0;
}

// The Macronix-type erase sequence up to the reset that follows its status
// wait; prints the failure line itself. 0 when the status said ready.
static int8_t mx_erase_sequence()
{
    // The status is read at the last cycle's address: bank 2, cartridge 0x6AAA.
    return mx_erase_command(UNLOCK_ADR_1, FLASH_CHIP_ERASE);
}

static int8_t win_erase()
{
    if (win_erase_sequence() != 0)
        return -1;
    std::printf("erase ok!\n");
    return 0;
}

static int8_t mx_erase()
{
    if (mx_erase_sequence() != 0)
        return -1;
    std::printf("erase ok\n");
    return 0;
}

int8_t erase()
{
    if (eeprom_type == FLASH_WINBOND)
        return win_erase();
    return mx_erase();
}

// Reads the whole chip back, bank by bank in pages of 256 bytes, until a
// page is found with a byte that is not erased (that page is read whole). A
// chip that says it has finished may still hold data: a boot block whose
// lockout is set is never erased.
static bool chip_reads_erased(uint32_t banks)
{
    uint8_t page[PAGE_BYTES];
    for (uint32_t b = 0; b < banks; b++) {
        uint8_t bank_value = static_cast<uint8_t>(b);
        set_bank(ROM_BANK_REG, bank_value);
        for (j = 0; j < PAGES_PER_BANK; j++) {
            block_read(page_high_byte(bank_value, j), 0x00, PAGE_BYTES);
            read_data_run(page, PAGE_BYTES);
            for (uint32_t k = 0; k < PAGE_BYTES; k++) {
                if (page[k] != ERASED_BYTE)
                    return false;
            }
        }
    }
    return true;
}

int8_t erase_checked()
{
    bool winbond = eeprom_type == FLASH_WINBOND;
    int8_t result = winbond ? win_erase_sequence() : mx_erase_sequence();
    if (result != 0)
        return -1;
    const flash_chip* chip = chip_of(eeprom_type);
    if (!chip_reads_erased(chip ? chip->rom_banks : MACRONIX_CHIP.rom_banks)) {
        std::printf(winbond ? "erase error!!!\n" : "erase error!!!\a\n");
        return -1;
    }
    std::printf(winbond ? "erase ok!\n" : "erase ok\n");
    return 0;
}
