// The edits of a save's photo list and slots, as the camera makes them: a new
// photo is numbered one above the highest number in use; a deleted photo's
// slot is marked free and the photos above it are numbered one lower. A new
// photo goes into the lowest free slot that holds no leftover picture, and
// only when every free slot holds one into the lowest of those, so that
// nothing --restore could bring back is lost while there is room.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "photos/camera_save.h"
#include "photos/edit_request.h"
#include "photos/picture.h"

namespace photos {

struct EditPlan {
    StateVector vector{};             // the list after the edit
    struct Placed {
        int slot;
        size_t picture;               // index into the run's pictures
    };
    std::vector<Placed> pictures;     // slots that receive a picture
    std::vector<int> restored;        // slots listed again with their leftover
    std::vector<int> added_slots;     // the slot of each added photo, in order
    std::vector<int> leftovers_lost;  // free slots whose leftover an added photo replaces
    // For the closing line: added and restored photos by their new numbers,
    // replaced and deleted ones by their numbers as read.
    std::vector<int> added_numbers, restored_numbers, replaced_numbers, deleted_numbers;

    // Slots whose bytes may change.
    std::vector<int> touched() const;
};

// Which slots hold a picture (CameraSave::holds_picture), by slot.
using SlotPictures = std::array<bool, SLOTS>;

// Decides every change from the list as read and the slots that hold a
// picture; the pictures are numbered in the order of request.replacements,
// then the adds in the order of request.listings. Returns "" or the line that
// says why the edit cannot be made.
std::string plan_edit(const StateVector& as_read, const SlotPictures& pictured, const EditRequest& request,
                      EditPlan& plan);

// Applies a plan to the bytes of a save: pictures and thumbnails, a valid
// information block for each slot that gets a photo and had none, and the
// list in both copies with its check bytes.
void apply_edit(std::vector<uint8_t>& ram, const EditPlan& plan, const std::vector<Picture>& pictures);

}  // namespace photos
