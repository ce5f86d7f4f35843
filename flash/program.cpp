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

bool unit_tries_ran_out;

int8_t write_unit(const flash_chip& chip, uint8_t bank_number, uint32_t unit)
{
    idx = unit * chip.unit_bytes;
    j = idx / PAGE_BYTES;
    switch (chip.family) {
    case FAMILY_WINBOND_TYPE: return win_write_sector(bank_number);
    case FAMILY_MACRONIX_TYPE: return page_write_128(bank_number, static_cast<uint8_t>(idx % PAGE_BYTES));
    }
    return -1;
}

int8_t write_bank_units(const flash_chip& chip, uint8_t bank_number, const uint8_t* units)
{
    unit_tries_ran_out = false;
    std::printf("w");
    std::fflush(stdout);
    uint32_t count = ROM_BANK_BYTES / chip.unit_bytes;
    for (uint32_t u = 0; u < count; u++) {
        if (units && !units[u])
            continue;
        if (write_unit(chip, bank_number, u) != 0)
            return -1;
    }
    // A chip that answers status reads after a program is read again only
    // after its reset.
    if (chip.family == FAMILY_MACRONIX_TYPE)
        reset_to_read();
    return verify_eeprom_16k(bank_number);
}

int8_t write_eeprom_16k(uint8_t bank_number)
{
    const flash_chip* chip = chip_of(eeprom_type);
    if (!chip)
        return -1;
    return write_bank_units(*chip, bank_number, nullptr);
}

int8_t win_write_eeprom_16k(uint8_t bank_number)
{
    return write_bank_units(WINBOND_CHIP, bank_number, nullptr);
}

int8_t win_write_sector(uint8_t bank_number)
{
    uint32_t failed_tries = 0;
    while (!win_sector_write_once(bank_number)) {
        failed_tries++;
        if (failed_tries == WIN_SECTOR_TRIES) {
            std::printf("%s", WINBOND_CHIP.retry_error_text);
            unit_tries_ran_out = true;
            return -1;
        }
    }
    idx += WIN_SECTOR_BYTES;
    return 0;
}

int8_t mx_write_eeprom_16k(uint8_t bank_number)
{
    return write_bank_units(MACRONIX_CHIP, bank_number, nullptr);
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
            std::printf("%s", MACRONIX_CHIP.retry_error_text);
            unit_tries_ran_out = true;
            return -1;
        }
    }
}

// The Macronix-type page program prefix, at word addresses: the next
// 128-byte flash block write programs one page.
void set_page_write()
{
    send_command(MACRONIX_CHIP, SEQ_PROGRAM, sizeof SEQ_PROGRAM);
}
