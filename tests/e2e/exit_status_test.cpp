// The exit status with and without VEKSTATUS=result, for every command and
// each of its results: done, a failure line (made by the emulator's fault
// keys, wrong files or the wrong cartridge), a backup that ends uncertain,
// no adapter and the usage text. Standard output is the same in both modes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

namespace exitstatus {

using namespace imagetest;
using testsupport::TempDir;

// The statuses VEKSTATUS=result gives.
constexpr int DONE = 0;
// The rows of cases() expect this status and USAGE in both modes, so they do not depend on
// VEKSTATUS; DONE, FAILED and UNCERTAIN tell results apart only with VEKSTATUS=result.
constexpr int NO_CARD = 1;
constexpr int USAGE = 2;
constexpr int FAILED = 3;
constexpr int UNCERTAIN = 4;

// One command line, the emulated cartridge it runs against and the statuses expected. Rows are
// filled by position, so a new field belongs at the end, with a default, or every row has to
// change.
struct StatusCase {
    std::string name;
    std::string conf;                // cart.conf
    std::string rom;                 // what rom.bin holds: "" none, "mbc5", "flash", "camera"
    std::vector<std::string> args;   // file names relative to the working folder
    int with_result;                 // status with VEKSTATUS=result
    // Rows leave this out unless the status is nonzero even without the setting, as it is for the
    // missing adapter and the usage text.
    int without = DONE;              // status without it
};

// Used both for the emulated cartridge and for mbc5.gb, so the plain verify row compares two equal
// images. Changing one use without the other would turn that row into a mismatch.
Bytes mbc5_rom() { return synthetic(0x20000, 0x1B); }
Bytes camera_rom() { return synthetic(0x100000, 0xFC, "GAMEBOYCAMERA"); }
Bytes flash_image() { return synthetic(0x10000, 0x19); }

// The files every case may name, in its working folder.
void make_files(const TempDir& tmp)
{
    testsupport::write_file(tmp.file("game.gb"), flash_image());
    testsupport::write_file(tmp.file("mbc5.gb"), mbc5_rom());
    Bytes other = mbc5_rom();
    // XOR with 0xFF changes the byte whatever it held. Offset 0x4005 lies just past the first
    // 0x4000 bytes, so the header is still that of mbc5.gb and the difference is found only by
    // comparing the data of a later bank.
    other[0x4000 + 5] ^= 0xFF;
    testsupport::write_file(tmp.file("other.gb"), other);
    // 0x8000 bytes are four banks of 8 KB, which fills a cartridge with ram_banks = 4. The same
    // file is the wrong size for the -ls1 row, which takes exactly one bank.
    testsupport::write_file(tmp.file("save.sav"), Bytes(0x8000, 0x5A));
    testsupport::write_file(tmp.file("bank.sav"), Bytes(0x2000, 0x33));
    // Half of an 8 KB bank, so -lsa finds no whole bank to load.
    testsupport::write_file(tmp.file("short.sav"), Bytes(0x1000, 0x33));
    romgen::Options o;
    o.bad_checksum = true;
    testsupport::write_file(tmp.file("bad_sum.gb"), romgen::make(o));
    // The options are reset before each file, so every bad image carries a single fault and its
    // header check row can fail for that reason alone.
    o = romgen::Options();
    o.bad_complement = true;
    testsupport::write_file(tmp.file("bad_complement.gb"), romgen::make(o));
    o = romgen::Options();
    o.bad_logo = true;
    testsupport::write_file(tmp.file("bad_logo.gb"), romgen::make(o));
}

const std::vector<StatusCase>& cases()
{
    // Built on the first call, not during static initialisation. For example, the row "backup, a
    // bank read differently twice" stops at UNCERTAIN, so it expects 4 with the setting and, by
    // the default of the last field, 0 without it.
    static const std::vector<StatusCase> all = {
        // The ROM write, -u and -ta.
        {"write", conf("flash-16m"), "", {"game.gb"}, DONE},
        {"write -l", conf("flash-4m"), "", {"-l", "game.gb"}, DONE},
        {"write, a unit that never programs", conf("flash-16m", "bad_program_units = 9\n"), "", {"game.gb"}, FAILED},
        {"write, erase fails", conf("flash-16m", "status_fail = erase\n"), "", {"game.gb"}, FAILED},
        {"write, no such file", conf("flash-16m"), "", {"missing.gb"}, FAILED},
        {"write, no file named", conf("flash-16m"), "", {"-l"}, FAILED},
        {"write on an ordinary cartridge", conf("mbc5"), "mbc5", {"game.gb"}, FAILED},
        {"update", conf("flash-16m"), "", {"-u", "game.gb"}, DONE},
        {"update, program fails", conf("flash-16m", "status_fail = program\n"), "", {"-u", "game.gb"}, FAILED},
        {"update on an ordinary cartridge", conf("mbc5"), "mbc5", {"-u", "game.gb"}, FAILED},
        {"write and RAM test", conf("flash-16m"), "", {"-ta", "game.gb"}, DONE},
        {"write and RAM test, no such file", conf("flash-16m"), "", {"-ta", "missing.gb"}, FAILED},
        // Backups.
        {"backup", conf("mbc5"), "mbc5", {"-b", "out.gb"}, DONE},
        {"backup, a bank read differently twice", conf("mbc5", "flaky_read_bank = 2\n"), "mbc5", {"-b", "out.gb"},
         UNCERTAIN},
        {"backup, no cartridge", conf("none"), "", {"-b", "out.gb"}, FAILED},
        {"backup, no such folder", conf("mbc5"), "mbc5", {"-b", "nowhere/out.gb"}, FAILED},
        {"full backup", conf("flash-4m"), "flash", {"-ba", "out.gb"}, DONE},
        {"full backup, a bank read differently twice", conf("flash-4m", "flaky_read_bank = 30\n"), "flash",
         {"-ba", "out.gb"}, UNCERTAIN},
        // Verify.
        {"verify", conf("mbc5"), "mbc5", {"-v", "mbc5.gb"}, DONE},
        {"verify, a bank differs", conf("mbc5"), "mbc5", {"-v", "other.gb"}, FAILED},
        {"verify, no file named", conf("mbc5"), "mbc5", {"-v"}, FAILED},
        // Save RAM.
        {"save all RAM", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-bsa", "out.sav"}, DONE},
        {"save all RAM, no such folder", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-bsa", "nowhere/out.sav"},
         FAILED},
        {"save one bank", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-bs2", "out.sav"}, DONE},
        {"save one bank, past the banks", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-bs9", "out.sav"}, FAILED},
        {"load all RAM", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-lsa", "save.sav"}, DONE},
        {"load all RAM, no whole bank", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-lsa", "short.sav"}, FAILED},
        {"load all RAM, no such file", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-lsa", "missing.sav"}, FAILED},
        {"load one bank", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-ls1", "bank.sav"}, DONE},
        {"load one bank, not 8 KB", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-ls1", "save.sav"}, FAILED},
        {"camera save", conf("camera"), "camera", {"-bsc", "out.sav"}, DONE},
        {"camera save, no camera", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-bsc", "out.sav"}, FAILED},
        {"camera save on a flash cartridge", conf("flash-16m"), "", {"-bsc", "out.sav"}, FAILED},
        {"camera load, no camera", conf("mbc5", "ram_banks = 4\n"), "mbc5", {"-lsc", "save.sav"}, FAILED},
        // Flash commands.
        {"erase", conf("flash-16m"), "flash", {"-e"}, DONE},
        {"erase fails", conf("flash-16m", "status_fail = erase\n"), "flash", {"-e"}, FAILED},
        {"erase on an ordinary cartridge", conf("mbc5"), "mbc5", {"-e"}, FAILED},
        {"identification", conf("flash-4m"), "", {"-i"}, DONE},
        {"identification on an ordinary cartridge", conf("mbc5"), "mbc5", {"-i"}, FAILED},
        {"RAM test with its pattern", conf("flash-16m"), "", {"-tsf"}, DONE},
        {"RAM compare without the pattern", conf("flash-16m"), "", {"-ts"}, FAILED},
        // The offline header check.
        {"header check", conf("none"), "", {"-c", "mbc5.gb"}, DONE},
        {"header check, wrong global checksum", conf("none"), "", {"-c", "bad_sum.gb"}, FAILED},
        {"header check, wrong complement", conf("none"), "", {"-c", "bad_complement.gb"}, FAILED},
        {"header check, wrong logo", conf("none"), "", {"-c", "bad_logo.gb"}, FAILED},
        {"header check, no such file", conf("none"), "", {"-c", "missing.gb"}, FAILED},
        // No adapter, and the usage text: the same in both modes.
        {"no adapter", conf("mbc5", "adapter = absent\n"), "mbc5", {"-b", "out.gb"}, NO_CARD, NO_CARD},
        {"usage", conf("mbc5"), "mbc5", {"-x"}, USAGE, USAGE},
    };
    // The reference stays valid until the program ends, so callers can loop over the rows without
    // copying them.
    return all;
}

// Runs the program once for a case, in a folder and with a cartridge made for this call. Many
// commands write files, flash or save RAM, so a second run of the same case must not start from
// what the first one left. The expected statuses are not looked at here; the caller compares them.
RunResult run_case(const StatusCase& c, const std::map<std::string, std::string>& extra)
{
    TempDir tmp;
    make_files(tmp);
    // Stays empty for a rom of "" and also for a name that matches no branch below, so a misspelt
    // name gives a cartridge without contents, not an error.
    Bytes rom;
    if (c.rom == "mbc5")
        rom = mbc5_rom();
    else if (c.rom == "flash")
        rom = synthetic(WINBOND_BYTES, 0x19);
    else if (c.rom == "camera")
        rom = camera_rom();
    // The image size has to follow the chip. The erase row, with conf flash-16m and rom "flash",
    // first gets an image of WINBOND_BYTES and has it replaced here by one of MACRONIX_BYTES,
    // while the flash-4m rows keep the first. The choice is made by searching the text of the
    // conf.
    if (c.rom == "flash" && c.conf.find("flash-16m") != std::string::npos)
        rom = synthetic(MACRONIX_BYTES, 0x19);
    testsupport::make_cart(tmp.file("cart"), c.conf, rom);
    // "emu:cart" is a relative name, so it finds the cartridge only because the program is started
    // in the folder where make_cart has just put it.
    std::map<std::string, std::string> env = {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}};
    // map::insert keeps entries that already exist, so extra can add VEKSTATUS but cannot replace
    // VEKIO or VEKPORT.
    env.insert(extra.begin(), extra.end());
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return testsupport::run(argv, env, tmp.path());
}

TEST(ExitStatus, FollowsTheResultOnlyWhenAsked)
{
    // Each case runs twice from the same starting state, with the setting as the only difference.
    // The checks are EXPECT, so one failing row does not hide those after it, and the trace names
    // the row.
    for (const StatusCase& c : cases()) {
        SCOPED_TRACE(c.name);
        RunResult with = run_case(c, {{"VEKSTATUS", "result"}});
        RunResult without = run_case(c, {});
        EXPECT_EQ(with.status, c.with_result) << with.out << with.err;
        EXPECT_EQ(without.status, c.without) << without.out << without.err;
        // The setting changes the status alone.
        EXPECT_EQ(with.out, without.out);
        // Accepting the value must therefore leave no message of its own on standard error.
        EXPECT_EQ(with.err, without.err);
    }
}

// An empty value is no setting; any other value than "result" is named on
// standard error and the statuses stay as without it.
TEST(ExitStatus, AnUnknownSettingIsNamedAndIgnored)
{
    // A failing command is needed here: with VEKSTATUS=result it would give 3, so a status of 0
    // shows that the value was not taken as "result". A command that succeeds gives 0 either way
    // and would prove nothing.
    const StatusCase failing = {"verify, a bank differs", conf("mbc5"), "mbc5", {"-v", "other.gb"}, FAILED};
    RunResult empty = run_case(failing, {{"VEKSTATUS", ""}});
    EXPECT_EQ(empty.status, DONE);
    EXPECT_EQ(empty.err, "");
    // Differs from the accepted value only in the capital letter, so the comparison has to be
    // case-sensitive.
    RunResult other = run_case(failing, {{"VEKSTATUS", "Result"}});
    EXPECT_EQ(other.status, DONE);
    // Compared as a whole, so any change to the wording, or any further line on standard error,
    // fails the test.
    EXPECT_EQ(other.err, "porter: VEKSTATUS=Result is not understood; the exit status is 0 after any command, "
                         "as without it (set VEKSTATUS=result for a status that follows the result)\n");
    EXPECT_EQ(other.out, empty.out);
}

// A command that needs a file name and has none says so on standard error,
// beside its own open-failure line on standard output.
TEST(ExitStatus, AMissingFileNameIsNamed)
{
    struct Missing {
        std::vector<std::string> args;
        std::string conf;
        std::string rom;
        std::string line;
    };
    // The rows cover both endings of the message, "to write into" for backups and "to read" for
    // the rest. For -bs2 and -ls1 the option is quoted with its bank digit, as it was typed.
    const std::vector<Missing> missing = {
        {{"-b"}, conf("mbc5"), "mbc5", "porter: -b needs a file name: the file to write into\n"},
        {{"-bsa"}, conf("mbc5", "ram_banks = 4\n"), "mbc5", "porter: -bsa needs a file name: the file to write into\n"},
        {{"-v"}, conf("mbc5"), "mbc5", "porter: -v needs a file name: the file to read\n"},
        {{"-bs2"}, conf("mbc5", "ram_banks = 4\n"), "mbc5", "porter: -bs2 needs a file name: the file to write into\n"},
        {{"-ls1"}, conf("mbc5", "ram_banks = 4\n"), "mbc5", "porter: -ls1 needs a file name: the file to read\n"},
        {{"-l"}, conf("flash-16m"), "", "porter: -l needs a file name: the file to read\n"},
        {{"-c"}, conf("none"), "", "porter: -c needs a file name: the file to read\n"},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.args[0]);
        // The option doubles as the name of the case. The last field keeps its default and is not
        // checked, since these cases run only with the setting on.
        StatusCase c = {m.args[0], m.conf, m.rom, m.args, FAILED};
        RunResult r = run_case(c, {{"VEKSTATUS", "result"}});
        EXPECT_EQ(r.status, FAILED);
        // A search, not a comparison, so other text on standard error is allowed. The line ends in
        // a newline, so nothing may follow the message on its own line.
        EXPECT_NE(r.err.find(m.line), std::string::npos) << r.err;
    }
    // A command without a file says nothing of one.
    StatusCase erase = {"erase", conf("flash-16m"), "flash", {"-e"}, DONE};
    // Looks for the words shared by all the messages above, so it would catch the message under
    // any option name.
    EXPECT_EQ(run_case(erase, {}).err.find("needs a file name"), std::string::npos);
}

}  // namespace exitstatus
