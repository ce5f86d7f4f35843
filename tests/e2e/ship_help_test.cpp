// --help and --version of the three installed programs, beside the usage
// text that a malformed command line still gets on standard error.
#include <gtest/gtest.h>

#include "tests/support/support.h"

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

TEST(HelpVersion, AnswerOnStandardOutputWithStatusZero)
{
    TempDir dir;
    for (const Program& p : PROGRAMS) {
        RunResult help = run({p.bin(), "--help"}, emulated(dir));
        EXPECT_EQ(help.status, 0) << p.name << help.err;
        EXPECT_EQ(help.err, "") << p.name;
        EXPECT_EQ(help.out.substr(1, 6), "sage: ") << p.name << ": " << help.out;  // Usage: or usage:

        RunResult version = run({p.bin(), "--version"}, emulated(dir));
        EXPECT_EQ(version.status, 0) << p.name << version.err;
        EXPECT_EQ(version.err, "") << p.name;
        EXPECT_EQ(version.out, std::string(p.name) + " " + PORTER_VERSION + "\n");
    }
}

TEST(HelpVersion, PorterHelpIsTheUsageTextAndTouchesNoPort)
{
    TempDir dir;
    make_cart(dir.file("cart"), "cartridge = flash-16m\n");
    std::string trace = dir.file("trace.txt");
    RunResult help = run({porter_bin(), "--help"}, {{"VEKIO", "emu:" + dir.file("cart")}, {"VEKTRACE", trace}});
    ASSERT_EQ(help.status, 0) << help.err;
    // No banner, no port warning: the usage text a malformed command line
    // gets on standard error, then what it leaves out.
    RunResult wrong = run({porter_bin(), "-x"}, {{"VEKIO", "emu:" + dir.file("cart")}, {"VEKTRACE", trace}});
    EXPECT_EQ(wrong.status, 2);
    ASSERT_EQ(help.out.rfind(wrong.err, 0), 0u) << help.out;
    EXPECT_EQ(help.out.substr(wrong.err.size()),
              "\nAlso accepted:\n"
              "-i   : show the flash chip's identification codes.\n"
              "-ts  : compare the sram of a flash GB Card with the test pattern -tsf writes.\n"
              "-tsf : write the test pattern into the sram of a flash GB Card and compare it (the save is lost).\n"
              "-ta  : load ROM file to GB Card, then the sram test of -tsf.\n"
              "--help    : show this text.\n"
              "--version : show the program's name and version.\n"
              "\nEnvironment:\n"
              "VEKIO     : the port backend: direct (raw ports, the default), ppdev:/dev/parportN, or emu:DIR "
              "(the emulated adapter and its cartridge in DIR).\n"
              "VEKPORT   : the parallel port's base address in hexadecimal (default 378).\n"
              "VEKTRACE  : a file to append one line per port access to.\n"
              "VEKDAT    : a DAT file of known dumps to look each backup, write and -c file up in.\n"
              "VEKSTATUS : result: the exit status follows the result (0 done, 3 failed, 4 backup uncertain); "
              "unset: 0 after any command.\n"
              "\nFor everything else, see porter(1).\n");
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

// With anything beside them they are no longer answered: porter's command
// line is then malformed as before (usage on standard error, status 2).
TEST(HelpVersion, PorterTakesThemOnlyAlone)
{
    TempDir dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"--help", "-b"}, {"-b", "--help"},
                                          {"--version", "game.gb"}, {"--help", "--version"}, {"-help"},
                                          {"--HELP"}, {"--versio"}}) {
        RunResult r = run_porter(args, dir.file("cart"));
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("Usage: "), std::string::npos) << args[0];
        EXPECT_EQ(r.out.find("Usage: "), std::string::npos) << args[0];
        EXPECT_EQ(r.out.find(PORTER_VERSION + std::string("\n")), std::string::npos) << args[0];
    }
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
