// Pictures into the camera: any PNG libpng reads, fitted to 128 x 112 by
// covering or letterboxing, reduced to four shades by the chosen dither.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// Adds the picture as photo 1 of an empty save with the given options and
// returns the photo as stored.
Shades added(const TempDir& tmp, const std::string& picture, const std::vector<std::string>& options)
{
    CameraKept save;
    save.seal_all();
    save.write(tmp.file("camera.sav"));
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--add", picture, "--overwrite", "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
    auto r = run_photos(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    return after.size() == SAVE_SIZE ? stored_picture(after, 0) : Shades{};
}

// A picture of four upright bands, shades 0-3 from the left.
Shades bands(int width, int height)
{
    Shades s{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            s.pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(x * 4 / width);
    return s;
}

}  // namespace

TEST(PhotosEditPicture, EveryKindOfPngGivesTheSameShades)
{
    for (const std::string kind : {"grey", "rgb", "palette", "grey16-alpha", "rgba"}) {
        TempDir tmp;
        write_png(tmp.file("p.png"), pattern(3), kind);
        // Without dithering a level a step off cannot move a pixel.
        EXPECT_TRUE(added(tmp, tmp.file("p.png"), {"--dither", "none"}) == pattern(3)) << kind;
    }
}

TEST(PhotosEditPicture, CoverCropsTheMiddleAndFitLetterboxesOnWhite)
{
    TempDir tmp;
    write_png(tmp.file("wide.png"), bands(256, 112));  // bands 64 wide

    // Cover: scale 1, the middle 128 columns: the second and third bands.
    Shades cover = added(tmp, tmp.file("wide.png"), {"--dither", "none"});
    Shades want = bands(256, 112);
    Shades middle{WIDTH, HEIGHT, {}};
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            middle.pixels.push_back(want.at(x + 64, y));
    EXPECT_TRUE(cover == middle);

    // Letterbox: halved to 128 x 56, rows 28-83, white above and below.
    Shades fit = added(tmp, tmp.file("wide.png"), {"--fit", "--dither", "none"});
    Shades boxed{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT, 0)};
    Shades half = bands(128, 56);
    for (int y = 0; y < 56; y++)
        for (int x = 0; x < WIDTH; x++)
            boxed.pixels[static_cast<size_t>((y + 28) * WIDTH + x)] = half.at(x, y);
    EXPECT_TRUE(fit == boxed);
}

TEST(PhotosEditPicture, SmallPicturesAreEnlargedWhole)
{
    TempDir tmp;
    Shades small{32, 28, {}};
    for (int k = 0; k < 32 * 28; k++)
        small.pixels.push_back(static_cast<uint8_t>((k * 7 + k / 32) % 4));
    write_png(tmp.file("small.png"), small);
    EXPECT_TRUE(added(tmp, tmp.file("small.png"), {}) == enlarged(small, 4));
}

TEST(PhotosEditPicture, TheDitherSpreadsAGreyBetweenTwoShades)
{
    TempDir tmp;
    // Light 128: 1.49 shades dark, between light grey (1) and dark grey (2).
    write_flat_png(tmp.file("grey.png"), 300, 300, 128);
    struct Case {
        const char* dither;
        int twos;  // pixels of shade 2 out of 128 x 112
    };
    for (const Case& c : {Case{"none", 0}, Case{"ordered", WIDTH * HEIGHT / 2}, Case{"diffusion", -1}}) {
        Shades s = added(tmp, tmp.file("grey.png"), {"--dither", c.dither});
        int ones = 0, twos = 0;
        for (uint8_t p : s.pixels) {
            ones += p == 1;
            twos += p == 2;
        }
        EXPECT_EQ(ones + twos, WIDTH * HEIGHT) << c.dither;
        if (c.twos >= 0) {
            EXPECT_EQ(twos, c.twos) << c.dither;
        } else {
            // Error diffusion keeps the mean: 127/85 shades.
            double mean = (ones + 2.0 * twos) / (WIDTH * HEIGHT);
            EXPECT_NEAR(mean, 127.0 / 85, 0.01) << c.dither;
        }
        if (std::string(c.dither) == "ordered") {  // a checkerboard, as the camera shades half way
            for (int y = 0; y < HEIGHT; y++)
                for (int x = 0; x < WIDTH; x++)
                    ASSERT_EQ(s.at(x, y), (x + y) % 2 ? 2 : 1) << x << "," << y;
        }
    }
}

TEST(PhotosEditPicture, TransparencyIsWhite)
{
    TempDir tmp;
    Shades s = pattern(4);
    write_png(tmp.file("a.png"), s, "rgba");  // shade 0 stored as transparent black
    Shades got = added(tmp, tmp.file("a.png"), {});
    EXPECT_TRUE(got == s);
}
