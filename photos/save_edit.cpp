// An edit of a camera save planned from its photo list, then applied to its
// bytes (save_edit.h).
#include "photos/save_edit.h"

#include <algorithm>
#include <cstring>

#include "photos/protected_block.h"
#include "photos/thumbnail.h"
#include "photos/tile_decoder.h"

namespace photos {

namespace {

// Turns a request into a plan without touching the save, then carries the plan out on the save's
// bytes. Planning works on a copy of the photo list: requests are checked against the numbers as
// read, then deletions renumber the list, then new listings are appended one by one. Pictures are
// known to the plan only by index, so the caller must load them in the order in which the plan
// counts them. Applying a plan decides nothing about numbers or slots and reports no failure.
constexpr int NO_SLOT = -1;

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The slot listing photo `number` (1-30), or NO_SLOT.
int slot_of(const StateVector& v, int number)
{
    for (int slot = 0; slot < SLOTS; slot++)
        if (v[static_cast<size_t>(slot)] == number - 1)
            return slot;
    return NO_SLOT;
}

int listed_count(const StateVector& v)
{
    return static_cast<int>(std::count_if(v.begin(), v.end(), [](uint8_t b) { return b != FREE_SLOT; }));
}

// Gives 0 for an empty list, so the first photo added to it becomes number 1.
int highest_number(const StateVector& v)
{
    int highest = 0;
    for (uint8_t b : v)
        if (b != FREE_SLOT)
            highest = std::max(highest, b + 1);
    return highest;
}

std::string no_photo(int number, const StateVector& v)
{
    return "there is no photo " + std::to_string(number) + ": the save lists " +
           std::to_string(listed_count(v)) + (listed_count(v) == 1 ? " photo" : " photos");
}

}  // namespace

// A slot whose photo is only deleted is left out, because a deletion changes the list and not the
// slot. No slot appears twice: replacements use listed slots, adds use free ones, and adds pass
// over the slots to be restored.
std::vector<int> EditPlan::touched() const
{
    std::vector<int> slots = restored;
    for (const Placed& p : pictures)
        slots.push_back(p.slot);
    std::sort(slots.begin(), slots.end());
    return slots;
}

// A refusal can come after some entries have been added to the plan, so a plan is usable only when
// "" is returned.
std::string plan_edit(const StateVector& as_read, const SlotPictures& pictured, const EditRequest& request,
                      EditPlan& plan)
{
    size_t picture = 0;
    std::vector<int> seen;
    for (const Replacement& r : request.replacements) {
        if (contains(seen, r.number))
            return "photo " + std::to_string(r.number) + " is replaced twice";
        if (slot_of(as_read, r.number) == NO_SLOT)
            return no_photo(r.number, as_read);
        if (contains(request.deletions, r.number))
            return "photo " + std::to_string(r.number) + " is both replaced and deleted";
        seen.push_back(r.number);
        // Replacements take the first picture indexes and adds continue from there, in the same
        // order as the caller's list of paths.
        plan.pictures.push_back({slot_of(as_read, r.number), picture++});
    }
    seen.clear();
    for (int number : request.deletions) {
        if (contains(seen, number))
            return "photo " + std::to_string(number) + " is deleted twice";
        if (slot_of(as_read, number) == NO_SLOT)
            return no_photo(number, as_read);
        seen.push_back(number);
    }
    std::vector<int> restore_slots;
    for (const NewListing& l : request.listings) {
        if (!l.restore)
            continue;
        if (contains(restore_slots, l.slot))
            return "slot " + std::to_string(l.slot) + " is brought back twice";
        uint8_t b = as_read[static_cast<size_t>(l.slot)];
        // Tested against the list as read, so a slot freed by a deletion in this same edit cannot
        // be brought back by it.
        if (b != FREE_SLOT)
            return "slot " + std::to_string(l.slot) + " is not free: it holds photo " + std::to_string(b + 1);
        restore_slots.push_back(l.slot);
    }
    // Exact because the loops above refused repeated and unknown deletions. With 28 listed, 1
    // deleted and 4 new, 31 would remain, which is refused.
    int after = listed_count(as_read) - static_cast<int>(request.deletions.size()) +
                static_cast<int>(request.listings.size());
    if (after > SLOTS)
        return "the camera holds " + std::to_string(SLOTS) + " photos at most, and this edit would leave " +
               std::to_string(after) + " in the save (it lists " + std::to_string(listed_count(as_read)) + ")";

    // Deletions, all against the numbers as read.
    StateVector v = as_read;
    for (int slot = 0; slot < SLOTS; slot++) {
        uint8_t& b = v[static_cast<size_t>(slot)];
        if (b == FREE_SLOT)
            continue;
        int number = b + 1;
        if (contains(request.deletions, number)) {
            b = FREE_SLOT;
            continue;
        }
        // Each photo drops by the count of deleted numbers below its own, so the order of the
        // deletions does not matter. If 2 and 4 of five photos go, 3 becomes 2 and 5 becomes 3,
        // stored as 1 and 2.
        int below = static_cast<int>(std::count_if(request.deletions.begin(), request.deletions.end(),
                                                   [number](int d) { return d < number; }));
        b = static_cast<uint8_t>(number - below - 1);
    }
    for (int number : request.deletions)
        plan.deleted_numbers.push_back(number);
    for (const Replacement& r : request.replacements)
        plan.replaced_numbers.push_back(r.number);

    // New listings in the order given, each one above the highest in use; an
    // add skips the slots a --restore names, and takes a free slot with a
    // leftover only when none without one is left.
    for (const NewListing& l : request.listings) {
        int number = highest_number(v) + 1;
        // Can happen although the count fits, since the numbers in a save may have gaps: a single
        // photo numbered 30 leaves no higher number.
        if (number > SLOTS)
            return "no photo number is left: the save already numbers a photo " + std::to_string(SLOTS);
        int slot = l.slot;
        if (!l.restore) {
            int blank = NO_SLOT, leftover = NO_SLOT;
            // Runs downwards so that the last slot noted of each kind is the lowest. With 3 and 7
            // free and blank and 1 holding a leftover, blank ends as 3 and is chosen over 1.
            for (int s = SLOTS - 1; s >= 0; s--) {
                if (v[static_cast<size_t>(s)] != FREE_SLOT || contains(restore_slots, s))
                    continue;
                (pictured[static_cast<size_t>(s)] ? leftover : blank) = s;
            }
            slot = blank != NO_SLOT ? blank : leftover;
            // The count check above leaves a free slot for every listing, so this guards the index
            // below rather than an expected case.
            if (slot == NO_SLOT)
                return "no free slot is left for " + l.picture;
            if (slot == leftover)
                plan.leftovers_lost.push_back(slot);
            plan.pictures.push_back({slot, picture++});
            plan.added_numbers.push_back(number);
            plan.added_slots.push_back(slot);
        } else {
            plan.restored.push_back(slot);
            plan.restored_numbers.push_back(number);
        }
        // Entered at once, so that the next listing sees this slot as taken and gets the next
        // higher number.
        v[static_cast<size_t>(slot)] = static_cast<uint8_t>(number - 1);
    }
    plan.vector = v;
    return "";
}

void apply_edit(std::vector<uint8_t>& ram, const EditPlan& plan, const std::vector<Picture>& pictures)
{
    auto give_information = [&ram](int slot) {
        // A slot's own information stays where it verifies; else a blank one.
        ProtectedBlock info = slot_info_block(slot);
        // A replaced photo thus keeps the information its slot already had, and so does a restored
        // one.
        if (block_valid(ram, info))
            return;
        std::memset(&ram[info.data], 0, info.length);
        // Blank data still needs "Magic" and matching check bytes, or the slot would fail
        // check_for_edit once it is listed.
        seal_block(ram, info);
    };
    for (const EditPlan::Placed& p : plan.pictures) {
        size_t base = FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(p.slot);
        const Picture& photo = pictures[p.picture];
        encode_tiles(photo, &ram[base]);
        encode_tiles(make_thumbnail(photo), &ram[base + SLOT_THUMBNAIL]);
        give_information(p.slot);
    }
    // The picture of a restored slot is already in place, so only its information block may need
    // repair.
    for (int slot : plan.restored)
        give_information(slot);
    std::copy(plan.vector.begin(), plan.vector.end(), ram.begin() + static_cast<long>(STATE_VECTOR));
    // Follows the copying of the list, as the check bytes and the second copy are made from it.
    seal_block(ram, vector_block());
}

}  // namespace photos
