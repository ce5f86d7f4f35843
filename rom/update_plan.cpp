// The update method (-u), for every chip in the row table.
//
// The cartridge's reading is compared with the image unit by unit. A unit
// that is equal is left alone. A unit that differs is programmed; on a chip
// whose programming erases the unit first that is all, on any other the
// program can only clear bits, so a unit that needs a bit set makes its
// erase block be erased first. An erased block gets back everything it must
// hold: the image's units in it, and, where the block reaches past the
// image, what the cartridge held there (read twice before anything is
// erased, and kept in a file beside the image until it is back); units that
// must hold only erased bytes are not programmed.
//
// Erasing the whole chip instead of its blocks is chosen by a rule over
// those counts: only when the image fills the chip (a chip erase would take
// what lies past a smaller image), when no block is locked (a locked block
// keeps its data through a chip erase, or stops it), and when the chip erase
// with the programming of every unit that holds data takes less time, by the
// row's typical times, than the block erases with the programming they need.
//
// A plan that would program or erase inside a locked block is refused
// before anything is done. The command then carries the plan out bank by
// bank with the write command's bank routine (each unit read back, the bank
// verified), and compares every bank it programmed once more at the end.
#include "rom/update_plan.h"

#include <cstring>

#include "flash/estimate.h"

uint8_t plan_unit[MAX_PLAN_UNITS];
uint8_t plan_block[MAX_PLAN_BLOCKS];
bool plan_bank[MAX_CHIP_BANKS];
bool plan_chip_erase;
uint32_t plan_hold_to;
uint32_t plan_locked_bank;
uint32_t plan_units;
uint32_t plan_blocks;
uint32_t plan_banks;
uint64_t plan_us;

static bool all_erased(const uint8_t* p, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        if (p[k] != ERASED_BYTE)
            return false;
    }
    return true;
}

// True when programming `want` over `now` gives `want`: every bit it needs
// is already set.
static bool only_clears(const uint8_t* now, const uint8_t* want, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        if ((now[k] & want[k]) != want[k])
            return false;
    }
    return true;
}

static void clear_plan()
{
    std::memset(plan_unit, UNIT_LEAVE, sizeof plan_unit);
    std::memset(plan_block, BLOCK_LEAVE, sizeof plan_block);
    std::memset(plan_bank, 0, sizeof plan_bank);
    plan_chip_erase = false;
    plan_hold_to = 0;
    plan_locked_bank = 0;
    plan_units = 0;
    plan_blocks = 0;
    plan_banks = 0;
    plan_us = 0;
}

// Whether any byte of [from, to) lies in a locked block.
static bool meets_lock(const flash_chip& chip, const bool* locked, uint32_t from, uint32_t to)
{
    if (!locked || from >= to)
        return false;
    for (uint32_t k = from / chip.lock_block_bytes; k <= (to - 1) / chip.lock_block_bytes; k++) {
        if (locked[k])
            return true;
    }
    return false;
}

// What unit u must hold: the image's bytes, or past the image what the
// cartridge held.
static const uint8_t* target(const flash_chip& chip, const uint8_t* cart, const uint8_t* image,
                             uint32_t image_bytes, uint32_t u)
{
    uint32_t at = u * chip.unit_bytes;
    return at < image_bytes ? image + at : cart + at;
}

// Units whose target holds data in [from, to): what an erase there makes
// the plan program.
static uint32_t data_units(const flash_chip& chip, const uint8_t* cart, const uint8_t* image,
                           uint32_t image_bytes, uint32_t from, uint32_t to, bool mark)
{
    uint32_t count = 0;
    for (uint32_t u = from / chip.unit_bytes; u < to / chip.unit_bytes; u++) {
        bool data = !all_erased(target(chip, cart, image, image_bytes, u), chip.unit_bytes);
        if (mark)
            plan_unit[u] = data ? UNIT_PROGRAM : UNIT_LEAVE;
        count += data;
    }
    return count;
}

