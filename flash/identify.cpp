// Which flash chip answers, and the display of its identification codes.
#include "flash/identify.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "front/state.h"
#include "link/adapter.h"
#include "rom/cart_bus.h"

// Identification-mode addresses in the fixed area 0x0000-0x3FFF.
constexpr uint32_t ID_MANUFACTURER = 0x0000;  // both chips
constexpr uint32_t WIN_ID_DEVICE = 0x0001;    // Winbond-type device code
constexpr uint32_t WIN_ID_FIRST_16K = 0x0002; // Winbond-type first-16k protection code
constexpr uint32_t MX_ID_DEVICE = 0x0002;     // Macronix-type device code
constexpr uint32_t MX_ID_FIRST_16K = 0x0004;  // Macronix-type first-16k protection code

// Winbond-type last-16k protection code: flash address 0x7FFF2, bank 31 at
// cartridge address 0x7FF2.
constexpr uint8_t WIN_LAST_BANK = WINBOND_CHIP.rom_banks - 1;
constexpr uint32_t WIN_ID_LAST_16K = 0x7FF2;

static uint8_t read_at(uint32_t address)
{
    set_adr(address);
    return read_byte();
}

int8_t check_eeprom()
{
    win_id_entry();
    if (read_at(ID_MANUFACTURER) == WINBOND_CHIP.manufacturer && read_at(WIN_ID_DEVICE) == WINBOND_CHIP.device) {
        win_id_exit();
        eeprom_type = WINBOND_CHIP.kind;
        return 0;
    }
    // No Winbond-type exit here: a chip that did not answer as one gets the
    // Macronix-type identification and reset straight away.
    mx_id_entry();
    if (read_at(ID_MANUFACTURER) == MACRONIX_CHIP.manufacturer && read_at(MX_ID_DEVICE) == MACRONIX_CHIP.device) {
        reset_to_read();
        eeprom_type = MACRONIX_CHIP.kind;
        return 0;
    }
    reset_to_read();
    return -1;
}

static void win_id()
{
    win_id_entry();
    std::printf("Manufacturer Code : %x\n", read_at(ID_MANUFACTURER));
    std::printf("Device Code : %x\n", read_at(WIN_ID_DEVICE));
    std::printf("First 16k protection Code : %x\n", read_at(WIN_ID_FIRST_16K));
    // A plain register write: the chip stays in identification mode.
    set_bank(ROM_BANK_REG, WIN_LAST_BANK);
    std::printf("Last 16k protection Code : %x\n", read_at(WIN_ID_LAST_16K));
    win_id_exit();
}

static void mx_id()
{
    mx_id_entry();
    std::printf("Manufacturer Code : %x\n", read_at(ID_MANUFACTURER));
    std::printf("Device Code : %x\n", read_at(MX_ID_DEVICE));
    std::printf("First 16k protection Code : %x\n", read_at(MX_ID_FIRST_16K));
    reset_to_read();
}

void disp_id()
{
    if (eeprom_type == FLASH_WINBOND)
        win_id();
    else
        mx_id();
}
