// Flash command writes of both families and the command sequences built
// from them, with the two completion tests.
#include "flash/command.h"

#include <cstdio>

#include "flash/command_bytes.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/delay.h"
#include "rom/cart_bus.h"
#include "rom/line_diagnosis.h"

constexpr uint8_t TOGGLE_BIT = 0x40;  // Winbond-type: bit 6 toggles on every read while busy
// 2^27 - 1 further reads after the first.
constexpr uint32_t TOGGLE_READ_LIMIT = 0x7FFFFFF;

constexpr uint8_t STATUS_READY_MASK = 0xFC;  // bits 7-2; bits 1-0 are not looked at
constexpr uint8_t STATUS_READY = 0x80;       // bit 7 set, bits 6-2 clear
constexpr uint8_t STATUS_ERASE_FAIL = 0x20;  // bit 5
constexpr uint8_t STATUS_PROGRAM_FAIL = 0x10;  // bit 4

// Bound on status reads. The longest operation waited for is the chip erase
// of the Macronix-type 16 Mbit chip: about 1 s per 128 KB block for a typical
// erase with its pre-programming, 16 blocks, so 16 s; a page program is under
// a millisecond. A status read is one EPP data cycle, about 1 us on an
// ISA-speed port, so 120 million reads wait about 120 s: 7.5 times the
// typical erase (still 3.75 times on a port twice as fast), and a clear end
// when a cartridge pulled mid-erase reads 0x00 for ever.
constexpr uint32_t STATUS_READ_LIMIT = 120000000;

// One command cycle of chip at flash byte address byte_address: the bank
// value (the address's bits from 14 up, as far as the chip's bank mask
// reaches) into the bank register in whatever mode the adapter is in, then
// the address inside the bank, high byte first, and the value as a flash
// write cycle.
static void command_cycle(const flash_chip& chip, uint32_t byte_address, uint8_t value)
{
    if (chip.command_sets_mode)
        set_ai_data(REG_MODE, MODE_SINGLE);
    uint8_t bank_value = static_cast<uint8_t>((byte_address / ROM_BANK_BYTES) & chip.command_bank_mask);
    uint8_t high = page_high_byte(bank_value, (byte_address >> 8) & IN_BANK_HIGH_MASK);
    set_adr(ROM_BANK_REG);
    write_data(bank_value);
    set_ai_data(REG_ADR_HIGH, high);
    set_ai_data(REG_ADR_LOW, static_cast<uint8_t>(byte_address & 0xFF));
    out_byte_eeprom(value);
}

void out_data(uint8_t top, uint8_t mid, uint8_t low, uint8_t value)
{
    command_cycle(WINBOND_CHIP, uint32_t(top) << 16 | uint32_t(mid) << 8 | low, value);
}

void out_adr2_data(uint32_t word, uint8_t value)
{
    command_cycle(MACRONIX_CHIP, 2 * word, value);
}

void send_command(const flash_chip& chip, const uint8_t* bytes, uint32_t cycles)
{
    for (uint32_t k = 0; k < cycles; k++)
        command_cycle(chip, k % 3 == 1 ? chip.command_adr_2 : chip.command_adr_1, bytes[k]);
}

void win_id_entry()
{
    send_command(WINBOND_CHIP, SEQ_WIN_ID_ENTRY, sizeof SEQ_WIN_ID_ENTRY);
    delay_10us();
}

void win_id_exit()
{
    send_command(WINBOND_CHIP, SEQ_READ_RESET, sizeof SEQ_READ_RESET);
}

void enable_protection()
{
    send_command(WINBOND_CHIP, SEQ_PROGRAM, sizeof SEQ_PROGRAM);
}

void mx_id_entry()
{
    send_command(MACRONIX_CHIP, SEQ_MX_ID_ENTRY, sizeof SEQ_MX_ID_ENTRY);
}

void reset_to_read()
{
    send_command(MACRONIX_CHIP, SEQ_READ_RESET, sizeof SEQ_READ_RESET);
}

uint8_t data_polling()
{
    uint8_t previous = read_byte() & TOGGLE_BIT;
    for (uint32_t n = 0; n < TOGGLE_READ_LIMIT; n++) {
        uint8_t now = read_byte() & TOGGLE_BIT;
        if (now == previous)
            return 0;
        previous = now;
    }
    return 1;
}

int8_t wait_status()
{
    uint8_t s = read_byte();
    for (uint32_t reads = 1;; reads++) {
        if ((s & STATUS_READY_MASK) == STATUS_READY)
            return 0;
        if (s & STATUS_ERASE_FAIL) {
            std::printf("Fail in erase!!!\a\n");
            diagnose_status_fail(s, STATUS_ERASE_FAIL | STATUS_PROGRAM_FAIL);
            return -1;
        }
        if (s & STATUS_PROGRAM_FAIL) {
            std::printf("Fail in program!!!\a\n");
            diagnose_status_fail(s, STATUS_ERASE_FAIL | STATUS_PROGRAM_FAIL);
            return -2;
        }
        if (reads >= STATUS_READ_LIMIT) {
            std::printf("Flash status never ready!!!\a\n");
            return -3;
        }
        // The data register stays selected from read_byte: plain reads.
        s = read_data();
    }
}