plan_result plan_update(const flash_chip& chip, const uint8_t* cart, uint32_t held, const uint8_t* image,
                        uint32_t image_bytes, const bool* locked)
{
    clear_plan();
    const uint32_t unit = chip.unit_bytes;
    const uint32_t units = image_bytes / unit;
    const uint32_t block = chip.erase_block_bytes;
    const uint32_t banks = image_bytes / ROM_BANK_BYTES;
    const uint64_t bank_check_us = 2 * bank_read_us();  // after programming and in the verify pass

    // Units that differ, and the blocks that need an erase.
    bool needs_erase[MAX_PLAN_BLOCKS] = {};
    for (uint32_t u = 0; u < units; u++) {
        const uint8_t* want = image + u * unit;
        const uint8_t* now = cart + u * unit;
        if (std::memcmp(want, now, unit) == 0)
            continue;
        plan_unit[u] = UNIT_PROGRAM;
        if (!chip.unit_erases_first && !only_clears(now, want, unit))
            needs_erase[u * unit / block] = true;
    }

    // The cost of the plan by blocks: erases, and the programming of what
    // differs or of all an erased block must hold, each programmed bank
    // checked twice.
    uint64_t by_blocks = 0;
    uint32_t erases = 0;
    for (uint32_t k = 0; block && k * block < image_bytes; k++) {
        if (needs_erase[k]) {
            erases++;
            by_blocks += chip.block_erase_us;
        }
    }
    for (uint32_t b = 0; b < banks; b++) {
        uint32_t from = b * ROM_BANK_BYTES;
        uint32_t in_bank = 0;
        bool erased = block && needs_erase[from / block];
        if (erased)
            in_bank = data_units(chip, cart, image, image_bytes, from, from + ROM_BANK_BYTES, false);
        else
            for (uint32_t u = from / unit; u < (from + ROM_BANK_BYTES) / unit; u++)
                in_bank += plan_unit[u];
        if (erased || in_bank)
            by_blocks += in_bank * unit_write_us(chip) + bank_check_us;
    }
    uint64_t by_chip = chip.chip_erase_us;
    for (uint32_t b = 0; b < banks; b++) {
        uint32_t from = b * ROM_BANK_BYTES;
        by_chip += data_units(chip, cart, image, image_bytes, from, from + ROM_BANK_BYTES, false) *
                       unit_write_us(chip) +
                   bank_check_us;
    }
    bool any_lock = false;
    for (uint32_t k = 0; locked && k < chip_bytes(chip) / chip.lock_block_bytes; k++)
        any_lock = any_lock || locked[k];
    plan_chip_erase = image_bytes == chip_bytes(chip) && !any_lock && erases > 0 && by_chip < by_blocks;

    if (plan_chip_erase) {
        data_units(chip, cart, image, image_bytes, 0, image_bytes, true);
        for (uint32_t b = 0; b < banks; b++)
            plan_bank[b] = true;
        plan_us = by_chip;
    } else {
        plan_us = by_blocks;
        // Erased blocks: all they must hold, past the image too.
        for (uint32_t k = 0; block && k * block < image_bytes; k++) {
            if (!needs_erase[k])
                continue;
            plan_block[k] = BLOCK_ERASE;
            plan_blocks++;
            uint32_t from = k * block;
            uint32_t to = from + block;
            if (to > image_bytes && to > plan_hold_to)
                plan_hold_to = to;
            uint32_t known = to <= held ? to : (held > from ? held : from);
            data_units(chip, cart, image, image_bytes, from, known, true);
            for (uint32_t b = from / ROM_BANK_BYTES; b < to / ROM_BANK_BYTES; b++)
                plan_bank[b] = true;
        }
        for (uint32_t u = 0; u < units; u++) {
            if (plan_unit[u] == UNIT_PROGRAM)
                plan_bank[u * unit / ROM_BANK_BYTES] = true;
        }
    }

    for (uint32_t u = 0; u < MAX_PLAN_BYTES / unit && u < MAX_PLAN_UNITS; u++)
        plan_units += plan_unit[u];
    for (uint32_t b = 0; b < MAX_CHIP_BANKS; b++)
        plan_banks += plan_bank[b];

    // A lock met by a unit to program or a block to erase refuses the plan.
    bool met = false;
    for (uint32_t b = 0; b < MAX_CHIP_BANKS && !met; b++) {
        if (!plan_bank[b])
            continue;
        uint32_t from = b * ROM_BANK_BYTES;
        bool erased = block && plan_block[from / block] == BLOCK_ERASE;
        for (uint32_t u = from / unit; u < (from + ROM_BANK_BYTES) / unit && !met; u++) {
            if ((erased || plan_unit[u]) && meets_lock(chip, locked, u * unit, (u + 1) * unit)) {
                met = true;
                plan_locked_bank = b;
            }
        }
    }
    if (met)
        return PLAN_LOCKED;
    return plan_hold_to > held ? PLAN_NEEDS_HELD : PLAN_READY;
}
