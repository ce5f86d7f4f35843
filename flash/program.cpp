// Programming one 16 KB bank into the flash chip: 256-byte sectors under
// software data protection on the Winbond-type chip, 128-byte pages on the
// Macronix-type chip. Every program unit is read back and compared right
// after it is written and written again when it reads back wrong; the whole
// bank is verified at the end.
//
// The page routines share the program-wide cursors with their bank routine:
// j is the page of the bank, idx the mix offset of the unit being written.
#include "flash/program.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "flash/command_bytes.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/delay.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"

// Winbond-type program unit, the sector: one whole page of the bank.
constexpr uint32_t WIN_SECTOR_BYTES = WINBOND_CHIP.unit_bytes;
constexpr uint32_t WIN_SECTOR_TRIES = WINBOND_CHIP.unit_tries;
constexpr uint8_t WIN_SECTOR_LAST = WIN_SECTOR_BYTES - 1;  // low address byte of its last byte: toggle poll there
static_assert(WIN_SECTOR_BYTES == PAGE_BYTES, "a sector is one page of the bank");

// Macronix-type program unit: half a page of the bank, at low byte 0x00 or 0x80.
constexpr uint32_t MX_PAGE_BYTES = MACRONIX_CHIP.unit_bytes;
constexpr uint32_t MX_PAGE_TRIES = MACRONIX_CHIP.unit_tries;
static_assert(2 * MX_PAGE_BYTES == PAGE_BYTES, "two program pages make a page of the bank");

// One write of the Winbond-type sector j from mix[idx], its toggle poll and
// its read-back. Returns 1 when all 256 bytes read back right.
static int win_sector_write_once(uint8_t bank_number)
{
    enable_protection();
    set_bank(ROM_BANK_REG, bank_number);
    flash_block_write(page_high_byte(bank_number, j), 0x00, WIN_SECTOR_BYTES);
    write_data_run(&mix[idx], WIN_SECTOR_BYTES);
    set_ai_data(REG_MODE, MODE_SINGLE);

    // Poll the sector's last byte; the address-high register still holds the
    // page. A poll that runs out is only reported: the read-back decides.
    set_ai_data(REG_ADR_LOW, WIN_SECTOR_LAST);
    if (data_polling() != 0)
        std::printf("write error check(d6)!!!\n");

    // Block read of the same page without latching its high byte again.
    block_read_low(0x00, WIN_SECTOR_BYTES);
    return compare_data_run(&mix[idx], WIN_SECTOR_BYTES) == WIN_SECTOR_BYTES;
}

// One write of the Macronix-type page (j, low) from mix[idx]. Returns 1 when
// it read back right, 0 when it read back wrong, -1 when the chip's status
// reported a failure (the chip then still answers status reads).
static int mx_page_write_once(uint8_t bank_number, uint8_t low)
{
    uint8_t high = page_high_byte(bank_number, j);
    set_page_write();
    set_bank(ROM_BANK_REG, bank_number);
    flash_block_write(high, low, MX_PAGE_BYTES);
    write_data_run(&mix[idx], MX_PAGE_BYTES);
    set_ai_data(REG_MODE, MODE_SINGLE);
    delay_10us();
    if (wait_status() != 0) {
        std::printf("write error !!!\n");
        return -1;
    }
    // The chip answers with its status byte until it is reset.
    reset_to_read();
    set_bank(ROM_BANK_REG, bank_number);
    block_read(high, low, MX_PAGE_BYTES);
    return compare_data_run(&mix[idx], MX_PAGE_BYTES) == MX_PAGE_BYTES;
}

int8_t write_eeprom_16k(uint8_t bank_number)
{
    if (eeprom_type == FLASH_WINBOND)
        return win_write_eeprom_16k(bank_number);
    if (eeprom_type == FLASH_MACRONIX)
        return mx_write_eeprom_16k(bank_number);
    return -1;
}

int8_t win_write_eeprom_16k(uint8_t bank_number)
{
    std::printf("w");
    std::fflush(stdout);
    idx = 0;
    for (j = 0; j < PAGES_PER_BANK; j++) {
        if (win_write_sector(bank_number) != 0)
            return -1;
    }
    return verify_eeprom_16k(bank_number);
}

int8_t win_write_sector(uint8_t bank_number)
{
    uint32_t failed_tries = 0;
    while (!win_sector_write_once(bank_number)) {
        failed_tries++;
        if (failed_tries == WIN_SECTOR_TRIES) {
            std::printf("retry write error!!!\a\n");
            return -1;
        }
    }
    idx += WIN_SECTOR_BYTES;
    return 0;
}

int8_t mx_write_eeprom_16k(uint8_t bank_number)
{
    std::printf("w");
    std::fflush(stdout);
    idx = 0;
    for (j = 0; j < PAGES_PER_BANK; j++) {
        if (page_write_128(bank_number, 0x00) != 0)
            return -1;
        if (page_write_128(bank_number, static_cast<uint8_t>(MX_PAGE_BYTES)) != 0)
            return -1;
    }
    reset_to_read();
    return verify_eeprom_16k(bank_number);
}

int8_t page_write_128(uint8_t bank_number, uint8_t low)
{
    uint32_t failed_tries = 0;
    for (;;) {
        int written = mx_page_write_once(bank_number, low);
        if (written < 0)
            return -1;
        if (written > 0) {
            idx += MX_PAGE_BYTES;
            return 0;
        }
        failed_tries++;
        if (failed_tries == MX_PAGE_TRIES) {
            std::printf("retry write error!!!\n");
            return -1;
        }
    }
}

// The Macronix-type page program prefix, at word addresses: the next
// 128-byte flash block write programs one page.
void set_page_write()
{
    out_adr2_data(UNLOCK_ADR_1, FLASH_UNLOCK_1);
    out_adr2_data(UNLOCK_ADR_2, FLASH_UNLOCK_2);
    out_adr2_data(UNLOCK_ADR_1, FLASH_PROGRAM);
}
