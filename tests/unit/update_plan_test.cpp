// The update command's planner on tiny chips: rows shaped like the real
// ones but with 4 KB program units and a few 16 KB banks, so that a case's
// contents are a string with one character a unit. Each character fills
// its unit with that hex digit twice: '7' is 0x77, '3' clears bits of it,
// '8' needs bits set (an erase first on a chip that programs only clears),
// 'F' is erased flash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rom/update_plan.h"

namespace {

constexpr uint32_t UNIT = 0x1000;

// Four banks, two erase blocks of two banks, each lockable; programming
// only clears bits.
constexpr flash_chip erase_blocks_chip(uint32_t chip_erase_us, uint8_t banks = 4, uint32_t block = 0x8000)
{
    flash_chip c = MACRONIX_CHIP;
    c.rom_banks = banks;
    c.unit_bytes = UNIT;
    c.erase_block_bytes = block;
    c.erase_blocks = banks * ROM_BANK_BYTES / block;
    c.lock_block_bytes = block;
    c.unit_program_us = 1000;
    c.block_erase_us = 100000;
    c.chip_erase_us = chip_erase_us;
    return c;
}
constexpr flash_chip BLOCKS = erase_blocks_chip(10000000);  // a chip erase that never pays
constexpr flash_chip QUICK_CHIP_ERASE = erase_blocks_chip(1000);
constexpr flash_chip EIGHT_BANKS = erase_blocks_chip(10000000, 8, 0x10000);

// Two banks whose units erase themselves; the two ends lock.
constexpr flash_chip self_erasing_chip()
{
    flash_chip c = WINBOND_CHIP;
    c.rom_banks = 2;
    c.unit_bytes = UNIT;
    return c;
}
constexpr flash_chip SELF_ERASING = self_erasing_chip();

std::vector<uint8_t> contents(const std::string& units)
{
    std::vector<uint8_t> bytes;
    for (char c : units) {
        if (c == ' ')
            continue;
        uint8_t digit = static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16));
        bytes.insert(bytes.end(), UNIT, static_cast<uint8_t>(digit * 0x11));
    }
    return bytes;
}

