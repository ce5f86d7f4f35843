// The README's walkthrough, extracted from the README itself and run as a
// user pastes it, so that it never goes stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/support/support.h"

using namespace testsupport;

TEST(Walkthrough, RunsAsPastedAndDoesWhatItSays)
{
    // The walkthrough starts at the top of a checkout whose build/ holds the
    // programs. After it: what it left in the shell (the two functions by
    // name, whether or not an installed porter is on the PATH), where the
    // shell is.
    TempDir top;
    RunResult r = run_readme_block(top, "walkthrough",
                                   "printf 'left: [%s] [%s] [%s] [%s] [%s] %s\\n' \"${VEKIO-}\" \"${VEKPORT-}\" "
                                   "\"${top-}\" \"${work-}\" \"$(declare -F porter mkrom)\" \"$PWD\"\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)), "");
    for (const char* seen : {"Game Name = WALKTHROUGH\n", "write cart ok\n", "verify cart ok\n",
                             "Backup Rom success\n", "the backup equals the image\n",
                             "1M sram pattern written\n", "1M sram verify ok\n", "sram 1Mbits saved\n",
                             "the save equals the cartridge's RAM\n", "write sram 1Mbits ok\n",
                             "violations: 0\n", "sram 64kbits saved from bank 0\n", "W +2 05\n"})
        EXPECT_NE(r.out.find(seen), std::string::npos) << seen << "\n--- output ---\n" << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;

    // The shell is back where it started, with nothing of the walkthrough
    // left in it or in the temporary folder.
    EXPECT_NE(r.out.find("left: [] [] [] [] [] " + top.path() + "\n"), std::string::npos) << r.out;
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(top.path()))
        entries.push_back(e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"build", "walkthrough.sh"}));
}

// The README's Pocket Camera on the emulator, from the cartridge's folder to
// the photos, run as pasted at the top of a checkout.
TEST(Walkthrough, ThePocketCameraOnTheEmulatorRunsAsPasted)
{
    TempDir top;
    RunResult r = run_readme_block(top, "photos-emulator");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(without_summary(r.err), "");
    EXPECT_NE(r.out.find("Cartridge type(252) = Pocket Camera\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("....sram 1Mbits saved\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 photos written to photos"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(top.file("camera.sav")).size(), 131072u);
    EXPECT_EQ(read_file(top.file("camera.sav")), read_file(top.file("camera/ram.bin")));
}
