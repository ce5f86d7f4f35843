// Reading and verifying one 16 KB ROM bank through the cartridge's bank
// controller, 64 pages of 256 bytes with the adapter's block read.
#include "rom/bank.h"

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"

namespace {

constexpr uint32_t ROM_BANK_REG = 0x2000;   // ROM bank number (MBC1: its low five bits)
constexpr uint32_t MBC2_BANK_REG = 0x2100;  // MBC2 ROM bank: the MBC2 needs address bit 8 set
constexpr uint32_t UPPER_BITS_REG = 0x4000; // MBC1 upper bank bits; RAM bank elsewhere
constexpr uint32_t BANKING_MODE_REG = 0x6000;  // MBC1 banking mode

constexpr uint8_t MBC1_MODE_ROM = 0x00;   // mode 0: 0x0000-0x3FFF always shows bank 0
constexpr uint8_t MBC1_MODE_HIGH = 0x01;  // mode 1: upper bits also apply to 0x0000-0x3FFF

constexpr uint8_t MBC1_LOW_BITS = 0x1F;   // bits an MBC1 takes at ROM_BANK_REG
constexpr uint8_t MBC1_UPPER_MASK = 0x03; // bits an MBC1 takes at UPPER_BITS_REG

constexpr uint8_t CART_MBC2 = 0x05;          // header type byte of an MBC2
constexpr uint8_t CART_MBC2_BATTERY = 0x06;  // MBC2 with battery

constexpr uint8_t UPPER_WINDOW = 0x40;     // high address byte of page 0 of 0x4000-0x7FFF
constexpr uint32_t PAGES_PER_BANK = 64;    // 16 KB in pages of 256 bytes
constexpr uint32_t PAGE_BYTES = 0x100;
constexpr uint32_t BANK_BYTES = 0x4000;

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
uint8_t select_rom_bank(uint8_t bank_number)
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
    bool mbc2 = cart_type == CART_MBC2 || cart_type == CART_MBC2_BATTERY;
    set_bank(ordinary && mbc2 ? MBC2_BANK_REG : ROM_BANK_REG, r);
    return r;
}

uint8_t page_high_byte(uint8_t r, uint32_t page)
{
    return static_cast<uint8_t>(r == 0 ? page : (UPPER_WINDOW | page));
}

}  // namespace

void show_bank_0()
{
    // An MBC1 left in mode 1 (a RAM save of a bank above 0 does that, and a
    // card keeps it while powered) shows bank 0x20 times its upper bits at
    // 0x0000-0x3FFF; mode 0 shows bank 0 there whatever the upper bits.
    set_bank(BANKING_MODE_REG, MBC1_MODE_ROM);
}

void set_sram_bank(uint8_t value)
{
    set_adr(UPPER_BITS_REG);
    out_byte(value);
}

void read_eeprom_16k(uint8_t bank_number)
{
    printf("r");
    fflush(stdout);
    idx = 0;
    uint8_t r = select_rom_bank(bank_number);
    for (j = 0; j < PAGES_PER_BANK; j++) {
        block_read(page_high_byte(r, j), 0x00, PAGE_BYTES);
        for (i = 0; i < PAGE_BYTES; i++)
            mix[idx + i] = inportb(static_cast<uint16_t>(port_c));
        idx += PAGE_BYTES;
    }
}

int8_t verify_eeprom_16k(uint8_t bank_number)
{
    printf("v");
    fflush(stdout);
    idx = 0;
    uint8_t r = select_rom_bank(bank_number);
    for (j = 0; j < PAGES_PER_BANK; j++) {
        block_read(page_high_byte(r, j), 0x00, PAGE_BYTES);
        for (i = 0; i < PAGE_BYTES; i++) {
            temp = inportb(static_cast<uint16_t>(port_c));
            if (temp != mix[idx + i]) {
                // The full bank number, not the low five bits an MBC1 takes
                // at 0x2000: the address is then the byte's offset in the
                // ROM image, the same on every kind of cartridge.
                printf(" error at %x!\a\n", bank_number * BANK_BYTES + j * PAGE_BYTES + i);
                return -1;
            }
        }
        idx += PAGE_BYTES;
    }
    return 0;
}
