// The mkrom command run as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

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
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(testsupport::read_file(dir.file("out.gb")), romgen::make(c.options));
    }
}

TEST(Mkrom, BadArgumentsGiveUsageAndStatus2)
{
    TempDir dir;
    std::string out = dir.file("out.gb");
    std::vector<std::vector<std::string>> cases = {
        {},                                  // no output file
        {out, dir.file("second.gb")},        // two output files
        {"-x", out},                         // unknown option
        {"--bad-logos", out},                // unknown long option
        {"-t"},                              // value missing
        {"-t", "256", out},                  // above a byte
        {"-r", "-1", out},                   // negative
        {"-a", "12z", out},                  // trailing garbage
        {"-t", "0x", out},                   // hex prefix without digits
        {"-s", " 5", out},                   // leading blank
        {"-n", "SEVENTEEN CHARS!!", out},    // title too long
    };
    for (const auto& args : cases) {
        RunResult r = mkrom(args);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_NE(r.err.find("Usage: "), std::string::npos) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_FALSE(testsupport::file_exists(out)) << shown;
    }
}

// A size that cannot hold the header (it ends at 0x14F) is refused with one line.
TEST(Mkrom, SizesBelowTheHeaderAreRefused)
{
    TempDir dir;
    std::string out = dir.file("out.gb");
    for (const char* size : {"0", "1", "0x14f"}) {
        RunResult r = mkrom({"-s", size, out});
        EXPECT_EQ(r.status, 2) << size;
        EXPECT_EQ(r.err, testsupport::mkrom_bin() + ": -s " + size +
                             " is too small: the header needs an image of at least 0x150 (336) bytes\n");
        EXPECT_FALSE(testsupport::file_exists(out)) << size;
    }
    RunResult smallest = mkrom({"-s", "0x150", out});
    EXPECT_EQ(smallest.status, 0) << smallest.err;
    EXPECT_EQ(testsupport::read_file(out).size(), 0x150u);
}

TEST(Mkrom, WriteFailuresAreReportedWithStatus1)
{
    TempDir dir;
    RunResult missing_dir = mkrom({dir.file("no/such/dir.gb")});
    EXPECT_EQ(missing_dir.status, 1);
    EXPECT_NE(missing_dir.err.find("cannot create"), std::string::npos) << missing_dir.err;

    RunResult full_disk = mkrom({"/dev/full"});
    EXPECT_EQ(full_disk.status, 1);
    EXPECT_NE(full_disk.err.find("cannot write /dev/full"), std::string::npos) << full_disk.err;
}

}  // namespace
