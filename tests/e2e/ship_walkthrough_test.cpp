// The README's walkthrough, extracted from the README itself and run as a
// user pastes it, so that it never goes stale.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

using namespace testsupport;

TEST(Walkthrough, RunsAsPastedAndDoesWhatItSays)
{
    std::string lines = readme_block("walkthrough");
    ASSERT_FALSE(lines.empty()) << "README.md has no walkthrough block";

    // The walkthrough starts at the top of a checkout whose build/ holds the
    // programs; give it one that points at this build.
    TempDir top;
    std::filesystem::create_directory_symlink(BUILD_DIR, top.file("build"));
    write_text(top.file("walkthrough.sh"), lines);

    RunResult r = run({"/bin/bash", "-e", top.file("walkthrough.sh")}, {{"TMPDIR", top.path()}}, top.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* seen : {"Game Name = WALKTHROUGH\n", "write cart ok\n", "verify cart ok\n",
                             "Backup Rom success\n", "the backup equals the image\n",
                             "1M sram pattern written\n", "1M sram verify ok\n", "sram 1Mbits saved\n",
                             "the save equals the cartridge's RAM\n", "write sram 1Mbits ok\n",
                             "violations: 0\n", "sram 64kbits saved from bank 0\n", "W +2 05\n"})
        EXPECT_NE(r.out.find(seen), std::string::npos) << seen << "\n--- output ---\n" << r.out;
}
