// The README's two commands from a camera cartridge to pictures, taken from
// the README itself and run as pasted, on an emulated Pocket Camera whose
// RAM holds photos made here.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/photos/camera_fixture.h"
#include "tools/romgen.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// A checkout top whose build/ is this build, and a camera in the adapter.
void checkout_with_camera(const TempDir& top)
{
    std::filesystem::create_directory_symlink(BUILD_DIR, top.file("build"));
    romgen::Options header;
    header.type = 0xFC;  // Pocket Camera
    header.rom_code = 5;
    header.ram_code = 4;  // 128 KB
    header.title = "GAMEBOYCAMERA";
    testsupport::make_cart(top.file("camera"), "cartridge = camera\n", romgen::make(header));
}

// The README's lines run by bash in the top, the camera in the adapter.
testsupport::RunResult run_as_pasted(const TempDir& top, const std::string& lines)
{
    testsupport::write_text(top.file("readme.sh"), "export PATH=\"$PWD/build:$PATH\"\n" + lines);
    return testsupport::run({"/bin/bash", "-e", top.file("readme.sh")},
                            {{"VEKIO", "emu:camera"}, {"TMPDIR", top.path()}}, top.path());
}

}  // namespace

TEST(PhotosWalkthrough, TwoCommandsFromTheCartridgeToPictures)
{
    std::string lines = testsupport::readme_block("photos");
    ASSERT_FALSE(lines.empty()) << "README.md has no block between the photo markers";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;

    TempDir top;
    checkout_with_camera(top);
    SaveBuilder save;
    save.list(6, 2);
    save.list(2, 1);
    save.list(25, 3);
    save.write(top.file("camera/ram.bin"));

    auto r = run_as_pasted(top, lines);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_NE(r.out.find("sram 1Mbits saved\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 photos written to photos"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::read_file(top.file("camera.sav")), save.bytes());
    EXPECT_EQ(list_dir(top.file("photos")), (std::vector<std::string>{"photo-01.png", "photo-02.png", "photo-03.png"}));
    EXPECT_TRUE(shades_of(read_png(top.file("photos/photo-01.png"))) == save.picture(2));
    EXPECT_TRUE(shades_of(read_png(top.file("photos/photo-02.png"))) == save.picture(6));
    EXPECT_TRUE(shades_of(read_png(top.file("photos/photo-03.png"))) == save.picture(25));
    EXPECT_TRUE(read_png(top.file("sheet.png")).ok);
}

TEST(PhotosWalkthrough, APictureIntoTheCameraAndBack)
{
    std::string lines = testsupport::readme_block("photos-edit");
    ASSERT_FALSE(lines.empty()) << "README.md has no block between the photos-edit markers";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;

    TempDir top;
    checkout_with_camera(top);
    CameraKept save;
    save.list(6, 2);
    save.list(2, 1);
    save.list(25, 3);
    // Slot 0 was never shot: the new photo goes there, no leftover is lost.
    save.set_picture(0, Shades{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT, 0)});
    save.seal_all();
    save.write(top.file("camera/ram.bin"));
    write_png(top.file("picture.png"), pattern(9));

    auto r = run_as_pasted(top, lines);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_NE(r.out.find("sram 1Mbits saved\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 photo added (3 in slot 0), photo 1 deleted; camera-new.sav lists 3 photos\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("write sram 1Mbits ok\n"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::read_file(top.file("camera.sav")), save.bytes());

    // The cartridge now holds the edit: photo 1 (slot 2) gone, 2 and 3 down
    // by one, the picture as photo 3 in slot 0, the one never shot.
    Bytes ram = testsupport::read_file(top.file("camera/ram.bin"));
    EXPECT_EQ(ram, testsupport::read_file(top.file("camera-new.sav")));
    EXPECT_TRUE(camera_keeps(ram));
    auto e = run_photos({"camera/ram.bin", "back"}, top.path());
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(list_dir(top.file("back")), (std::vector<std::string>{"photo-01.png", "photo-02.png", "photo-03.png"}));
    EXPECT_TRUE(shades_of(read_png(top.file("back/photo-01.png"))) == save.picture(6));
    EXPECT_TRUE(shades_of(read_png(top.file("back/photo-02.png"))) == save.picture(25));
    EXPECT_TRUE(shades_of(read_png(top.file("back/photo-03.png"))) == pattern(9));
}
