// Chip erase for both flash families.
#include "flash/erase.h"

#include <cstdio>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"

// The flash cartridge's bank register and how its banks are read back.
constexpr uint32_t FLASH_BANK_REG = 0x2000;  // takes the whole bank number
constexpr uint8_t UPPER_WINDOW = 0x40;       // high address byte of page 0 of 0x4000-0x7FFF
constexpr uint32_t PAGES_PER_BANK = 64;      // 16 KB in pages of 256 bytes
constexpr uint32_t PAGE_BYTES = 0x100;
constexpr uint32_t WINBOND_BANKS = 32;       // 512 KB
constexpr uint32_t MACRONIX_BANKS = 128;     // 2 MB
constexpr uint8_t ERASED_BYTE = 0xFF;        // what every byte of an erased chip reads

// The Winbond-type erase sequence up to its completion test; prints the
// failure line itself. 0 when the toggling stopped.
static int8_t win_erase_sequence()
{
    out_data(0x00, 0x55, 0x55, FLASH_UNLOCK_1);
    out_data(0x00, 0x2A, 0xAA, FLASH_UNLOCK_2);
    out_data(0x00, 0x55, 0x55, FLASH_ERASE_SETUP);
    out_data(0x00, 0x55, 0x55, FLASH_UNLOCK_1);
    out_data(0x00, 0x2A, 0xAA, FLASH_UNLOCK_2);
    out_data(0x00, 0x55, 0x55, FLASH_CHIP_ERASE);
    delay_20ms();
    // The adapter still holds the last cycle's address, flash 0x5555.
    if (data_polling()) {
        printf("erase error!!!\n");
        return -1;
    }
    return 0;
}

// The Macronix-type erase sequence up to the reset that follows its status
// wait; prints the failure line itself. 0 when the status said ready.
static int8_t mx_erase_sequence()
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
    if (static_cast<uint8_t>(status) != 0) {
        printf("erase error!!!\a\n");
        return -1;
    }
    return 0;
}

int8_t win_erase()
{
    if (win_erase_sequence() != 0)
        return -1;
    printf("erase ok!\n");
    return 0;
}

int8_t mx_erase()
{
    if (mx_erase_sequence() != 0)
        return -1;
    printf("erase ok\n");
    return 0;
}

int8_t erase()
{
    if (eeprom_type == FLASH_WINBOND)
        return win_erase();
    return mx_erase();
}

// Reads the whole chip back, bank by bank in pages of 256 bytes, until a
// byte is found that is not erased. A chip that says it has finished may
// still hold data: a boot block whose lockout is set is never erased.
static bool chip_reads_erased(uint32_t banks)
{
    for (uint32_t b = 0; b < banks; b++) {
        set_bank(FLASH_BANK_REG, static_cast<uint8_t>(b));
        // Bank 0 is read where it always shows, the others through the window.
        uint8_t high = b == 0 ? 0x00 : UPPER_WINDOW;
        for (j = 0; j < PAGES_PER_BANK; j++) {
            block_read(static_cast<uint8_t>(high | j), 0x00, PAGE_BYTES);
            bool erased = true;
            for (i = 0; i < PAGE_BYTES; i++)
                erased = inportb(static_cast<uint16_t>(port_c)) == ERASED_BYTE && erased;
            if (!erased)
                return false;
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
    if (!chip_reads_erased(winbond ? WINBOND_BANKS : MACRONIX_BANKS)) {
        printf(winbond ? "erase error!!!\n" : "erase error!!!\a\n");
        return -1;
    }
    printf(winbond ? "erase ok!\n" : "erase ok\n");
    return 0;
}
