// The update command's plan: from what the cartridge holds, the image and
// the chip's row, what to do with every program unit and erase block. The
// method is described once, in update_plan.cpp; the command carries the
// plan out (rom/update.cpp).
#pragma once
#include <cstdint>

#include "flash/chips.h"

constexpr uint32_t MAX_PLAN_BYTES = MAX_CHIP_BANKS * ROM_BANK_BYTES;
constexpr uint32_t MAX_PLAN_UNITS = MAX_PLAN_BYTES / MIN_UNIT_BYTES;
constexpr uint32_t MAX_PLAN_BLOCKS = 64;

// What happens to one program unit and one erase block.
constexpr uint8_t UNIT_LEAVE = 0;    // it holds what it must
constexpr uint8_t UNIT_PROGRAM = 1;  // programmed (after its block's erase, where there is one)
constexpr uint8_t BLOCK_LEAVE = 0;
constexpr uint8_t BLOCK_ERASE = 1;   // erased first, then every unit that must hold data is programmed

// The outcome of planning.
enum plan_result : uint8_t {
    PLAN_READY,        // the tables hold the plan
    PLAN_NEEDS_HELD,   // a block to erase reaches past the image and past what the cartridge
                       // reading holds: read the cartridge up to plan_hold_to and plan again
    PLAN_LOCKED,       // a unit to program or a block to erase lies in a locked block: plan_locked_bank
};

// The plan, filled by plan_update.
extern uint8_t plan_unit[MAX_PLAN_UNITS];      // per program unit of the chip
extern uint8_t plan_block[MAX_PLAN_BLOCKS];    // per erase block of the chip
extern bool plan_bank[MAX_CHIP_BANKS];         // the bank is programmed (and verified) by the plan
extern bool plan_chip_erase;                   // the whole chip is erased first, instead of blocks
extern uint32_t plan_hold_to;                  // bytes of the cartridge the plan needs read
extern uint32_t plan_locked_bank;              // with PLAN_LOCKED: the first bank that meets a lock
extern uint32_t plan_units;                    // units to program
extern uint32_t plan_blocks;                   // blocks to erase
extern uint32_t plan_banks;                    // banks to program
extern uint64_t plan_us;                       // typical time of carrying it out

// Plans the update of chip to image[0 .. image_bytes - 1] (whole banks) from
// the cartridge's reading cart[0 .. held - 1] (at least the image's banks)
// and the lock state of each of its lock blocks (null: none known locked).
plan_result plan_update(const flash_chip& chip, const uint8_t* cart, uint32_t held, const uint8_t* image,
                        uint32_t image_bytes, const bool* locked);
