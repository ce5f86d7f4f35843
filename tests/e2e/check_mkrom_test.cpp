// The mkrom command run as a user runs it: the image it writes. Its
// command-line mistakes and write failures are cases of tests/cli/mkrom.
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

// Takes the arguments by value, so putting the program's path in front changes only this copy and
// callers list just what a user would type after the command name.
RunResult mkrom(std::vector<std::string> args)
{
    args.insert(args.begin(), testsupport::mkrom_bin());
    return testsupport::run(args);
}

TEST(Mkrom, WritesTheGeneratorsImage)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        romgen::Options options;
    };
    romgen::Options plain;
    romgen::Options full;
    full.type = 0x1B;
    full.rom_code = 2;
    full.ram_code = 4;
    full.title = "HEX AND DECIMAL";
    romgen::Options broken;
    // 0xC000 is 49152, the number the matching case passes to -s in decimal; the case above it
    // covers both the 0x and 0X prefixes.
    broken.size = 0xC000;
    broken.bad_logo = true;
    broken.bad_complement = true;
    broken.bad_checksum = true;
    std::vector<Case> cases = {
        {{}, plain},
        {{"-t", "0x1b", "-r", "2", "-a", "0X04", "-n", "HEX AND DECIMAL"}, full},
        {{"-s", "49152", "--bad-logo", "--bad-complement", "--bad-checksum"}, broken},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir.file("out.gb"));
        RunResult r = mkrom(args);
        // Stops the test here, since without a successful run the file may be absent or still hold
        // the previous case's image.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The expected bytes come from calling the generator directly, so this proves that the
        // arguments became the same options and reached the file whole, not that the image itself
        // is right.
        EXPECT_EQ(testsupport::read_file(dir.file("out.gb")), romgen::make(c.options));
    }
}

// The smallest image that holds the header is made; anything smaller is
// refused (tests/cli/mkrom/size_*).
TEST(Mkrom, TheSmallestImageHoldsTheHeader)
{
    TempDir dir;
    std::string out = dir.file("out.gb");
    RunResult smallest = mkrom({"-s", "0x150", out});
    EXPECT_EQ(smallest.status, 0) << smallest.err;
    EXPECT_EQ(testsupport::read_file(out).size(), 0x150u);
}

}  // namespace
