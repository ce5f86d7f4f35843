// Writes an edited save so that its name never holds anything but the old
// file or the whole, checked new one: the bytes go to a temporary file in the
// same folder, are flushed to the disk, read back and checked, and only then
// is the file renamed into place.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace photos {

struct SaveTarget {
    std::string path;
    bool replace = false;  // an existing file of that name is replaced; else it is refused
    mode_t mode = 0;       // the permissions the file gets
};

// check is given the bytes read back from the disk and returns "" or what is
// wrong with them. Returns "" or the line that says what failed; on failure
// the temporary file is removed and the target is as it was.
std::string write_save(const SaveTarget& target, const std::vector<uint8_t>& bytes,
                       const std::function<std::string(const std::vector<uint8_t>&)>& check);

}  // namespace photos
