// Chip erase for both flash families.
#include "flash/erase.h"

#include <cstdio>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/delay.h"

static int8_t win_erase()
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
    std::printf("erase ok!\n");
    return 0;
}

static int8_t mx_erase()
{
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(UNLOCK_ADR_1, FLASH_ERASE_SETUP);
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(UNLOCK_ADR_1, FLASH_CHIP_ERASE);
    delay_100us();
    // Status read at the last cycle's address: bank 2, cartridge 0x6AAA.
    int8_t status = wait_status();
    reset_to_read();
    if (status != 0) {
        std::printf("erase error!!!\a\n");
        return -1;
    }
    std::printf("erase ok\n");
    return 0;
}

int8_t erase()
{
    if (eeprom_type == FLASH_WINBOND)
        return win_erase();
    return mx_erase();
}
