// Which flash chip answers, the display of its identification codes, and
// the lock codes of its blocks.
#include "flash/identify.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/command.h"
#include "flash/estimate.h"
#include "front/state.h"
#include "link/adapter.h"
#include "rom/cart_bus.h"

// Identification-mode address of the manufacturer code on both chips, in
// the fixed area 0x0000-0x3FFF; each chip's row gives the others.
constexpr uint32_t ID_MANUFACTURER = 0x0000;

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

// Identification mode in and out, by family.
static void id_enter(const flash_chip& chip);
static void id_leave(const flash_chip& chip);

int8_t check_eeprom()
{
    // Each row in turn, in the table's order (the Winbond-type first). A
    // chip that did not answer as one row gets the next row's
    // identification straight away, without the exit of the one before;
    // after the last row the chip gets that row's exit, back to read mode.
    for (const flash_chip* chip : KNOWN_CHIPS) {
        id_enter(*chip);
        if (chip_answers(*chip)) {
            id_leave(*chip);
            eeprom_type = chip->kind;
            return 0;
        }
    }
    id_leave(*KNOWN_CHIPS[sizeof KNOWN_CHIPS / sizeof KNOWN_CHIPS[0] - 1]);
    return -1;
}

static void id_enter(const flash_chip& chip)
{
    switch (chip.family) {
    case FAMILY_WINBOND_TYPE: win_id_entry(); return;
    case FAMILY_MACRONIX_TYPE: mx_id_entry(); return;
    }
}

static void id_leave(const flash_chip& chip)
{
    switch (chip.family) {
    case FAMILY_WINBOND_TYPE: win_id_exit(); return;
    case FAMILY_MACRONIX_TYPE: reset_to_read(); return;
    }
}

// The lock code at flash byte address `flash`, the chip in identification
// mode: the fixed area for bank 0 (no bank-register write), the window
// after a plain bank-register write otherwise (the chip stays in
// identification mode).
static uint8_t read_lock_code(uint32_t flash)
{
    uint8_t bank_value = static_cast<uint8_t>(flash / ROM_BANK_BYTES);
    uint32_t in_bank = flash % ROM_BANK_BYTES;
    if (bank_value == 0)
        return read_at(in_bank);
    set_bank(ROM_BANK_REG, bank_value);
    return read_at(UPPER_WINDOW * PAGE_BYTES + in_bank);
}

static const char* lock_state(uint8_t code) { return (code & LOCK_CODE_BIT) ? "locked" : "not locked"; }

// The -i line on standard error: the chip by its row, and what the lock
// codes just shown say.
static void say_chip(const flash_chip& chip, uint8_t first_code, bool last_read, uint8_t last_code)
{
    std::fprintf(stderr, "porter: flash chip: %s %s (%s, %u banks of 16 KB); first %s %s", chip.name,
                 chip.size_text, size_text(chip_bytes(chip)), static_cast<unsigned>(chip.rom_banks),
                 chip.lock_name, lock_state(first_code));
    if (last_read)
        std::fprintf(stderr, ", last %s %s\n", chip.lock_name, lock_state(last_code));
    else
        std::fprintf(stderr, " (the others are not read by -i)\n");
}

// The three codes both chips show, read at chip's addresses; returns the
// first block's lock code.
static uint8_t print_codes(const flash_chip& chip)
{
    std::printf("Manufacturer Code : %x\n", read_at(ID_MANUFACTURER));
    std::printf("Device Code : %x\n", read_at(chip.id_device));
    uint8_t first = read_at(chip.lock_code_first);
    std::printf("First 16k protection Code : %x\n", first);
    return first;
}

// The codes of chip; the Winbond-type shows its last boot block's lockout
// too, at flash 0x7FFF2 (bank 31, cartridge address 0x7FF2).
void disp_id()
{
    const flash_chip& chip = chip_or_macronix(eeprom_type);
    id_enter(chip);
    uint8_t first = print_codes(chip);
    bool last_read = chip.lock_code_step == 0;
    uint8_t last = 0;
    if (last_read) {
        last = read_lock_code(chip.lock_code_last);
        std::printf("Last 16k protection Code : %x\n", last);
    }
    id_leave(chip);
    say_chip(chip, first, last_read, last);
}

uint32_t lock_blocks(const flash_chip& chip)
{
    return chip_bytes(chip) / chip.lock_block_bytes;
}

// Where the lock code of lock block `block` is read; false for a block the
// chip cannot lock (a chip without a code step locks its first and last
// blocks only).
static bool lock_code_at(const flash_chip& chip, uint32_t block, uint32_t& at)
{
    if (chip.lock_code_step != 0)
        at = chip.lock_code_first + block * chip.lock_code_step;
    else if (block == 0)
        at = chip.lock_code_first;
    else if (block == lock_blocks(chip) - 1)
        at = chip.lock_code_last;
    else
        return false;
    return true;
}

void read_locks(const flash_chip& chip, bool* locked)
{
    uint32_t blocks = lock_blocks(chip);
    id_enter(chip);
    for (uint32_t k = 0; k < blocks; k++) {
        uint32_t at = 0;
        locked[k] = lock_code_at(chip, k, at) && (read_lock_code(at) & LOCK_CODE_BIT);
    }
    id_leave(chip);
}

bool bank_locked(const flash_chip& chip, uint32_t bank_number)
{
    uint32_t at = 0;
    if (!lock_code_at(chip, bank_number * ROM_BANK_BYTES / chip.lock_block_bytes, at))
        return false;
    id_enter(chip);
    bool locked = read_lock_code(at) & LOCK_CODE_BIT;
    id_leave(chip);
    return locked;
}

void say_locked(const flash_chip& chip, uint32_t bank_number)
{
    uint32_t banks = chip.lock_block_bytes / ROM_BANK_BYTES;
    uint32_t first = bank_number / banks * banks;
    if (banks == 1)
        std::fprintf(stderr, "porter: bank %x lies in a %s of the %s chip that is locked: it can be "
                             "neither programmed nor erased\n",
                     static_cast<unsigned>(bank_number), chip.lock_name, chip.size_text);
    else
        std::fprintf(stderr, "porter: bank %x lies in a %s of the %s chip (banks %x-%x) that is "
                             "protected: it can be neither programmed nor erased\n",
                     static_cast<unsigned>(bank_number), chip.lock_name, chip.size_text,
                     static_cast<unsigned>(first), static_cast<unsigned>(first + banks - 1));
}
