// The check of a Pocket Camera save before -lsc writes it into the camera:
// the camera erases every photo at power-on when one of the blocks it
// protects has wrong check bytes, so only a whole save whose protected
// blocks verify is restored (the checks porter-photos makes of a save it
// edits).
#pragma once
#include <cstdint>

// Reads the open save-RAM file fptr (filesize bytes, positioned at its
// start) through mix and checks it; fptr is left open at its start again.
// Returns null when the camera would keep the save, else what is wrong with
// it ("it is 32768 bytes, not a whole camera save of 131072"), a text that
// lasts until the next call.
const char* camera_save_fault();
