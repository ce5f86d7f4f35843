// Writes pictures as PNG files through the system's libpng, so that no
// reader ever sees a half-written file.
#pragma once
#include <string>

#include "fileio/replace_file.h"
#include "photos/palette.h"
#include "photos/picture.h"

namespace photos {

// One PNG file on its way to its place: written under a temporary name in
// the same folder, then given its name (the project's one replacement
// routine). A temporary file that is not placed is removed when the object
// goes. With overwrite false an existing file of that name is kept and refused.
class PendingPng {
public:
    PendingPng(std::string path, bool overwrite);
    PendingPng(PendingPng&& other) noexcept;
    PendingPng(const PendingPng&) = delete;
    PendingPng& operator=(const PendingPng&) = delete;
    PendingPng& operator=(PendingPng&&) = delete;
    ~PendingPng();

    // Encodes the picture into the temporary file and flushes it to the
    // disk; returns "" or the line that says what failed (nothing is left).
    std::string write(const Picture& picture, const Palette& palette);
    // Gives the written file its name. Returns "" or the line that says why not.
    std::string place();

private:
    std::string path_;
    bool overwrite_;
    file_replacement replacement_{};  // pending while replacement_.temp is not empty
};

}  // namespace photos
