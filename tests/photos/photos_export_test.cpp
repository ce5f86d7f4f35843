// porter-photos on saves made here: the listed photos come back pixel for
// pixel, numbered as the camera numbers them; free slots only on request.
#include <gtest/gtest.h>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// Two padded digits make name order the same as number order, so photo-03.png comes before
// photo-30.png in the listings compared below.
std::string photo_name(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "photo-%02d.png", n);
    return name;
}

// Slots count from 0 and photos from 1, so the names run from free-slot-00.png to
// free-slot-29.png.
std::string free_name(int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "free-slot-%02d.png", slot);
    return name;
}

// Four photos listed out of slot order and with gaps in the numbering; the
// other slots are free, holding the leftovers of earlier photos.
struct Listing {
    int slot;
    int number;
};
// Slot and number differ in a way no fixed offset explains: slot 4 holds photo 1, slot 0 holds
// photo 3. The first and last slots are both in use.
const std::vector<Listing> LISTED = {{0, 3}, {4, 1}, {7, 2}, {29, 30}};

// Each call builds a fresh save, so a test may alter its own. Tests that compare pixels keep the
// builder, because picture(slot) gives them the expected shades.
SaveBuilder listed_save()
{
    SaveBuilder save;
    for (const Listing& l : LISTED)
        save.list(l.slot, l.number);
    return save;
}

// The ASSERT macros need a void function and leave only this helper; the calling test goes on with
// its next picture.
void expect_picture(const std::string& path, const Shades& expected, const std::string& palette = "grey")
{
    Png png = read_png(path);
    ASSERT_TRUE(png.ok) << path << ": " << png.error;
    EXPECT_EQ(png.palette, palette == "green") << path;
    EXPECT_EQ(png.greyscale, palette == "grey") << path;
    Shades got = shades_of(png, palette);
    // The sizes must match before the loop, which reads both pictures at the same coordinates.
    ASSERT_EQ(got.width, expected.width) << path;
    ASSERT_EQ(got.height, expected.height) << path;
    // Counts every differing pixel but reports only the first five: wrong++ runs only when the
    // shades differ. Twelve bad pixels give five messages with positions, then the total of 12
    // from the last check.
    int wrong = 0;
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++)
            if (got.at(x, y) != expected.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << path << ": pixel " << x << "," << y << " is " << int(got.at(x, y)) << ", not "
                              << int(expected.at(x, y));
    EXPECT_EQ(wrong, 0) << path;
}

}  // namespace

TEST(PhotosExport, WritesTheListedPhotosByTheirCameraNumbers)
{
    TempDir tmp;
    SaveBuilder save = listed_save();
    save.write(tmp.file("camera.sav"));

    auto r = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 photos written to " + tmp.file("out") + "\n");
    EXPECT_EQ(r.err, "");  // no progress when standard error is not a terminal
    EXPECT_EQ(list_dir(tmp.file("out")),
              (std::vector<std::string>{photo_name(1), photo_name(2), photo_name(3), photo_name(30)}));
    // The name comes from the number and the pixels from the slot: photo-03.png must show slot 0.
    for (const Listing& l : LISTED)
        expect_picture(tmp.file("out/" + photo_name(l.number)), save.picture(l.slot));
}

TEST(PhotosExport, EveryShadeCornerAndTileOfAllThirtySlots)
{
    TempDir tmp;
    SaveBuilder save;
    // Reversed numbering means no slot k holds photo k + 1 (30 - k = k + 1 has no whole solution),
    // so files named by slot would fail for every photo.
    for (int slot = 0; slot < SLOTS; slot++)
        save.list(slot, SLOTS - slot);  // slot 0 holds photo 30
    // One slot of stripes, every tile a different shade sequence.
    Shades stripes{WIDTH, HEIGHT, {}};
    // Shades step by one along x and jump at tile edges: the top left tile starts at 0, its right
    // neighbour at (8 + 2) % 4 = 2, the one below at 3. Neighbouring tiles that were swapped would
    // therefore show.
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            stripes.pixels.push_back(static_cast<uint8_t>((x + y / 8 * 3 + x / 8 * 2) % 4));
    // Slot 12 is listed as photo 30 - 12 = 18, so the stripes are expected in photo-18.png.
    save.set_picture(12, stripes);
    save.write(tmp.file("camera.sav"));

    auto r = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "30 photos written to " + tmp.file("out") + "\n");
    EXPECT_EQ(list_dir(tmp.file("out")).size(), 30u);
    for (int slot = 0; slot < SLOTS; slot++)
        expect_picture(tmp.file("out/" + photo_name(SLOTS - slot)), save.picture(slot));
}

