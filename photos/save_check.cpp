// Checks a save as the camera would at power-on, and an edited save
// against the one it came from (save_check.h).
#include "photos/save_check.h"

#include <algorithm>
#include <cstdio>

#include "photos/protected_block.h"

namespace photos {

// Decides whether a save may be edited, and whether an edited one differs from its source only
// where the plan allows. Both checks stop at the first fault and return its text. The check after
// an edit repeats the one before it, then compares the list with the plan and every remaining byte
// with the source.
std::string check_for_edit(const std::vector<uint8_t>& ram)
{
    // Must come first: the block checks below index the bytes without testing the size.
    if (ram.size() != SAVE_SIZE)
        return "it is not " + std::to_string(SAVE_SIZE) + " bytes long";
    for (const ProtectedBlock& block : {album_block(), owner_block(), vector_block()}) {
        std::string fault = block_fault(ram, block);
        if (!fault.empty())
            return fault;
    }
    StateVector v;
    std::copy(ram.begin() + static_cast<long>(STATE_VECTOR), ram.begin() + static_cast<long>(STATE_VECTOR + SLOTS),
              v.begin());
    std::vector<bool> seen(SLOTS, false);
    for (int slot = 0; slot < SLOTS; slot++) {
        uint8_t b = v[static_cast<size_t>(slot)];
        if (b == FREE_SLOT)
            continue;
        char value[8];
        std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned>(b));
        // The value is used as an index into seen, so its range is settled first. Values count
        // from zero: 4 means photo 5.
        if (b > LAST_NUMBER)
            return "the list of photos gives slot " + std::to_string(slot) + " " + value +
                   ", neither a photo number nor free";
        if (seen[b])
            return "the list of photos names photo " + std::to_string(b + 1) + " twice";
        seen[b] = true;
        // Reached for listed slots only; a free slot with a broken information block does not make
        // the save damaged.
        std::string fault = block_fault(ram, slot_info_block(slot));
        if (!fault.empty())
            return fault + " (photo " + std::to_string(b + 1) + ")";
    }
    return "";
}

std::string check_edit(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const StateVector& intended, const std::vector<int>& touched_slots)
{
    if (after.size() != before.size())
        return "it is " + std::to_string(after.size()) + " bytes long";
    std::string fault = check_for_edit(after);
    if (!fault.empty())
        return fault;
    ProtectedBlock list = vector_block();
    if (!copy_equal(after, list))
        return "the two copies of the list of photos differ";
    // The first copy is enough here, as the two were just found equal.
    if (!std::equal(intended.begin(), intended.end(), after.begin() + static_cast<long>(STATE_VECTOR)))
        return "the photos listed are not those intended";
    std::vector<bool> may_change(after.size(), false);
    // One run from the first byte of the list to the end of its copy.
    std::fill(may_change.begin() + static_cast<long>(list.data),
              may_change.begin() + static_cast<long>(list.copy + (list.end() - list.data)), true);
    for (int slot : touched_slots) {
        size_t base = FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(slot);
        // The end of the slot stays barred, since in slot 0 it holds the owner block.
        std::fill(may_change.begin() + static_cast<long>(base),
                  may_change.begin() + static_cast<long>(base + SLOT_EDITABLE), true);
    }
    for (size_t k = 0; k < after.size(); k++)
        if (!may_change[k] && after[k] != before[k]) {
            char at[32];
            std::snprintf(at, sizeof at, "0x%05zX", k);
            return std::string("byte ") + at + " changed, which the edit was not to change";
        }
    return "";
}

}  // namespace photos
