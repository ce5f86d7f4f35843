// Lookup of the flash chip table by flash kind.
#include "flash/chips.h"

const flash_chip* const KNOWN_CHIPS[2] = {&WINBOND_CHIP, &MACRONIX_CHIP};

const flash_chip* chip_of(uint8_t kind)
{
    for (const flash_chip* chip : KNOWN_CHIPS) {
        if (chip->kind == kind)
            return chip;
    }
    return nullptr;
}

const flash_chip& chip_or_macronix(uint8_t kind)
{
    const flash_chip* chip = chip_of(kind);
    return chip ? *chip : MACRONIX_CHIP;
}

void SetSramBank()
{
    // Not chip_or_macronix, which would give an unlisted kind RAM_BANKS_1M instead of 0.
    const flash_chip* chip = chip_of(eeprom_type);
    bank_size = chip ? chip->ram_banks : 0;
}
