// Backends that cannot be opened: one line on standard error naming the port
// or path, the reason and the remedy; then the port reads as empty, so every
// hardware command ends with "No VEK card present" and -c still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "link/iowrap_backend.h"

// iowrap_raw.cpp: true when this process would be granted the raw ports; the
// grant is released again before it returns and no port is accessed.
bool raw_access_possible(uint16_t base);
#include "tests/support/support.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

const char NO_CARD[] = "\nNo VEK card present!!!\a\n\n";

// The text after the banner and the missing-VEKPORT warning.
std::string after_warning(const RunResult& r)
{
    std::string rest = testsupport::strip_banner(r.out);
    size_t nl = rest.find('\n');
    return nl == std::string::npos ? rest : rest.substr(nl + 1);
}

void expect_one_line_naming(const std::string& err, const std::vector<std::string>& words)
{
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    for (const auto& w : words)
        EXPECT_NE(err.find(w), std::string::npos) << "'" << w << "' missing in: " << err;
}

RunResult run_with(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    return testsupport::run_porter(args, "", env);
}

TEST(Backend, RawPortsRefusedSayWhatToDo)
{
    // Only where the platform refuses: a granted probe is released at once
    // and the test stops before any port could be touched.
    if (raw_access_possible(0x378) || raw_access_possible(0x278))
        GTEST_SKIP() << "raw port access would be granted here; not touching a real port";
    const std::vector<std::map<std::string, std::string>> envs = {
        {}, {{"VEKIO", "direct"}}};
    for (const auto& env : envs) {
        RunResult r = run_with({"-i"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_warning(r), NO_CARD);
        expect_one_line_naming(r.err, {"0x379-0x37c", "root", "CAP_SYS_RAWIO", "lockdown",
                                       "Secure Boot", "ppdev"});
    }
    std::map<std::string, std::string> other_base = {{"VEKPORT", "278"}};
    RunResult r = run_with({"-b", "out.gb"}, other_base);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::strip_banner(r.out), NO_CARD);
    expect_one_line_naming(r.err, {"0x279-0x27c"});
}

TEST(Backend, MissingPpdevDeviceSaysWhatToDo)
{
    TempDir tmp;
    std::string device = tmp.file("parport7");
    RunResult r = run_with({"-e"}, {{"VEKIO", "ppdev:" + device}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_warning(r), NO_CARD);
    expect_one_line_naming(r.err, {device, "No such file", "ppdev", "parport_pc", "group lp"});
}

TEST(Backend, MissingEmulatorDirectorySaysWhatToDo)
{
    TempDir tmp;
    std::string dir = tmp.file("no-such-cart");
    RunResult r = run_with({"-v", "game.gb"}, {{"VEKIO", "emu:" + dir}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_warning(r), NO_CARD);
    expect_one_line_naming(r.err, {dir, "cart.conf"});
    EXPECT_FALSE(testsupport::file_exists(dir));
}

TEST(Backend, RefusedCartConfIsOneLineAndAnEmptyPort)
{
    TempDir tmp;
    testsupport::make_cart(tmp.file("cart"), "cartridge = toaster\n");
    RunResult r = run_with({"-i"}, {{"VEKIO", "emu:" + tmp.file("cart")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_warning(r), NO_CARD);
    expect_one_line_naming(r.err, {tmp.file("cart") + "/cart.conf", "line 1", "toaster"});
}

TEST(Backend, UnknownVekioNamesTheAcceptedForms)
{
    for (const std::string value : {"bogus", "", "ppdev:", "emu:", "Direct"}) {
        RunResult r = run_with({"-i"}, {{"VEKIO", value}});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(after_warning(r), NO_CARD) << value;
        expect_one_line_naming(r.err, {"VEKIO=" + value + " ", "direct", "ppdev:/dev/parportN",
                                       "emu:DIR"});
    }
}

TEST(Backend, FailedBackendStillTracesAndReadsEmpty)
{
    TempDir tmp;
    RunResult r = run_with({"-i"}, {{"VEKIO", "ppdev:" + tmp.file("none")},
                                    {"VEKTRACE", tmp.file("trace.txt")}});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> t = testsupport::read_trace(tmp.file("trace.txt"));
    ASSERT_EQ(t.size(), 21u);
    EXPECT_EQ(t.front(), "W +1 01");
    EXPECT_EQ(t.back(), "R +4 ff");
}

// -c needs no card: whichever backend could not be opened, the header check
// runs and standard error stays quiet; the same backends' lines appear as soon
// as a command needs the card.
TEST(Backend, HeaderCheckRunsQuietlyWhenNoBackendOpens)
{
    TempDir tmp;
    RunResult made = testsupport::run({testsupport::mkrom_bin(), "-t", "0", "-r", "0", "-a", "0",
                                       "-n", "OFFLINE", tmp.file("off.gb")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::map<std::string, std::string>> envs = {
        {{"VEKIO", "ppdev:" + tmp.file("none")}},
        {{"VEKIO", "emu:" + tmp.file("no-such-cart")}},
        {{"VEKIO", "bogus"}}};
    // The raw ports only where they are refused: no real port is touched.
    if (!raw_access_possible(0x378))
        envs.push_back({});
    for (const auto& env : envs) {
        std::string vekio = env.count("VEKIO") ? env.at("VEKIO") : "unset";
        RunResult r = run_with({"-c", tmp.file("off.gb")}, env);
        EXPECT_EQ(r.status, 0) << vekio;
        EXPECT_EQ(r.out.find(NO_CARD), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Game Name = OFFLINE\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << vekio;

        RunResult needs_card = run_with({"-v", tmp.file("off.gb")}, env);
        EXPECT_EQ(needs_card.status, 1) << vekio;
        EXPECT_EQ(after_warning(needs_card), NO_CARD) << vekio;
        expect_one_line_naming(needs_card.err, {"porter: "});
    }
}

TEST(Backend, UnwritableTraceFileIsReportedAndTheRunGoesOn)
{
    TempDir tmp;
    std::string trace = tmp.file("missing-dir/trace.txt");
    RunResult r = run_with({"-i"}, {{"VEKIO", "ppdev:" + tmp.file("none")}, {"VEKTRACE", trace}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_warning(r), NO_CARD);
    EXPECT_NE(r.err.find("trace file " + trace), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // trace, then backend
}

}  // namespace
