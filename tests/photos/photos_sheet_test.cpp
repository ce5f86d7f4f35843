// The contact sheet: listed photos in camera order, six to a row, framed,
// each with its number under it.
#include <gtest/gtest.h>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// The sheet's geometry at scale 1, as the manual states it.
constexpr int GAP = 8;
constexpr int PITCH_X = 136;  // photo width and one gap
constexpr int PITCH_Y = 138;  // photo height, the number strip and one gap
constexpr int LABEL = 18;

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

// The dark pixels in a rectangle of the sheet.
Box ink(const Shades& sheet, int x0, int y0, int w, int h)
{
    Box b;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            if (sheet.at(x, y) == 3) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

Shades sheet_of(const std::string& path)
{
    Png png = read_png(path);
    EXPECT_TRUE(png.ok) << png.error;
    return shades_of(png);
}

// The number strip under the photo at x, y.
std::vector<uint8_t> label_pixels(const Shades& sheet, int x, int y)
{
    std::vector<uint8_t> p;
    for (int row = y + HEIGHT; row < y + HEIGHT + LABEL; row++)
        for (int col = x; col < x + WIDTH; col++)
            p.push_back(sheet.at(col, row));
    return p;
}

}  // namespace

TEST(PhotosSheet, PlacesEachPhotoAtItsRowAndColumnInCameraOrder)
{
    TempDir tmp;
    SaveBuilder save;
    // Eight photos in slots out of order; numbers 1-8 in camera order.
    const int slots[8] = {21, 3, 0, 17, 9, 28, 5, 14};
    for (int k = 0; k < 8; k++)
        save.list(slots[k], k + 1);
    save.write(tmp.file("camera.sav"));

    auto r = run_photos({"--sheet", tmp.file("sheet.png"), tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "8 photos written to " + tmp.file("out") + ", contact sheet " + tmp.file("sheet.png") + "\n");
    Shades sheet = sheet_of(tmp.file("sheet.png"));
    ASSERT_EQ(sheet.width, GAP + 6 * PITCH_X);
    ASSERT_EQ(sheet.height, GAP + 2 * PITCH_Y);

    std::vector<std::vector<uint8_t>> labels;
    for (int k = 0; k < 8; k++) {
        int x = GAP + (k % 6) * PITCH_X, y = GAP + (k / 6) * PITCH_Y;
        const Shades& photo = save.picture(slots[k]);
        int wrong = 0;
        for (int py = 0; py < HEIGHT; py++)
            for (int px = 0; px < WIDTH; px++)
                wrong += sheet.at(x + px, y + py) != photo.at(px, py);
        EXPECT_EQ(wrong, 0) << "photo " << k + 1 << " at " << x << "," << y;
        // Framed: the pixels just outside the photo are dark.
        for (int px = -1; px <= WIDTH; px++)
            ASSERT_EQ(sheet.at(x + px, y - 1), 3) << "frame of photo " << k + 1;
        // Its number: two 5 x 7 digits of 2 x 2 dots, centred under it.
        Box b = ink(sheet, x, y + HEIGHT + 1, WIDTH, LABEL - 1);
        // Their box is 22 x 14 pixels; a digit may leave its edge columns blank.
        int box_left = x + (WIDTH - 22) / 2, box_top = y + HEIGHT + (LABEL - 14) / 2;
        EXPECT_GE(b.left, box_left) << "label of photo " << k + 1;
        EXPECT_LE(b.left, box_left + 2) << "label of photo " << k + 1;
        EXPECT_LE(b.right, box_left + 21) << "label of photo " << k + 1;
        EXPECT_GE(b.right, box_left + 19) << "label of photo " << k + 1;
        EXPECT_EQ(b.top, box_top) << "label of photo " << k + 1;
        EXPECT_EQ(b.bottom, box_top + 13) << "label of photo " << k + 1;
        labels.push_back(label_pixels(sheet, x, y));
    }
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++)
            EXPECT_NE(labels[a], labels[b]) << "labels of photos " << a + 1 << " and " << b + 1;
    // The cells the sheet does not use are blank.
    EXPECT_EQ(ink(sheet, GAP + 2 * PITCH_X - 1, GAP + PITCH_Y - 1, 4 * PITCH_X, PITCH_Y).right, -1);
}

TEST(PhotosSheet, NumbersWithGapsPackInCameraOrderAndTheSheetScalesWhole)
{
    TempDir tmp;
    SaveBuilder save;
    save.list(10, 30);
    save.list(2, 4);
    save.list(6, 9);
    save.write(tmp.file("camera.sav"));

    auto r1 = run_photos({"--sheet", tmp.file("one.png"), tmp.file("camera.sav"), tmp.file("a")});
    ASSERT_EQ(r1.status, 0) << r1.err;
    Shades one = sheet_of(tmp.file("one.png"));
    ASSERT_EQ(one.width, GAP + 3 * PITCH_X);
    ASSERT_EQ(one.height, GAP + PITCH_Y);
    const int in_order[3] = {2, 6, 10};  // photos 4, 9, 30
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(one.at(GAP + k * PITCH_X, GAP), save.picture(in_order[k]).at(0, 0));
    EXPECT_EQ(one.at(GAP + 2 * PITCH_X + WIDTH - 1, GAP), save.picture(10).at(WIDTH - 1, 0));

    auto r2 = run_photos({"--scale", "2", "--sheet", tmp.file("two.png"), tmp.file("camera.sav"), tmp.file("b")});
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_TRUE(sheet_of(tmp.file("two.png")) == enlarged(one, 2));
}

TEST(PhotosSheet, NoListedPhotosNoSheet)
{
    TempDir tmp;
    SaveBuilder().write(tmp.file("camera.sav"));
    auto r = run_photos({"--sheet", tmp.file("sheet.png"), tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 photos written to " + tmp.file("out") + "; no contact sheet, as the camera lists no photos\n");
    EXPECT_FALSE(testsupport::file_exists(tmp.file("sheet.png")));
    EXPECT_TRUE(list_dir(tmp.file("out")).empty());
}
