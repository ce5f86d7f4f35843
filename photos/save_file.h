// Writes an edited save so that its name never holds anything but the old
// file or the whole, checked new one: the bytes go to a temporary file in the
// same folder, are read back and checked, and only then is the file flushed
// to the disk and given its name (the project's one replacement routine).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/replace_file.h"

namespace photos {

// porter-photos' temporary files: .porter-photos- and six letters.
constexpr const char* TEMP_PREFIX = ".porter-photos-";

struct SaveTarget {
    std::string path;
    bool replace = false;        // an existing file of that name is replaced; else it is refused
    bool check_unchanged = false;  // placed only while the file there is still as read
    file_state read_as{};        // the file as it was read, when check_unchanged
};

// check is given the bytes read back from the disk and returns "" or what is
// wrong with them. Returns "" or the line that says what failed; on failure
// the temporary file is removed and the target is as it was.
std::string write_save(const SaveTarget& target, const std::vector<uint8_t>& bytes,
                       const std::function<std::string(const std::vector<uint8_t>&)>& check);

// The line for a file that cannot be replaced, by the replacement's code.
std::string cannot_replace(const std::string& path, int code);

}  // namespace photos
