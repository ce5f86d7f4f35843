// Chip erase for both flash families, and the -e command's read-back of the
// whole chip after it.
#include "flash/erase.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "flash/command_bytes.h"
#include "flash/estimate.h"
#include "flash/sector_erase.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/delay.h"
#include "link/progress.h"
#include "rom/cart_bus.h"

// The Winbond-type erase sequence up to its completion test; prints the
// failure line itself. 0 when the toggling stopped.
static int8_t win_erase_sequence()
{
    send_command(WINBOND_CHIP, SEQ_CHIP_ERASE, sizeof SEQ_CHIP_ERASE);
    delay_20ms();
    // The adapter still holds the last cycle's address, flash 0x5555.
    if (data_polling()) {
        std::printf("%s", WINBOND_CHIP.erase_error_text);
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

// The family's erase sequence with its completion test, which prints its
// own failure line; announced first when it takes long. 0 when the chip says
// the erase has finished.
static int8_t erase_sequence(const flash_chip& chip)
{
    announce_wait(chip.chip_erase_us, "erasing the %s chip", chip.size_text);
    switch (chip.family) {
    case FAMILY_WINBOND_TYPE: return win_erase_sequence();
    case FAMILY_MACRONIX_TYPE: break;
    }
    return mx_erase_sequence();
}

int8_t erase()
{
    const flash_chip& chip = chip_or_macronix(eeprom_type);
    if (erase_sequence(chip) != 0)
        return -1;
    std::printf("%s", chip.erase_ok_text);
    return 0;
}

// Reads the whole chip back, bank by bank in pages of 256 bytes, until a
// page is found with a byte that is not erased (that page is read whole). A
// chip that says it has finished may still hold data: a boot block whose
// lockout is set is never erased.
static bool chip_reads_erased(uint32_t banks)
{
    uint8_t page[PAGE_BYTES];
    progress_phase("reading back", banks, ROM_BANK_BYTES);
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
        progress_step(b + 1);
    }
    return true;
}

int8_t erase_checked()
{
    progress_start();
    const flash_chip& chip = chip_or_macronix(eeprom_type);
    if (erase_sequence(chip) != 0) {
        progress_end();
        return -1;
    }
    if (!chip_reads_erased(chip.rom_banks)) {
        std::printf("%s", chip.erase_error_text);
        progress_end();
        return -1;
    }
    std::printf("%s", chip.erase_ok_text);
    progress_summary("erased and read back", uint64_t(chip.rom_banks) * ROM_BANK_BYTES);
    return 0;
}
