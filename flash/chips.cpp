// Lookup of the flash chip table by flash kind.
#include "flash/chips.h"

static const flash_chip* const KNOWN_CHIPS[] = {&WINBOND_CHIP, &MACRONIX_CHIP};

const flash_chip* chip_of(uint8_t kind)
{
    for (const flash_chip* chip : KNOWN_CHIPS) {
        if (chip->kind == kind)
            return chip;
    }
    return nullptr;
}