std::string without_spaces(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

struct PlanCase {
    const char* name;
    const flash_chip* chip;
    std::string cart;            // the whole chip, one character a unit
    std::string image;           // whole banks from bank 0
    uint32_t held_banks;         // banks of the cart reading given to the planner
    std::vector<bool> locked;    // per lock block; empty: none known
    plan_result result;
    std::string units;           // per unit of the chip: '.' left, 'P' programmed
    std::string blocks;          // per erase block: '.' left, 'E' erased first
    std::string banks;           // per bank: '.' left, 'P' programmed and verified
    bool chip_erase = false;
    uint32_t locked_bank = 0;
    uint32_t hold_to_banks = 0;
};

TEST(UpdatePlan, TableOfSmallChips)
{
    const std::string full = "7777 7777 7777 7777";
    const std::vector<PlanCase> cases = {
        {"equal", &BLOCKS, full, full, 4, {}, PLAN_READY, "................", "..", "...."},
        {"bits cleared only", &BLOCKS, full, "7737 7777 7777 7737", 4, {}, PLAN_READY, "..P...........P.", "..",
         "P..P"},
        // Bank 2's second unit needs a bit set: block 1 is erased and gets
        // back every unit that holds data; the erased one stays as it is.
        {"an erase needed", &BLOCKS, full, "7777 7777 F877 7777", 4, {}, PLAN_READY, ".........PPPPPPP", ".E",
         "..PP"},
        {"bits cleared beside an erase", &BLOCKS, full, "3777 7777 F877 7777", 4, {}, PLAN_READY,
         "P........PPPPPPP", ".E", "P.PP"},
        // Both blocks need an erase and the chip erase is quicker: every
        // unit with data is programmed after it, no block is erased alone.
        {"the chip erase wins", &QUICK_CHIP_ERASE, full, "8FFF FFFF F8FF FFFF", 4, {}, PLAN_READY,
         "P........P......", "..", "PPPP", true},
        {"the block erases win", &BLOCKS, full, "8FFF FFFF F8FF FFFF", 4, {}, PLAN_READY, "P........P......", "EE",
         "PPPP"},
        // A locked block keeps its data through a chip erase: the blocks are
        // erased one by one, and the locked one is not touched.
        {"a locked block untouched", &QUICK_CHIP_ERASE, full, "7777 7777 F877 7777", 4, {true, false},
         PLAN_READY, ".........PPPPPPP", ".E", "..PP"},
        {"a locked block", &BLOCKS, full, "7777 7777 F877 7777", 4, {false, true}, PLAN_LOCKED,
         ".........PPPPPPP", ".E", "..PP", false, 2},
        {"bits cleared in a locked block", &BLOCKS, full, "7777 7737 7777 7777", 4, {true, false}, PLAN_LOCKED,
         "......P.........", "..", ".P..", false, 1},
        // The image's two banks end inside the first 64 KB block, which
        // needs an erase: the planner asks for banks 2-3, then programs back
        // what holds data there (bank 3 is erased flash: left).
        {"an image shorter than the chip, first pass", &EIGHT_BANKS,
         "7777 7777 7777 FFFF 7777 7777 7777 7777", "7877 7777", 2, {}, PLAN_NEEDS_HELD,
         "PPPPPPPP........................", "E.", "PPPP....", false, 0, 4},
        {"an image shorter than the chip", &EIGHT_BANKS, "7777 7777 7777 FFFF 7777 7777 7777 7777", "7877 7777",
         4, {}, PLAN_READY, "PPPPPPPPPPPP....................", "E.", "PPPP....", false, 0, 4},
        // Past the image nothing is planned where no erase reaches.
        {"an image shorter than the chip, no erase", &EIGHT_BANKS, "7777 7777 7777 FFFF 7777 7777 7777 7777",
         "7737 7777", 2, {}, PLAN_READY, "..P.............................", "..", "P......."},
        {"units that erase themselves", &SELF_ERASING, "7777 7777", "7877 7777", 2, {}, PLAN_READY, ".P......", "",
         "P."},
        {"units that erase themselves, locked end", &SELF_ERASING, "7777 7777", "7777 7787", 2, {false, true},
         PLAN_LOCKED, "......P.", "", ".P", false, 1},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const flash_chip& chip = *c.chip;
        std::vector<uint8_t> cart = contents(c.cart);
        std::vector<uint8_t> image = contents(c.image);
        ASSERT_EQ(cart.size(), chip_bytes(chip));
        bool locked[MAX_CHIP_BANKS] = {};
        for (size_t k = 0; k < c.locked.size(); ++k)
            locked[k] = c.locked[k];
        plan_result result = plan_update(chip, cart.data(), c.held_banks * ROM_BANK_BYTES, image.data(),
                                         static_cast<uint32_t>(image.size()), c.locked.empty() ? nullptr : locked);
        EXPECT_EQ(result, c.result);
        std::string units, blocks, banks;
        for (uint32_t u = 0; u < chip_bytes(chip) / UNIT; ++u)
            units += plan_unit[u] == UNIT_PROGRAM ? 'P' : '.';
        for (uint32_t k = 0; k < chip.erase_blocks; ++k)
            blocks += plan_block[k] == BLOCK_ERASE ? 'E' : '.';
        for (uint32_t b = 0; b < chip.rom_banks; ++b)
            banks += plan_bank[b] ? 'P' : '.';
        EXPECT_EQ(units, without_spaces(c.units));
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(banks, c.banks);
        EXPECT_EQ(plan_chip_erase, c.chip_erase);
        if (c.result == PLAN_LOCKED) {
            EXPECT_EQ(plan_locked_bank, c.locked_bank);
        }
        EXPECT_EQ(plan_hold_to, c.hold_to_banks * ROM_BANK_BYTES);
    }
}

}  // namespace
