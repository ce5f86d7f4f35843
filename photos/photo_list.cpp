// Reads the photo list of a save: which slot holds which photo, which are
// free, and what is damaged (photo_list.h).
#include "photos/photo_list.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace photos {

namespace {

std::string hex_byte(uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(b));
    return text;
}

}  // namespace

PhotoList read_photo_list(const CameraSave& save)
{
    PhotoList list;
    StateVector vector = save.state_vector();
    list.copies_differ = vector != save.state_vector_copy();

    std::array<int, SLOTS> slot_of{};  // photo number minus one -> slot, -1 while unseen
    slot_of.fill(-1);
    for (int slot = 0; slot < SLOTS; slot++) {
        uint8_t b = vector[static_cast<size_t>(slot)];
        if (b == FREE_SLOT) {
            list.free_slots.push_back(slot);
        } else if (b > LAST_NUMBER) {
            // This test has to precede any use of slot_of[b], as a raw byte can be as high as 255.
            list.damage.push_back("slot " + std::to_string(slot) + " holds " + hex_byte(b) +
                                  ", neither a photo number nor free");
        } else if (slot_of[b] >= 0) {
            list.damage.push_back("slot " + std::to_string(slot) + " names photo " + std::to_string(b + 1) +
                                  " as slot " + std::to_string(slot_of[b]) + " does");
        } else {
            slot_of[b] = slot;
            list.photos.push_back({b + 1, slot});
        }
    }
    std::sort(list.photos.begin(), list.photos.end(),
              [](const ListedPhoto& a, const ListedPhoto& b) { return a.number < b.number; });
    return list;
}

}  // namespace photos