TEST(PhotosExport, FreeSlotsOnlyWithDeleted)
{
    TempDir tmp;
    SaveBuilder save = listed_save();
    save.write(tmp.file("camera.sav"));

    auto r = run_photos({"--deleted", tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 photos and 26 free slots written to " + tmp.file("out") + "\n");
    std::vector<std::string> expected;
    for (int slot = 0; slot < SLOTS; slot++)
        if (slot != 0 && slot != 4 && slot != 7 && slot != 29)
            expected.push_back(free_name(slot));
    for (int n : {1, 2, 3, 30})
        expected.push_back(photo_name(n));
    // The listing is compared element by element, so the expected names must be in name order too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_dir(tmp.file("out")), expected);
    // The first and last free slots and one between them.
    for (int slot : {1, 12, 28})
        expect_picture(tmp.file("out/" + free_name(slot)), save.picture(slot));
    expect_picture(tmp.file("out/" + photo_name(1)), save.picture(4));
}

TEST(PhotosExport, ScaleAndGreenPalette)
{
    TempDir tmp;
    SaveBuilder save = listed_save();
    save.write(tmp.file("camera.sav"));

    // Covers both ways of giving an option's value: as the next argument and after an equals sign.
    auto r = run_photos({"--scale", "3", "--palette=green", tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Photo 2 lies in slot 7. At scale 3 its 128 x 112 pixels become 384 x 336, and shades_of
    // turns the green colours back into shades for the comparison.
    expect_picture(tmp.file("out/" + photo_name(2)), enlarged(save.picture(7), 3), "green");
}

TEST(PhotosExport, DefaultFolderIsTheCurrentOneAndAFolderMayEndInASlash)
{
    TempDir tmp;
    listed_save().write(tmp.file("camera.sav"));
    // The second argument sets the working directory, against which the bare file name and the
    // default folder are resolved.
    auto r = run_photos({"camera.sav"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 photos written to .\n");
    EXPECT_TRUE(testsupport::file_exists(tmp.file(photo_name(30))));

    auto slash = run_photos({"camera.sav", "out/"}, tmp.path());
    ASSERT_EQ(slash.status, 0) << slash.err;
    EXPECT_EQ(slash.out, "4 photos written to out\n");
    EXPECT_TRUE(testsupport::file_exists(tmp.file("out/" + photo_name(30))));
}

TEST(PhotosExport, CopiesThatDifferAreReportedAndTheFirstIsUsed)
{
    TempDir tmp;
    SaveBuilder save = listed_save();
    save.set_copy_byte(4, FREE);   // the second copy has lost photo 1
    // The list stores the number less one, so 0x05 means photo 6. Using the second copy, or
    // merging both, would add photo-06.png to the listing checked below.
    save.set_copy_byte(9, 0x05);   // and names a photo the first does not
    save.write(tmp.file("camera.sav"));

    auto r = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "porter-photos: " + tmp.file("camera.sav") +
                         ": the two copies of the photo list differ; the first is used\n");
    EXPECT_EQ(list_dir(tmp.file("out")),
              (std::vector<std::string>{photo_name(1), photo_name(2), photo_name(3), photo_name(30)}));
    expect_picture(tmp.file("out/" + photo_name(1)), save.picture(4));
}

TEST(PhotosExport, ProgressOnlyOnATerminalAndTheLastLineOnStandardOutput)
{
    TempDir tmp;
    listed_save().write(tmp.file("camera.sav"));
    // script runs the tool on a terminal of its own and copies what the
    // terminal showed; standard output goes to a file past the terminal.
    std::string command = "'" + photos_bin() + "' --sheet '" + tmp.file("sheet.png") + "' '" + tmp.file("camera.sav") +
                          "' '" + tmp.file("out") + "' >'" + tmp.file("stdout.txt") + "'";
    // With -e, script exits with the tool's own status, and /dev/null discards its typescript.
    auto r = testsupport::run({"/usr/bin/env", "script", "-qec", command, "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Return to the start of the line, then erase to its end.
    const std::string clear = "\r\033[K";
    // The counter runs over files, not photo numbers: photo 30 is 4/5 and the contact sheet is the
    // fifth. The final clear leaves the terminal line empty.
    EXPECT_EQ(r.out, clear + "1/5 " + tmp.file("out/photo-01.png") + clear + "2/5 " + tmp.file("out/photo-02.png") +
                         clear + "3/5 " + tmp.file("out/photo-03.png") + clear + "4/5 " +
                         tmp.file("out/photo-30.png") + clear + "5/5 " + tmp.file("sheet.png") + clear);
    EXPECT_EQ(testsupport::read_text(tmp.file("stdout.txt")),
              "4 photos written to " + tmp.file("out") + ", contact sheet " + tmp.file("sheet.png") + "\n");
}
