// The two halves of a file path, as the photo files need them.
#pragma once
#include <string>

namespace photos {

// The folder part of path ("." when it has none, "/" for the root).
std::string folder_of(const std::string& path);
// The name after the last slash.
std::string name_of(const std::string& path);

}  // namespace photos
