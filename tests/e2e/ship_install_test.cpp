// What `cmake --install` puts where, and that the installed program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/support.h"

using namespace testsupport;
namespace fs = std::filesystem;

TEST(Install, PutsTheProgramsAndTheirManualsAndNothingElse)
{
    TempDir prefix;
    RunResult r = run({"/usr/bin/env", "cmake", "--install", BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(prefix.path()))
        if (!e.is_directory())
            files.push_back(fs::relative(e.path(), prefix.path()).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bin/porter", "bin/porter-photos", "share/man/man1/porter-photos.1",
                                               "share/man/man1/porter.1"}));

    // The installed program checks a real image without any hardware.
    RunResult c = run({prefix.path() + "/bin/porter", "-c", roms_dir() + "/mooneye/mbc1_rom_4Mb.gb"},
                      {{"VEKIO", "emu:" + prefix.path() + "/no-such-cart"}});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("file length= 524288\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Cartridge type(1) = ROM+MBC1\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Rom size(4) = 4MBit = 512kB = 32 banks\n"), std::string::npos) << c.out;

    // And the installed photo tool runs.
    RunResult p = run({prefix.path() + "/bin/porter-photos", "--version"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out.rfind("porter-photos ", 0), 0u) << p.out;
}
