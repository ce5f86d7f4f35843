// The Macronix-type sector erase, and the erase command sequence it shares
// with the chip erase.
#include "flash/sector_erase.h"

#include <cstdio>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "link/delay.h"

constexpr uint8_t MX_SECTOR_ERASE = 0x30;  // sixth cycle: erase the sector of the address it is written at
// Word address of a sector's first byte: the command write doubles it.
constexpr uint32_t MX_SECTOR_WORDS = MX_SECTOR_BYTES / 2;

int8_t mx_erase_command(uint32_t word, uint8_t what)
{
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(UNLOCK_ADR_1, FLASH_ERASE_SETUP);
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(word, what);
    delay_100us();
    // The status byte is read at the address of the last cycle, which the
    // adapter still holds.
    int8_t status = wait_status();
    reset_to_read();
    if (status != 0) {
        std::printf("erase error!!!\a\n");
        return -1;
    }
    return 0;
}

int8_t mx_sector_erase(uint8_t sector)
{
    // Bank sector x 8 through the window (sector 0: the fixed area), its
    // first byte.
    return mx_erase_command(sector * MX_SECTOR_WORDS, MX_SECTOR_ERASE);
}
