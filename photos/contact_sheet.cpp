// Lays out the contact sheet: the photos six to a row, each framed and
// numbered, enlarged as a whole (contact_sheet.h).
#include "photos/contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "photos/digit_font.h"

namespace photos {

// Rows round up: 7 photos give (7 + 5) / 6 = 2 rows of 6 columns, while 4 photos give one row only
// 4 wide.
SheetLayout::SheetLayout(int photos)
    : photos_(photos), columns_(std::min(photos, SHEET_COLUMNS)), rows_((photos + SHEET_COLUMNS - 1) / SHEET_COLUMNS)
{
}

int SheetLayout::width() const { return SHEET_GAP + columns_ * (PHOTO_WIDTH + SHEET_GAP); }

int SheetLayout::height() const { return SHEET_GAP + rows_ * (PHOTO_HEIGHT + SHEET_LABEL + SHEET_GAP); }

SheetCell SheetLayout::cell(int k) const
{
    return {SHEET_GAP + (k % SHEET_COLUMNS) * (PHOTO_WIDTH + SHEET_GAP),
            SHEET_GAP + (k / SHEET_COLUMNS) * (PHOTO_HEIGHT + SHEET_LABEL + SHEET_GAP)};
}

Picture make_contact_sheet(const std::vector<Picture>& photos, const std::vector<int>& numbers)
{
    int count = static_cast<int>(photos.size());
    SheetLayout layout(count);
    Picture sheet(layout.width(), layout.height(), LIGHTEST);
    for (int k = 0; k < count; k++) {
        SheetCell cell = layout.cell(k);
        // A one-pixel frame, so that a light photo's edge still shows.
        sheet.fill(cell.x - 1, cell.y - 1, PHOTO_WIDTH + 2, PHOTO_HEIGHT + 2, DARKEST);
        // Must follow the fill, which would otherwise cover the photo.
        sheet.paste(photos[static_cast<size_t>(k)], cell.x, cell.y);

        char text[8];
        std::snprintf(text, sizeof text, "%02d", numbers[static_cast<size_t>(k)]);
        Picture label = render_digits(text, LABEL_DOT, DARKEST);
        // Centres the label: two digits are 22 x 14 pixels, so it starts 53 pixels in and 2 below
        // the photo.
        int label_x = cell.x + (PHOTO_WIDTH - label.width()) / 2;
        int label_y = cell.y + PHOTO_HEIGHT + (SHEET_LABEL - label.height()) / 2;
        sheet.paste(label, label_x, label_y);
    }
    return sheet;
}

}  // namespace photos
