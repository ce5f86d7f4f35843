// What an edit run of porter-photos is asked to change in a save.
#pragma once
#include <string>
#include <vector>

#include "photos/dither.h"
#include "photos/picture_fit.h"

namespace photos {

// A photo to list anew: a picture into the lowest free slot (--add), or the
// leftover in a free slot listed again (--restore).
struct NewListing {
    bool restore = false;
    int slot = 0;         // --restore SS
    std::string picture;  // --add PICTURE
};

struct Replacement {
    int number;           // the photo's number in the save as read
    std::string picture;
};

struct EditRequest {
    std::vector<NewListing> listings;        // in the order given
    std::vector<Replacement> replacements;
    std::vector<int> deletions;              // photo numbers in the save as read
    std::string output;                      // --output FILE
    bool in_place = false;                   // --in-place
    Fit fit = Fit::Cover;                    // --fit: letterbox
    Dither dither = Dither::Ordered;         // --dither
    bool fit_given = false;
    bool dither_given = false;

    bool any() const { return !listings.empty() || !replacements.empty() || !deletions.empty(); }
};

}  // namespace photos
