// The program run as a user runs it: the presence test, the commands that do
// nothing on the wrong cartridge and the exit statuses, against emulated
// cartridges. The banner, the port setting and the usage text are cases of
// tests/cli (port_base, porter_usage).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

const char NO_PORT_WARNING[] =
    "Warning: VEKPORT environmentvalue not found. Assuming default port at 378.\n";
const char NO_CARD[] = "\nNo VEK card present!!!\a\n\n";

// The stop sequence: off mode, then the control register released.
using testsupport::END_PORT;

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
