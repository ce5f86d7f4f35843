// The contact sheet: every listed photo in camera order, six to a row, each
// framed with its number under it. Sizes below are at scale 1; the sheet is
// enlarged as a whole.
#pragma once
#include <vector>

#include "photos/photo_list.h"
#include "photos/picture.h"

namespace photos {

constexpr int PHOTO_WIDTH = 128;
constexpr int PHOTO_HEIGHT = 112;
constexpr int SHEET_COLUMNS = 6;
constexpr int SHEET_GAP = 8;     // around the sheet and between photos
constexpr int SHEET_LABEL = 18;  // the strip under a photo holding its number
constexpr int LABEL_DOT = 2;     // the number's glyph pixels are 2 x 2

// Where the k-th photo on a sheet (0 first) goes.
struct SheetCell {
    int x, y;  // top left pixel of the photo
};

class SheetLayout {
public:
    explicit SheetLayout(int photos);

    int width() const;
    int height() const;
    SheetCell cell(int k) const;

private:
    int photos_;
    int columns_;
    int rows_;
};

// The sheet of the given photos in the order given, with their numbers.
// photos and numbers have the same length, at least one.
Picture make_contact_sheet(const std::vector<Picture>& photos, const std::vector<int>& numbers);

}  // namespace photos
