// The program run as a user runs it: banner, port setting, usage text, the
// presence test and the exit statuses, against emulated cartridges.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

const char USAGE_TEXT[] =
    "-l   : load ROM file to GB Card.\n"
    "-u   : update GB Card with ROM file, programming only what differs.\n"
    "-lsa : load 256k/1Mbits sram from PC to GB Card.\n"
    "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n"
    "-lsc : Load 1Mbits sram from PC to Pocket Camera.\n"
    "-b   : auto-detect size and backup entire GB Card to PC.\n"
    "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n"
    "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n"
    "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n"
    "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n"
    "-v   : verify file in PC with GB Card.\n"
    "-e   : erase Flash rom.\n"
    "-c   : check ROM file header.\n";

const char NO_PORT_WARNING[] =
    "Warning: VEKPORT environmentvalue not found. Assuming default port at 378.\n";
const char NO_CARD[] = "\nNo VEK card present!!!\a\n\n";

// The stop sequence: off mode, then the control register released.
const std::vector<std::string> END_PORT = {"W +2 05", "W +3 02", "W +2 01", "W +4 00", "W +2 04"};

class Run : public testing::Test {
protected:
    // A cartridge directory with the given cart.conf.
    std::string cart(const std::string& conf)
    {
        testsupport::make_cart(tmp.file("cart"), conf);
        return tmp.file("cart");
    }

    RunResult porter(const std::vector<std::string>& args, const std::string& dir,
                     std::map<std::string, std::string> env = {})
    {
        env["VEKTRACE"] = trace_path();
        return testsupport::run_porter(args, dir, env);
    }

    std::vector<std::string> trace() { return testsupport::read_trace(trace_path()); }
    std::string trace_path() const { return tmp.file("trace.txt"); }

    void expect_no_violations(const std::string& dir)
    {
        std::string report = testsupport::read_text(dir + "/report.txt");
        EXPECT_TRUE(testsupport::no_violations(report));
    }

