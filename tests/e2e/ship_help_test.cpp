// --help and --version of the three installed programs: porter's touch no
// port, and a standard output that cannot take them is a failure. Their
// texts, and porter's usage when they stand beside anything else, are cases
// of tests/cli (help, porter_usage).
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "version.h"

using namespace testsupport;

namespace {

std::string photos_bin() { return PHOTOS_BIN; }

// The program names --version shows, with the build's version.
struct Program {
    const char* name;
    std::string (*bin)();
};
const Program PROGRAMS[] = {{"porter", porter_bin}, {"porter-mkrom", mkrom_bin}, {"porter-photos", photos_bin}};

// Every porter run of these tests gets an emulated cartridge, so that none
// can reach the real ports, whatever it does.
std::map<std::string, std::string> emulated(const TempDir& dir) { return {{"VEKIO", "emu:" + dir.file("cart")}}; }

}  // namespace

TEST(HelpVersion, PorterHelpIsTheUsageTextAndTouchesNoPort)
{
    TempDir dir;
    make_cart(dir.file("cart"), "cartridge = flash-16m\n");
    std::string trace = dir.file("trace.txt");
    RunResult help = run({porter_bin(), "--help"}, {{"VEKIO", "emu:" + dir.file("cart")}, {"VEKTRACE", trace}});
    ASSERT_EQ(help.status, 0) << help.err;
    // No banner, no port warning: the usage text alone, the same text a
    // malformed command line gets on standard error.
    RunResult wrong = run({porter_bin(), "-x"}, {{"VEKIO", "emu:" + dir.file("cart")}, {"VEKTRACE", trace}});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(help.out, wrong.err);
    EXPECT_EQ(help.out.rfind("Usage: " + porter_bin() + " [-option] <Filename>\n-l   : load ROM file", 0), 0u)
        << help.out;

    // Only the malformed run touched the port: its trace starts with the
    // presence test and --help added nothing before it.
    std::vector<std::string> lines = read_trace(trace);
    RunResult again = run({porter_bin(), "--version"}, {{"VEKIO", "emu:" + dir.file("cart")}, {"VEKTRACE", trace}});
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(read_trace(trace), lines);
    EXPECT_EQ(read_text(dir.file("cart/report.txt")).find("run in progress"), std::string::npos);

    // The version is the banner's.
    RunResult banner = run_porter({"-c", dir.file("none.gb")}, dir.file("cart"));
    EXPECT_NE(banner.out.find(std::string("Cartridge Porter ") + PORTER_VERSION + " "), std::string::npos);
}

TEST(HelpVersion, AFullOutputIsAFailure)
{
    TempDir dir;
    for (const Program& p : PROGRAMS) {
        for (const char* word : {"--help", "--version"}) {
            RunResult r = run({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", p.bin(), word}, emulated(dir));
            EXPECT_EQ(r.status, 1) << p.name << " " << word;
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << p.name << " " << word << r.err;
        }
    }
}
