// What the entry decides about a run beside the command: a backup or save
// into standard output gets the data alone; a trace is refused on the DAT
// file; a file-size limit fails a write instead of killing the run; the one
// run on an emulated cartridge is locked through its cart.conf; standard
// output that cannot be written is a failure; a port that cannot be opened
// is named before "No VEK card present".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

namespace runpolicy {

using namespace imagetest;
using testsupport::TempDir;

std::map<std::string, std::string> emulated() { return {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}}; }

// porter with args in tmp through a shell command line: "$@" stands for them.
RunResult shell_porter(const TempDir& tmp, const std::string& line, const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = emulated())
{
    std::vector<std::string> argv{"/bin/sh", "-c", line, testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, env, tmp.path());
}

// A backup or save whose file is standard output itself: through a pipe, as
// /dev/stdout or /proc/self/fd/1, and as a file that standard output is
// redirected into. The output holds the data alone; porter's lines (banner,
// marks, closing line) are on standard error.
TEST(OutputIsStandardOutput, HoldsTheDataAloneAndTheMessagesGoToStandardError)
{
    const Bytes rom = synthetic(0x20000, 0x1B);
    const Bytes ram(0x8000, 0x3C);
    struct Case {
        const char* name;
        const char* line;  // the shell command line
        std::vector<std::string> args;
        const char* closing;  // the command's closing line
    };
    const std::vector<Case> cases = {
        {"backup into /dev/stdout through a pipe", "exec \"$0\" \"$@\" | cat", {"-b", "/dev/stdout"},
         "Backup Rom success\n"},
        {"backup into /proc/self/fd/1 through a pipe", "exec \"$0\" \"$@\" | cat", {"-b", "/proc/self/fd/1"},
         "Backup Rom success\n"},
        {"full backup into /dev/stdout, a file", "\"$0\" \"$@\" >out.bin; s=$?; cat out.bin; exit $s", {"-ba", "/dev/stdout"},
         "Backup Rom success\n"},
        {"backup into the file standard output is", "\"$0\" \"$@\" >out.bin; s=$?; cat out.bin; exit $s", {"-b", "out.bin"},
         "Backup Rom success\n"},
        {"RAM save into /dev/stdout through a pipe", "exec \"$0\" \"$@\" | cat", {"-bsa", "/dev/stdout"},
         "sram 256kbits saved\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        testsupport::make_cart(tmp.file("cart"), conf("mbc5", "ram_banks = 4\n"), rom);
        testsupport::write_file(tmp.file("cart/ram.bin"), ram);
        RunResult r = shell_porter(tmp, c.line, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        bool save = c.args[0] == "-bsa";
        EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == (save ? ram : rom))
            << r.out.size() << " bytes: " << r.out.substr(0, 400);
        EXPECT_NE(r.err.find("Cartridge Porter"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(testsupport::card_found_line()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.closing), std::string::npos) << r.err;
        EXPECT_EQ(violations(tmp.file("cart")), 0);
    }
}

// The same options into an ordinary file keep their lines on standard output.
TEST(OutputIsStandardOutput, AnOrdinaryOutputKeepsTheLinesOnStandardOutput)
{
    const Bytes rom = synthetic(0x20000, 0x1B);
    TempDir tmp;
    testsupport::make_cart(tmp.file("cart"), conf("mbc5"), rom);
    RunResult r = shell_porter(tmp, "exec \"$0\" \"$@\" | cat", {"-b", "saved.gb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Backup Rom success\n"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_TRUE(testsupport::read_file(tmp.file("saved.gb")) == rom);
}

// VEKTRACE naming the DAT that VEKDAT names would append the trace to the
// DAT and break it for good: refused as every other file of the run is.
TEST(TraceOnTheDat, IsRefusedAndTheDatStaysAsItWas)
{
    TempDir tmp;
    const Bytes rom = synthetic(0x20000, 0x1B);
    testsupport::make_cart(tmp.file("cart"), conf("mbc5"), rom);
    const std::string dat = "clrmamepro (\n\tname \"test\"\n)\n";
    testsupport::write_text(tmp.file("gb.dat"), dat);
    for (const std::string& trace : {std::string("gb.dat"), std::string("./cart/../gb.dat")}) {
        SCOPED_TRACE(trace);
        std::map<std::string, std::string> env = emulated();
        env["VEKDAT"] = "gb.dat";
        env["VEKTRACE"] = trace;
        std::vector<std::string> argv{testsupport::porter_bin(), "-b", "saved.gb"};
        RunResult r = testsupport::run(argv, env, tmp.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.rfind("porter: VEKTRACE=" + trace +
                                  " is the DAT file VEKDAT names; no trace is written (name another file for it)\n",
                              0),
                  0u)
            << r.err;
        EXPECT_NE(r.out.find("Backup Rom success\n"), std::string::npos) << r.out;
        EXPECT_EQ(testsupport::read_text(tmp.file("gb.dat")), dat);
    }
}

// A backup or save into the DAT that VEKDAT names would replace the DAT:
// refused as a cartridge's own files are, before anything is written.
TEST(OutputOnTheDat, IsRefusedAndTheDatStaysAsItWas)
{
    TempDir tmp;
    testsupport::make_cart(tmp.file("cart"), conf("mbc5", "ram_banks = 4\n"), synthetic(0x20000, 0x1B));
    const std::string dat = "clrmamepro (\n\tname \"test\"\n)\n";
    testsupport::write_text(tmp.file("gb.dat"), dat);
    for (const char* option : {"-b", "-bsa"}) {
        SCOPED_TRACE(option);
        std::map<std::string, std::string> env = emulated();
        env["VEKDAT"] = "gb.dat";
        RunResult r = testsupport::run({testsupport::porter_bin(), option, "./gb.dat"}, env, tmp.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("open error !!!\a\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("porter: ./gb.dat is the DAT file VEKDAT names; name another file for the output\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(testsupport::read_text(tmp.file("gb.dat")), dat);
    }
}

// Under a file-size limit a write fails as on a full disk: the command's
// failure lines, nothing half written left behind, the emulated cartridge's
// report finished; without SIGXFSZ ignored the run would die of it.
TEST(FileSizeLimit, FailsTheWriteWithItsLines)
{
    TempDir tmp;
    const Bytes rom = synthetic(0x40000, 0x1B);
    testsupport::make_cart(tmp.file("cart"), conf("mbc5"), rom);
    // ulimit -f counts blocks of 512 or 1024 bytes: 64 of them hold less than
    // the 256 KB backup, and more than the emulator's report.
    RunResult r = shell_porter(tmp, "ulimit -f 64 && exec \"$0\" \"$@\"", {"-b", "saved.gb"},
                               {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}, {"VEKSTATUS", "result"}});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("Backup Error!!!\a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("nothing was written to saved.gb"), std::string::npos) << r.err;
    EXPECT_FALSE(testsupport::file_exists(tmp.file("saved.gb")));
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".porter-", 0), std::string::npos) << entry.path();
    std::string report = testsupport::read_text(tmp.file("cart/report.txt"));
    EXPECT_EQ(report.find("run in progress"), std::string::npos) << report;
    EXPECT_TRUE(testsupport::no_violations(report));
}

// The one-run-at-a-time lock of an emulated cartridge is its cart.conf, a
// file every run can open: a run finds it held even where the folder
// cannot be read (mode 0300), and is refused before it touches the port.
TEST(EmulatedCartridgeLock, IsTakenOnCartConf)
{
    TempDir tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, conf("mbc5"), synthetic(0x20000, 0x1B));
    int held = open((cart + "/cart.conf").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (const bool unreadable_folder : {false, true}) {
        SCOPED_TRACE(unreadable_folder ? "folder 0300, another user" : "folder as made");
        RunResult r;
        if (unreadable_folder) {
            for (const char* f : {"", "/cart.conf", "/rom.bin"})
                ASSERT_EQ(chown((cart + f).c_str(), 65534, 65534), 0) << f;
            ASSERT_EQ(chmod(cart.c_str(), 0300), 0);
            r = testsupport::run_unprivileged({testsupport::porter_bin(), "-b", tmp.file("saved.gb")},
                                              {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}});
            chmod(cart.c_str(), 0755);
        } else {
            r = testsupport::run({testsupport::porter_bin(), "-b", tmp.file("saved.gb")},
                                 {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::strip_banner(r.out), "\nNo VEK card present!!!\a\n\n");
        EXPECT_NE(r.err.find("the emulated cartridge " + cart + " is in use by another run"), std::string::npos)
            << r.err;
        EXPECT_FALSE(testsupport::file_exists(tmp.file("saved.gb")));
    }
    close(held);
}

// Standard output that cannot take porter's lines: said on standard error,
// status 1, in both status modes; the command itself has run.
TEST(UnwritableOutput, IsAFailureWithStatusOne)
{
    const Bytes rom = synthetic(0x20000, 0x1B);
    for (const char* status : {"", "result"}) {
        SCOPED_TRACE(status);
        TempDir tmp;
        testsupport::make_cart(tmp.file("cart"), conf("mbc5"), rom);
        std::map<std::string, std::string> env = emulated();
        env["VEKSTATUS"] = status;
        RunResult r = shell_porter(tmp, "exec \"$0\" \"$@\" >/dev/full", {"-b", "saved.gb"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::without_summary(r.err), "porter: cannot write to standard output: No space left on device\n");
        EXPECT_TRUE(testsupport::read_file(tmp.file("saved.gb")) == rom);
        RunResult check = shell_porter(tmp, "exec \"$0\" \"$@\" >/dev/full", {"-c", "saved.gb"}, env);
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.err, "porter: cannot write to standard output: No space left on device\n");
    }
}

// A port that cannot be opened: its reason comes first, on one line that
// says the card may be there all the same, then "No VEK card present".
TEST(PortNotOpened, TheReasonSaysTheCardMayBeThere)
{
    TempDir tmp;
    RunResult r = shell_porter(tmp, "exec \"$0\" \"$@\" 2>&1", {"-b", "saved.gb"},
                               {{"VEKIO", "emu:" + tmp.file("nowhere")}, {"VEKPORT", "378"}});
    EXPECT_EQ(r.status, 1);
    std::string rest = testsupport::strip_banner(r.out);
    EXPECT_EQ(rest.rfind("porter: emulated cartridge " + tmp.file("nowhere") + ": ", 0), 0u) << rest;
    size_t reason_end = rest.find('\n');
    ASSERT_NE(reason_end, std::string::npos);
    EXPECT_NE(rest.substr(0, reason_end).find("the card may well be there"), std::string::npos) << rest;
    EXPECT_EQ(rest.substr(reason_end + 1), "\nNo VEK card present!!!\a\n\n");
}

}  // namespace runpolicy
