// The Macronix-type sector erase, and the erase prefix it shares with the
// chip erase.
#include "flash/sector_erase.h"

#include <cstdio>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "link/delay.h"

constexpr uint8_t MX_SECTOR_ERASE = 0x30;  // sixth cycle: erase the sector of the address it is written at
// Word address of a sector's first byte: the command write doubles it.
constexpr uint32_t MX_SECTOR_WORDS = MX_SECTOR_BYTES / 2;

void mx_erase_prefix()
{
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(UNLOCK_ADR_1, FLASH_ERASE_SETUP);
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
}

int8_t mx_sector_erase(uint8_t sector)
{
    mx_erase_prefix();
    // Bank sector x 8 through the window (bank 0: the fixed area), its
    // first byte.
    out_adr2_data(sector * MX_SECTOR_WORDS, MX_SECTOR_ERASE);
    delay_100us();
    // The status byte is read at the sector's address the adapter holds.
    int8_t status = wait_status();
    reset_to_read();
    if (status != 0) {
        std::printf("erase error!!!\a\n");
        return -1;
    }
    return 0;
}
