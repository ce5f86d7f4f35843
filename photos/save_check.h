// The checks of a save before it is edited and after: that the camera would
// keep it (every protected block it checks verifies), and, after an edit,
// that nothing changed but what the edit was to change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "photos/camera_save.h"

namespace photos {

// "" when the camera would keep the save: the album data, the owner block,
// the list of photos and the information block of every listed slot verify,
// and the list holds only photo numbers (each once) and free slots. Else what
// is wrong, for a message.
std::string check_for_edit(const std::vector<uint8_t>& ram);

// "" when `after` is `before` edited as intended: the check above holds, both
// copies of the list are equal and list `intended`, and every byte outside
// the touched slots (up to slot 0's owner block) and the list with its copy
// is unchanged. Else what is wrong.
std::string check_edit(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const StateVector& intended, const std::vector<int>& touched_slots);

}  // namespace photos
