// What `cmake --install --strip` puts where, and that the installed programs run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/support.h"

using namespace testsupport;
namespace fs = std::filesystem;

TEST(Install, PutsTheProgramsAndTheManualStrippedAndNothingElse)
{
    TempDir prefix;
    RunResult r = run({"/usr/bin/env", "cmake", "--install", BUILD_DIR, "--prefix", prefix.path(), "--strip"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(prefix.path()))
        if (!e.is_directory())
            files.push_back(fs::relative(e.path(), prefix.path()).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bin/porter", "bin/porter-mkrom", "share/man/man1/porter.1"}));

    // Stripped: no symbol table is left in either program.
    for (const char* program : {"bin/porter", "bin/porter-mkrom"}) {
        RunResult nm = run({"/usr/bin/env", "nm", prefix.path() + "/" + program});
        EXPECT_NE(nm.err.find("no symbols"), std::string::npos) << program << ": " << nm.out.substr(0, 200);
    }

    // The installed programs make an image and check it without any hardware,
    // as the manual's examples do.
    std::string image = prefix.file("game.gb");
    RunResult m = run({prefix.path() + "/bin/porter-mkrom", "-t", "0x01", "-r", "4", "-n", "INSTALLED", image});
    ASSERT_EQ(m.status, 0) << m.out << m.err;
    RunResult c = run({prefix.path() + "/bin/porter", "-c", image},
                      {{"VEKIO", "emu:" + prefix.path() + "/no-such-cart"}});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("file length= 524288\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Game Name = INSTALLED\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Cartridge type(1) = ROM+MBC1\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Rom size(4) = 4MBit = 512kB = 32 banks\n"), std::string::npos) << c.out;
}
