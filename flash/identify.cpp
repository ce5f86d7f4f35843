// Which flash chip answers, and the display of its identification codes.
#include "flash/identify.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "front/state.h"
#include "link/adapter.h"
#include "rom/cart_bus.h"

// Identification-mode address of the manufacturer code on both chips, in
// the fixed area 0x0000-0x3FFF; each chip's row gives the others.
constexpr uint32_t ID_MANUFACTURER = 0x0000;

// Winbond-type last-16k protection code: flash address 0x7FFF2, bank 31 at
// cartridge address 0x7FF2.
constexpr uint8_t WIN_LAST_BANK = WINBOND_CHIP.rom_banks - 1;
constexpr uint32_t WIN_ID_LAST_16K = 0x7FF2;

static uint8_t read_at(uint32_t address)
{
    set_adr(address);
    return read_byte();
}

// Whether the chip in identification mode answers with chip's codes; the
// device code is read only after the manufacturer code matched.
static bool chip_answers(const flash_chip& chip)
{
    return read_at(ID_MANUFACTURER) == chip.manufacturer && read_at(chip.id_device) == chip.device;
}

int8_t check_eeprom()
{
    win_id_entry();
    if (chip_answers(WINBOND_CHIP)) {
        win_id_exit();
        eeprom_type = WINBOND_CHIP.kind;
        return 0;
    }
    // No Winbond-type exit here: a chip that did not answer as one gets the
    // Macronix-type identification and reset straight away.
    mx_id_entry();
    if (chip_answers(MACRONIX_CHIP)) {
        reset_to_read();
        eeprom_type = MACRONIX_CHIP.kind;
        return 0;
    }
    reset_to_read();
    return -1;
}

// The three codes both chips show, read at chip's addresses.
static void print_codes(const flash_chip& chip)
{
    std::printf("Manufacturer Code : %x\n", read_at(ID_MANUFACTURER));
    std::printf("Device Code : %x\n", read_at(chip.id_device));
    std::printf("First 16k protection Code : %x\n", read_at(chip.id_first_16k));
}

static void win_id()
{
    win_id_entry();
    print_codes(WINBOND_CHIP);
    // A plain register write: the chip stays in identification mode.
    set_bank(ROM_BANK_REG, WIN_LAST_BANK);
    std::printf("Last 16k protection Code : %x\n", read_at(WIN_ID_LAST_16K));
    win_id_exit();
}

static void mx_id()
{
    mx_id_entry();
    print_codes(MACRONIX_CHIP);
    reset_to_read();
}

void disp_id()
{
    if (eeprom_type == FLASH_WINBOND)
        win_id();
    else
        mx_id();
}