    // A good ROM image made by the project's own generator.
    std::string image(const std::string& name)
    {
        std::string path = tmp.file(name);
        RunResult r = testsupport::run({testsupport::mkrom_bin(), "-t", "0", "-r", "0", "-a", "0",
                                        "-n", "DEMO", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    TempDir tmp;
};

TEST_F(Run, BannerIsSevenLinesEndingInTheTitleBox)
{
    RunResult r = porter({"-i"}, cart("cartridge = none\n"));
    std::vector<std::string> banner;
    size_t pos = 0;
    for (int n = 0; n < 7; ++n) {
        size_t nl = r.out.find('\n', pos);
        ASSERT_NE(nl, std::string::npos) << r.out;
        banner.push_back(r.out.substr(pos, nl - pos));
        pos = nl + 1;
    }
    EXPECT_EQ(banner[5], "|          Cartridge Porter 1.2.2           |");
    EXPECT_EQ(banner[4], banner[6]);  // top and bottom of the box
    for (int n = 4; n < 7; ++n)
        EXPECT_EQ(banner[n].size(), 45u) << banner[n];
    EXPECT_EQ(banner[4].find_first_not_of("+-"), std::string::npos) << banner[4];
    EXPECT_EQ(r.out.substr(pos), std::string(NO_PORT_WARNING) + testsupport::card_found_line());
}

TEST_F(Run, UsageTextOnStandardErrorWithStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-t"}, {"-e1"}, {"-"}, {"-ls"}, {"a.gb", "b.gb"}, {"-q", "a.gb"}};
    for (const auto& args : cases) {
        std::string dir = cart("cartridge = none\n");
        RunResult r = porter(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Usage: " + testsupport::porter_bin() + " [-option] <Filename>\n" + USAGE_TEXT);
        EXPECT_EQ(testsupport::strip_banner(r.out), NO_PORT_WARNING);
        // usage stops the adapter even though no command started it.
        std::vector<std::string> t = trace();
        ASSERT_GE(t.size(), END_PORT.size());
        EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()), END_PORT);
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

TEST_F(Run, PortBaseFromVekport)
{
    struct Case {
        const char* value;  // null: VEKPORT not set
        std::string says;   // what follows the banner
    };
    const Case cases[] = {
        {nullptr, std::string(NO_PORT_WARNING) + testsupport::card_found_line()},
        {"278", testsupport::card_found_line("278")},
        {"0x3bc", testsupport::card_found_line("3bc")},
        {"zz",
         "Warning: error while interpreting the VEKPORT environmentvalue.\n"
         "         Assuming default port at 378.\n"
         + testsupport::card_found_line()},
        {"", testsupport::card_found_line()},
        // The highest base whose five registers fit in the 16-bit port space.
        {"fffb", testsupport::card_found_line("fffb")},
        // The lowest whose registers base+1 .. base+4 start at 0x100.
        {"ff", testsupport::card_found_line("ff")},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env;
        if (c.value)
            env["VEKPORT"] = c.value;
        std::string dir = cart("cartridge = none\n");
        RunResult r = porter({"-i"}, dir, env);
        EXPECT_EQ(r.status, 0) << (c.value ? c.value : "unset");
        EXPECT_EQ(testsupport::strip_banner(r.out), c.says) << (c.value ? c.value : "unset");
        EXPECT_EQ(r.err, "porter: -i needs a flash cartridge, and no known flash chip answered; "
                         "nothing was done\n");
        expect_no_violations(dir);
    }
}

// A base whose registers do not fit in the 16-bit port space would be cut
// to other ports than the one reported, and registers below 0x100 are the
// mainboard's own chips (ports 1-4: the DMA controller): such a base is
// refused like an unreadable value, and the default port is the one used. A
// number too long for 32 bits must not wrap around into the range, and a
// bare "0x" is no number at all.
TEST_F(Run, PortBaseOutsideTheParallelPortRangeFallsBackToTheDefault)
{
    for (const char* value : {"fffc", "ffff", "10000", "37800", "-5", "100000000", "100000378",
                              "10000000000000378", "0x", "0xg", "0", "1", "fe"}) {
        std::string dir = cart("cartridge = none\n");
        RunResult r = porter({"-i"}, dir, {{"VEKPORT", value}});
        EXPECT_EQ(r.status, 0) << value;
        EXPECT_EQ(testsupport::strip_banner(r.out),
                  "Warning: error while interpreting the VEKPORT environmentvalue.\n"
                  "         Assuming default port at 378.\n"
                  + testsupport::card_found_line())
            << value;
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

TEST_F(Run, HardwareCommandsWithoutAdapterEndWithStatusOne)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-i"}, {"-e"}, {"game.gb"}, {"-b", "out.gb"}, {"-v", "game.gb"}, {"-bsa", "save.sav"},
        {"-ls3", "save.sav"}, {"-ta", "game.gb"}};
    for (const auto& args : cases) {
        std::string dir = cart("cartridge = none\nadapter = absent\n");
        RunResult r = porter(args, dir);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(testsupport::strip_banner(r.out), std::string(NO_PORT_WARNING) + NO_CARD) << args[0];
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(testsupport::file_exists(tmp.file("out.gb")));
        // One read of the presence test, then nothing: no stop sequence.
        std::vector<std::string> t = trace();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), "R +4 ff");
        EXPECT_EQ(t.size(), 21u);
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

TEST_F(Run, HeaderCheckRunsWithoutAdapter)
{
    std::string good = image("demo.gb");
    std::string bad_logo = tmp.file("bad.gb");
    RunResult made = testsupport::run({testsupport::mkrom_bin(), "--bad-logo", bad_logo});
    ASSERT_EQ(made.status, 0) << made.err;
    // Accepted, refused or unreadable: the header check ends the run with 0.
    for (const std::string& file : {good, bad_logo, tmp.file("missing.gb")}) {
        std::string dir = cart("cartridge = none\nadapter = absent\n");
        RunResult r = porter({"-c", file}, dir);
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.out.find(NO_CARD), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("VEK card found"), std::string::npos) << r.out;
        // Only the presence test touched the port.
        EXPECT_EQ(trace().size(), 21u) << file;
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
    RunResult r = porter({"-c", good}, cart("cartridge = none\nadapter = absent\n"));
    EXPECT_NE(r.out.find("Game Name = DEMO\n"), std::string::npos) << r.out;
}

TEST_F(Run, AdapterThatEchoesOnlyTheHighByteIsNotACard)
{
    std::string dir = cart("cartridge = none\nadapter = echo-high-only\n");
    RunResult r = porter({"-i"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::strip_banner(r.out), std::string(NO_PORT_WARNING) + NO_CARD);
    std::vector<std::string> t = trace();
    ASSERT_EQ(t.size(), 25u);  // two reads, no stop sequence
    EXPECT_EQ(t[20], "R +4 12");
    EXPECT_EQ(t[24].substr(0, 5), "R +4 ");
    EXPECT_NE(t[24], "R +4 34");
    expect_no_violations(dir);
}

TEST_F(Run, FoundCardIsStartedAndStoppedAgain)
{
    std::string dir = cart("cartridge = none\n");
    RunResult r = porter({"-e"}, dir);
    EXPECT_EQ(r.status, 0);
    // An empty slot has no flash chip: -e runs nothing after the found line.
    EXPECT_EQ(testsupport::strip_banner(r.out), std::string(NO_PORT_WARNING) + testsupport::card_found_line());
    std::vector<std::string> t = trace();
    ASSERT_GE(t.size(), 35u + 9u + 5u);
    // Presence test ending in its stop sequence, then the start of the command.
    EXPECT_EQ(t[20], "R +4 12");
    EXPECT_EQ(t[24], "R +4 34");
    EXPECT_EQ(std::vector<std::string>(t.begin() + 25, t.begin() + 30), END_PORT);
    EXPECT_EQ(std::vector<std::string>(t.begin() + 30, t.begin() + 39),
              (std::vector<std::string>{"W +1 01", "W +2 05", "W +3 02", "W +2 01", "W +4 00",
                                        "W +2 05", "W +3 02", "W +2 01", "W +4 80"}));
    EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()), END_PORT);
    expect_no_violations(dir);
}

// How many times the entry identifies the flash chip before the command: once
// for -b and -v, twice on an ordinary cartridge, three times on a flash
// cartridge; never for -c. Counted as the flash writes of the two
// identification commands (Winbond-type entry 0x60, Macronix-type 0x90).
TEST_F(Run, IdentificationsBeforeEachCommand)
{
    struct Case {
        const char* conf;
        std::vector<std::string> args;
        size_t winbond_entries;
        size_t macronix_entries;
    };
    std::string save = tmp.file("save.sav");
    std::string missing = tmp.file("missing.gb");
    const Case cases[] = {
        {"cartridge = flash-4m\n", {"-v", missing}, 1, 0},
        {"cartridge = flash-16m\n", {"-v", missing}, 1, 1},
        {"cartridge = none\n", {"-b", missing}, 1, 1},
        {"cartridge = none\n", {"-bsa", save}, 2, 2},
        {"cartridge = flash-4m\n", {"-bsa", save}, 3, 0},
        {"cartridge = flash-16m\n", {"-bsa", save}, 3, 3},
        // -i adds the display's own identification.
        {"cartridge = flash-4m\n", {"-i"}, 4, 0},
        {"cartridge = flash-16m\n", {"-i"}, 3, 4},
        {"cartridge = flash-16m\n", {"-c", missing}, 0, 0},
    };
    int number = 0;
    for (const Case& c : cases) {
        std::string label = std::string(c.conf) + c.args[0];
        // A cartridge of its own each: a flash cart keeps its rom.bin.
        std::string dir = tmp.file("cart" + std::to_string(++number));
        testsupport::make_cart(dir, c.conf);
        RunResult r = porter(c.args, dir);
        EXPECT_EQ(r.status, 0) << label;
        // A flash write: mode 0x82, register 3 selected, the byte, back to 0x80.
        std::vector<std::string> t = trace();
        size_t winbond = 0, macronix = 0;
        for (size_t n = 0; n + 4 < t.size(); ++n) {
            if (t[n] != "W +4 82" || t[n + 1] != "W +2 05" || t[n + 2] != "W +3 03" ||
                t[n + 3] != "W +2 01")
                continue;
            winbond += t[n + 4] == "W +4 60";
            macronix += t[n + 4] == "W +4 90";
        }
        EXPECT_EQ(winbond, c.winbond_entries) << label;
        EXPECT_EQ(macronix, c.macronix_entries) << label;
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

TEST_F(Run, FlashCommandsDoNothingOnAnOrdinaryCartridge)
{
    std::string rom = image("game.gb");
    testsupport::Bytes contents = testsupport::read_file(rom);
    const std::vector<std::vector<std::string>> cases = {
        {"-e"}, {"-i"}, {"-l", rom}, {rom}, {"-u", rom}, {"-ts"}, {"-tsf"}, {"-ta", rom}};
    for (const auto& args : cases) {
        std::string dir = tmp.file("cart");
        testsupport::make_cart(dir, "cartridge = rom\n", contents);
        RunResult r = porter(args, dir);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(testsupport::strip_banner(r.out),
                  std::string(NO_PORT_WARNING) + testsupport::card_found_line())
            << args[0];
        std::string option = args[0] == rom ? "-l" : args[0];
        EXPECT_EQ(r.err, "porter: " + option +
                             " needs a flash cartridge, and no known flash chip answered; nothing was done\n")
            << args[0];
        EXPECT_EQ(testsupport::read_file(dir + "/rom.bin"), contents) << args[0];
        std::vector<std::string> t = trace();
        ASSERT_GE(t.size(), END_PORT.size());
        EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()), END_PORT) << args[0];
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

TEST_F(Run, CameraCommandsDoNothingOnAFlashCartridge)
{
    for (const std::string option : {"-bsc", "-lsc"}) {
        std::string dir = cart("cartridge = flash-16m\n");
        std::string file = tmp.file("camera.sav");
        RunResult r = porter({option, file}, dir);
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(testsupport::strip_banner(r.out),
                  std::string(NO_PORT_WARNING) + testsupport::card_found_line())
            << option;
        EXPECT_EQ(r.err, "porter: " + option +
                             " works on a Pocket Camera only, and a flash cartridge is in the adapter; "
                             "nothing was done\n");
        EXPECT_FALSE(testsupport::file_exists(file)) << option;
        std::vector<std::string> t = trace();
        ASSERT_GE(t.size(), END_PORT.size());
        EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()), END_PORT) << option;
        expect_no_violations(dir);
        std::remove(trace_path().c_str());
    }
}

}  // namespace
