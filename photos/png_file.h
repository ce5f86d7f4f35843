// Writes pictures as PNG files through the system's libpng, so that no
// reader ever sees a half-written file.
#pragma once
#include <string>

#include "photos/palette.h"
#include "photos/picture.h"

namespace photos {

// One PNG file on its way to its place: written under a temporary name in
// the same folder, then renamed into place. A temporary file that is not
// placed is removed when the object goes.
class PendingPng {
public:
    explicit PendingPng(std::string path);
    PendingPng(PendingPng&& other) noexcept;
    PendingPng(const PendingPng&) = delete;
    PendingPng& operator=(const PendingPng&) = delete;
    PendingPng& operator=(PendingPng&&) = delete;
    ~PendingPng();

    // Encodes the picture into the temporary file and flushes it to the
    // disk; returns "" or the line that says what failed (nothing is left).
    std::string write(const Picture& picture, const Palette& palette);
    // Gives the written file its name; with overwrite false an existing file
    // of that name is kept and refused. Returns "" or the line that says why not.
    std::string place(bool overwrite);

private:
    void discard();

    std::string path_;
    std::string temp_;  // the temporary file while there is one
};

}  // namespace photos
