// Erasing one erase block on its own, and the Macronix-type erase command
// sequence that the sector erase shares with the chip erase.
#include "flash/sector_erase.h"

#include <cstdio>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "link/delay.h"

int8_t mx_erase_command(uint32_t word, uint8_t what)
{
    send_command(MACRONIX_CHIP, SEQ_ERASE_PREFIX, sizeof SEQ_ERASE_PREFIX);
    out_adr2_data(word, what);
    delay_100us();
    // The status byte is read at the address of the last cycle, which the
    // adapter still holds.
    int8_t status = wait_status();
    reset_to_read();
    if (status != 0) {
        std::printf("%s", MACRONIX_CHIP.erase_error_text);
        return -1;
    }
    return 0;
}

int8_t mx_sector_erase(uint8_t sector)
{
    // The sector's first byte, as a word address (the command write doubles
    // it): bank sector x 8 through the window, sector 0 in the fixed area.
    return mx_erase_command(sector * (MACRONIX_CHIP.erase_block_bytes / 2), MACRONIX_CHIP.sector_erase_command);
}

int8_t erase_block(const flash_chip& chip, uint32_t block)
{
    if (chip.erase_blocks == 0 || block >= chip.erase_blocks)
        return -1;
    switch (chip.family) {
    case FAMILY_MACRONIX_TYPE: return mx_sector_erase(static_cast<uint8_t>(block));
    case FAMILY_WINBOND_TYPE: break;
    }
    return -1;
}
