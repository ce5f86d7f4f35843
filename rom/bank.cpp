// Reading and verifying one 16 KB ROM bank through the cartridge's bank
// controller, 64 pages of 256 bytes with the adapter's block read.
#include "rom/bank.h"

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "rom/cart_bus.h"
#include "rom/header_tables.h"

constexpr uint8_t MBC1_MODE_ROM = 0x00;   // mode 0: 0x0000-0x3FFF always shows bank 0
constexpr uint8_t MBC1_MODE_HIGH = 0x01;  // mode 1: upper bits also apply to 0x0000-0x3FFF

constexpr uint8_t MBC1_LOW_BITS = 0x1F;   // bits an MBC1 takes at ROM_BANK_REG
constexpr uint8_t MBC1_UPPER_MASK = 0x03; // bits an MBC1 takes at RAM_BANK_REG


// Selects the bank and returns the value written to the ROM bank register:
// 0 means the bank is read through the fixed area 0x0000-0x3FFF.
//
// A flash cartridge's own controller takes the whole bank number at 0x2000,
// so the MBC1 and MBC2 rules apply only when no flash chip was identified
// (the verify command sets mbc1_exp from an image's header even on a flash
// cartridge).
//
// An MBC1 above 512 KB shows banks 0x20, 0x40 and 0x60 only through
// 0x0000-0x3FFF in banking mode 1; in mode 0 that area is bank 0 whatever the
// upper bits say. Those three banks are therefore read in mode 1; every other
// bank in mode 0, which is what the 0x4000-0x7FFF window and bank 0 need.
static uint8_t select_rom_bank(uint8_t bank_number)
{
    uint8_t r = bank_number;
    bool ordinary = eeprom_type == FLASH_NONE;
    if (ordinary && mbc1_exp) {
        r = bank_number & MBC1_LOW_BITS;
        bool high_in_low_area = r == 0 && bank_number != 0;
        set_bank(BANKING_MODE_REG, high_in_low_area ? MBC1_MODE_HIGH : MBC1_MODE_ROM);
        if (r == 0)
            set_sram_bank((bank_number >> 5) & MBC1_UPPER_MASK);
    }
    bool mbc2 = cart_controller_of(cart_type) == CONTROLLER_MBC2;
    set_bank(ordinary && mbc2 ? MBC2_BANK_REG : ROM_BANK_REG, r);
    return r;
}

void show_bank_0()
{
    // An MBC1 left in mode 1 (a RAM save of a bank above 0 does that, and a
    // card keeps it while powered) shows bank 0x20 times its upper bits at
    // 0x0000-0x3FFF; mode 0 shows bank 0 there whatever the upper bits.
    set_bank(BANKING_MODE_REG, MBC1_MODE_ROM);
}

void set_sram_bank(uint8_t value)
{
    set_adr(RAM_BANK_REG);
    out_byte(value);
}

// One pass over the bank, page by page into mix from 0: each page read into
// mix, or compared with it (stopping at the first difference). Shows its
// progress mark first.
static int8_t bank_pass(uint8_t bank_number, bool compare, bool mark = true, uint32_t at = 0)
{
    if (mark) {
        std::printf(compare ? "v" : "r");
        std::fflush(stdout);
    }
    idx = at;
    uint8_t r = select_rom_bank(bank_number);
    for (j = 0; j < PAGES_PER_BANK; j++) {
        block_read(page_high_byte(r, j), 0x00, PAGE_BYTES);
        if (!compare) {
            read_data_run(&mix[idx], PAGE_BYTES);
            idx += PAGE_BYTES;
            continue;
        }
        i = compare_data_run(&mix[idx], PAGE_BYTES);
        if (i != PAGE_BYTES) {
            // The full bank number, not the low five bits an MBC1 takes at
            // 0x2000: the address is then the byte's offset in the ROM
            // image, the same on every kind of cartridge.
            std::printf(" error at %x!\a\n", bank_number * ROM_BANK_BYTES + j * PAGE_BYTES + i);
            return -1;
        }
        idx += PAGE_BYTES;
    }
    return 0;
}

void read_bank_quietly(uint8_t bank_number, uint32_t at)
{
    bank_pass(bank_number, false, false, at);
}

void read_eeprom_16k(uint8_t bank_number)
{
    bank_pass(bank_number, false);
}

int8_t verify_eeprom_16k(uint8_t bank_number)
{
    return bank_pass(bank_number, true);
}
