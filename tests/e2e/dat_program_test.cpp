// porter-dat, the DAT check in a program of its own: what porter links (the
// C and C++ runtimes only), porter-dat run by hand, and porter's one line
// when porter-dat is missing, fails or is stopped, with the command's lines,
// files and status as they are.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/image_support.h"
#include "version.h"

// Named, not anonymous: the test files are compiled together.
namespace dat_program_test {

using namespace imagetest;
using testsupport::TempDir;

// Keeps porter's path up to and including its last slash, so "/b/porter" gives "/b/porter-dat",
// the program built beside the porter under test. A path without a slash gives plain "porter-dat",
// since npos + 1 is 0.
std::string porter_dat_bin()
{
    std::string porter = testsupport::porter_bin();
    return porter.substr(0, porter.rfind('/') + 1) + "porter-dat";
}

// Size and sums of the image mkrom makes without options. THE_DAT below repeats the same three
// values, so they have to change together.
const std::string IMAGE_SUMS = "32768 bytes, CRC32 8cac1307, SHA-1 c2b9606703e336e1b4cc2f3c3572075c4bae3ac1";
const std::string THE_DAT =
    "clrmamepro ( name \"Test\" version 1 )\n"
    "game ( name \"Porter Test (World)\" rom ( name p.gb size 32768 crc 8cac1307 "
    "sha1 c2b9606703e336e1b4cc2f3c3572075c4bae3ac1 ) )\n";
// "Test (1)" is the name and version from THE_DAT's header, and the quoted text is its game's
// name.
const std::string MATCH = "match: \"Porter Test (World)\" in Test (1), a good dump\n";

// The name is expected as it was given on the command line, a full path or a bare "image.gb".
std::string dump_line(const std::string& file, const std::string& sums = IMAGE_SUMS)
{
    return "dump: \"" + file + "\", " + sums + "\n";
}

// The shared libraries an ELF file names as NEEDED, from readelf.
std::set<std::string> needed_libraries(const std::string& program)
{
    // The program's path reaches the shell as $0, so a space in it needs no escaping. LC_ALL=C
    // keeps readelf's words untranslated for the search below.
    RunResult listing = testsupport::run({"/bin/sh", "-c", "LC_ALL=C readelf -d \"$0\"", program});
    EXPECT_EQ(listing.status, 0) << listing.err;
    std::set<std::string> names;
    std::istringstream lines(listing.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        // From a line ending in "[libc.so.6]" this takes the text between the brackets: it starts
        // at open + 1 and is close - open - 1 characters long.
        size_t open = line.find('['), close = line.find(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            names.insert(line.substr(open + 1, close - open - 1));
    }
    return names;
}

TEST(DatProgram, PorterLinksOnlyTheRuntimes)
{
    if (testsupport::run({"/bin/sh", "-c", "command -v readelf"}).status != 0)
        GTEST_SKIP() << "readelf (binutils) is not installed";
    // These are allowed, not required: only libc is asked for by name.
    std::set<std::string> runtimes = {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"};
    std::set<std::string> needed = needed_libraries(testsupport::porter_bin());
    // Without this, an empty set, as when readelf's listing is not understood, would pass the loop
    // below with nothing checked.
    EXPECT_TRUE(needed.count("libc.so.6")) << "readelf named no libc";
    for (const std::string& library : needed) {
        // The sanitizer build adds the sanitizers' own runtimes.
        bool sanitizer = PORTER_SANITIZED && (library.rfind("libasan", 0) == 0 || library.rfind("libubsan", 0) == 0);
        // A library passes when it is in the set above or, in a sanitizer build, when its name
        // starts with libasan or libubsan, whatever version follows.
        EXPECT_TRUE(runtimes.count(library) || sanitizer) << "porter links " << library;
    }
    // The parsers' libraries are porter-dat's.
    std::set<std::string> dat_needed = needed_libraries(porter_dat_bin());
    EXPECT_TRUE(dat_needed.count("libxml2.so.2")) << "porter-dat does not link libxml2";
}

TEST(DatProgram, ByHand)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, THE_DAT);
    std::string bin = porter_dat_bin();

    RunResult plain = testsupport::run({bin, dat, image});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, dump_line(image) + MATCH);
    EXPECT_EQ(plain.err, "");

    // A DAT name that looks like an option, after "--".
    testsupport::write_text(dir.file("-x.dat"), THE_DAT);
    // The run's working directory is the temporary folder, so both names can be relative. Only
    // then does the DAT's argument really begin with a dash.
    RunResult dashed = testsupport::run({bin, "--", "-x.dat", "image.gb"}, {}, dir.path());
    EXPECT_EQ(dashed.out, dump_line("image.gb") + MATCH);

    // The size the file had: another size now is named, and what it holds is looked up.
    RunResult changed = testsupport::run({bin, "--size", "65536", dat, image});
    // The image holds 32768 bytes, so 65536 disagrees. That is a remark on standard error only:
    // the verdict and status 0 stay as in the plain run.
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.out, dump_line(image) + MATCH);
    EXPECT_EQ(changed.err, "porter-dat: " + image +
                               " holds 32768 bytes, not the 65536 it held when the command was done with it: it "
                               "changed since; what it holds now is looked up\n");
    // The size the file really has draws no remark.
    EXPECT_EQ(testsupport::run({bin, "--size", "32768", dat, image}).err, "");

    // A DAT or a file that cannot be used: status 1, one line.
    RunResult no_dat = testsupport::run({bin, dir.file("none.dat"), image});
    EXPECT_EQ(no_dat.status, 1);
    // The file's own line is printed even though the DAT cannot be opened. With the file itself
    // missing, further down, standard output stays empty.
    EXPECT_EQ(no_dat.out, dump_line(image));
    EXPECT_EQ(no_dat.err, "porter-dat: the DAT " + dir.file("none.dat") +
                              " cannot be opened (No such file or directory); the dump is not looked up\n");
    RunResult no_file = testsupport::run({bin, dat, dir.file("none.gb")});
    EXPECT_EQ(no_file.status, 1);
    EXPECT_EQ(no_file.out, "");
    EXPECT_EQ(no_file.err, "porter-dat: " + dir.file("none.gb") +
                               " is not there, or is not a regular file; it is not looked up\n");

    // --from names the caller in the lines on standard error.
    EXPECT_EQ(testsupport::run({bin, "--from", "porter", dat, dir.file("none.gb")}).err,
              "porter: " + dir.file("none.gb") + " is not there, or is not a regular file; it is not looked up\n");

    RunResult help = testsupport::run({bin, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 tests the start only, so the rest of the help text can change freely.
    EXPECT_EQ(help.out.rfind("usage: porter-dat [--size BYTES] [--from NAME] DAT FILE\n", 0), 0u) << help.out;
    RunResult version = testsupport::run({bin, "--version"});
    EXPECT_EQ(version.out, std::string("porter-dat ") + PORTER_VERSION + "\n");
}

TEST(DatProgram, ManualRendersAndNamesEveryOption)
{
    // The wide page keeps phrases such as "the header declares" from being split over two lines,
    // where the search would miss them. With --warnings, faults in the page's source land on
    // standard error, which must be empty.
    RunResult r = testsupport::run({"/usr/bin/env", "man", "--warnings", "-l", std::string(SOURCE_DIR) + "/doc/porter-dat.1"},
                                   {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string text = testsupport::unbold(r.out);
    for (const char* word : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "--size",
                             "--from", "--help", "--version", "VEKDAT", "DUMP CHECK", "the header declares"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The usage text names the same options.
    RunResult help = testsupport::run({porter_dat_bin(), "--help"});
    for (const char* word : {"--size", "--from", "--help", "--version"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(DatProgram, MalformedCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    // An empty argument and an absent one are told apart: {"", "b"} has an empty DAT name,
    // {"gb.dat"} lacks a FILE. The size of twenty nines is all digits but above the largest 64-bit
    // number, 18446744073709551615, and gets the same answer as "12k".
    const std::vector<Case> cases = {
        {{}, "a DAT and a FILE are needed"},
        {{"gb.dat"}, "a DAT and a FILE are needed"},
        {{"a", "b", "c"}, "one DAT and one FILE only"},
        {{"--size", "12k", "a", "b"}, "--size takes a size in bytes, in decimal digits"},
        {{"--size", "99999999999999999999", "a", "b"}, "--size takes a size in bytes, in decimal digits"},
        {{"--size"}, "an option lacks its value"},
        {{"--colour", "a", "b"}, "unknown option"},
        {{"--from", "", "a", "b"}, "--from takes a name"},
        {{"", "b"}, "the DAT's name is empty"},
        {{"--help", "a"}, "--help and --version stand alone"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {porter_dat_bin()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.why);
        RunResult run = testsupport::run(argv);
        // Status 2 is for a malformed command line; a DAT or file that cannot be used gives 1.
        // Names such as "a" and "b" need not exist, as the complaint is about the arguments alone.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "porter-dat: " + c.why + " (see porter-dat --help)\n");
    }
}

TEST(DatProgram, FileShorterThanItsHeaderSays)
{
    // A header that declares 64 KB on a 32 KB file, checked by hand and
    // after -c.
    TempDir dir;
    // ROM size code 1 declares 64 KB, while -s holds the file to 32768 bytes, half of that.
    std::string image = mkrom(dir, "short.gb", {"-r", "1", "-s", "32768"});
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, THE_DAT);
    const std::string declares =
        "the header declares 65536 bytes, more than the file holds: a dump cut short, or a wrong header\n";
    RunResult by_hand = testsupport::run({porter_dat_bin(), dat, image});
    // The position after the first line break is where the second line starts, so the remark has
    // to come straight after the dump line. After -c, below, porter's own lines come first and
    // only its presence is checked.
    ASSERT_EQ(by_hand.out.find(declares), by_hand.out.find('\n') + 1) << by_hand.out;
    RunResult check = run_on({"-c", image}, dir.file("no-cartridge-here"), {{"VEKDAT", dat}});
    EXPECT_NE(check.out.find(declares), std::string::npos) << check.out;
    // A file as long as its header says has no such line.
    std::string whole = mkrom(dir, "whole.gb", {"-r", "1"});
    EXPECT_EQ(testsupport::run({porter_dat_bin(), dat, whole}).out.find("the header declares"), std::string::npos);
}

// A folder holding a copy of porter and, when given, a stand-in for
// porter-dat: porter looks beside itself first.
class PorterCopy {
public:
    // An empty stand_in leaves the folder without a porter-dat. A mode without execute bits makes
    // one that is found but cannot be started.
    explicit PorterCopy(const std::string& stand_in = "", mode_t mode = 0755)
    {
        porter_ = dir_.file("porter");
        testsupport::write_file(porter_, testsupport::read_file(testsupport::porter_bin()));
        // The copy is written as plain data, so it needs its execute bits set. EXPECT is used
        // because gtest's ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_EQ(chmod(porter_.c_str(), 0755), 0);
        if (!stand_in.empty()) {
            testsupport::write_text(dir_.file("porter-dat"), stand_in);
            EXPECT_EQ(chmod(dir_.file("porter-dat").c_str(), mode), 0);
        }
    }
    const TempDir& dir() const { return dir_; }
    const std::string& porter() const { return porter_; }

private:
    TempDir dir_;
    std::string porter_;
};

// -c with VEKDAT through the copy of porter, against the same run without VEKDAT.
struct CopyRun {
    RunResult plain, with;
};
CopyRun check_through(const PorterCopy& copy, const std::string& image)
{
    std::string dat = copy.dir().file("gb.dat");
    testsupport::write_text(dat, THE_DAT);
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + copy.dir().file("none")}, {"VEKPORT", "378"}};
    CopyRun run;
    run.plain = testsupport::run({copy.porter(), "-c", image}, env);
    // The same map serves both runs, so VEKDAT is the only difference between them.
    env["VEKDAT"] = dat;
    run.with = testsupport::run({copy.porter(), "-c", image}, env);
    EXPECT_EQ(run.with.status, run.plain.status);
    EXPECT_EQ(run.with.out, run.plain.out);
    return run;
}

// The common ending of porter's complaints about a failed check.
const std::string STANDS = "; the command's result stands\n";

TEST(DatProgram, PorterSaysSoWhenTheCheckFails)
{
    TempDir images;
    std::string image = mkrom(images, "image.gb");
    // An empty line means the expected text is built in the loop, because it names the folder of
    // that case's copy.
    struct Case {
        const char* name;
        std::string stand_in;
        mode_t mode;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"killed by a signal", "#!/bin/sh\nkill -SEGV $$\n", 0755,
         "porter: porter-dat ended on signal 11 (Segmentation fault) before its verdict" + STANDS},
        {"an unknown status", "#!/bin/sh\nexit 7\n", 0755, "porter: porter-dat ended with status 7 before its verdict" + STANDS},
        {"not executable", "#!/bin/sh\nexit 0\n", 0644, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PorterCopy copy(c.stand_in, c.mode);
        CopyRun run = check_through(copy, image);
        std::string line = c.line;
        if (line.empty())
            line = "porter: porter-dat, which looks the file up in the DAT, cannot be started (Permission denied; "
                   "looked for " + copy.dir().file("porter-dat") + " and ";
        EXPECT_EQ(run.with.err.substr(0, run.plain.err.size()), run.plain.err);
        // substr throws when its start lies past the end. The smaller of the two sizes makes a
        // shorter second output give an empty string, so the test fails with a message instead.
        std::string added = run.with.err.substr(std::min(run.plain.err.size(), run.with.err.size()));
        // Only as much as the expected line holds is compared, so the second place porter looked,
        // named after " and ", is left open.
        EXPECT_EQ(added.substr(0, line.size()), line) << added;
        // The first line break is also the last character, so exactly one line was added. An empty
        // text would pass here, npos on both sides, but the comparison above has already failed
        // it.
        EXPECT_EQ(added.find('\n'), added.size() - 1) << added;
    }
}

TEST(DatProgram, PorterSaysSoWhenTheCheckIsMissing)
{
    TempDir images;
    std::string image = mkrom(images, "image.gb");
    PorterCopy copy;
    CopyRun run = check_through(copy, image);
    std::string added = run.with.err.substr(std::min(run.plain.err.size(), run.with.err.size()));
    if (added.empty())
        GTEST_SKIP() << "an installed porter-dat answered";
    std::string start = "porter: porter-dat, which looks the file up in the DAT, cannot be started (No such file or "
                        "directory; looked for " + copy.dir().file("porter-dat") + " and ";
    EXPECT_EQ(added.substr(0, start.size()), start) << added;
    EXPECT_EQ(added.substr(added.size() - STANDS.size()), STANDS) << added;
    EXPECT_EQ(added.find('\n'), added.size() - 1) << added;
}

TEST(DatProgram, TheRunIsEndedBeforeTheCheckStarts)
{
    // A stand-in that shows what it finds: the emulated cartridge's report
    // and the trace are complete (the port is released for good) before it
    // runs, and its lines come after the command's.
    PorterCopy copy("#!/bin/sh\necho \"stand-in sees: $(grep -c 'run in progress' \"$CART/report.txt\") in progress, "
                    "$(tail -n 1 \"$TRACE\")\"\n");
    std::string cart = copy.dir().file("cart");
    testsupport::make_cart(cart, conf("flash-16m"));
    std::string image = mkrom(copy.dir(), "image.gb");
    std::string dat = copy.dir().file("gb.dat");
    testsupport::write_text(dat, THE_DAT);
    std::string trace = copy.dir().file("trace.txt");
    RunResult run = testsupport::run({copy.porter(), image}, {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"},
                                                               {"VEKDAT", dat}, {"VEKTRACE", trace},
                                                               {"CART", cart}, {"TRACE", trace}});
    EXPECT_EQ(run.status, 0);
    // grep -c prints 0 when nothing matches, so "0 in progress" means the report is finished. The
    // last trace line has to be the last of END_PORT's.
    const std::string seen = "verify cart ok\nstand-in sees: 0 in progress, " + testsupport::END_PORT.back() + "\n";
    // Stops here if the output is too short: the unsigned subtraction in the next line would wrap
    // and substr would throw.
    ASSERT_GE(run.out.size(), seen.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - seen.size()), seen);
}

TEST(DatProgram, AStopSignalEndsTheWaitForTheCheck)
{
    // A stand-in that never ends, after a write: SIGINT ends porter's wait
    // with one line, the stand-in is ended, and the write's lines and status
    // are those of the write.
    PorterCopy copy("#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    std::string cart = copy.dir().file("cart");
    testsupport::make_cart(cart, conf("flash-16m"));
    std::string image = mkrom(copy.dir(), "image.gb");
    std::string dat = copy.dir().file("gb.dat");
    testsupport::write_text(dat, THE_DAT);
    // The script writes to "$0.pid", its own path with .pid added. Its exec replaces the shell
    // with sleep under the same process number, so the number in the file is that of the process
    // porter has to end.
    std::string pid_file = copy.dir().file("porter-dat.pid");
    pid_t porter = testsupport::start({copy.porter(), image},
                                      {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}, {"VEKDAT", dat}}, "",
                                      copy.dir().file("out"), copy.dir().file("err"));
    // Until the stand-in has started (a wait, not a time bound).
    std::string pid_text;
    // At most 6000 rounds of 10 ms, about a minute. The file can exist before the number is in it,
    // so the loop waits for the line break that echo writes last.
    for (int n = 0; n < 6000 && pid_text.find('\n') == std::string::npos; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (testsupport::file_exists(pid_file))
            pid_text = testsupport::read_text(pid_file);
    }
    ASSERT_NE(pid_text.find('\n'), std::string::npos) << "the stand-in never started";
    ASSERT_EQ(kill(porter, SIGINT), 0);
    RunResult run = testsupport::finish(porter, copy.dir().file("out"), copy.dir().file("err"));
    // The write was finished before the check began, so the interrupt does not change its status.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("verify cart ok"), std::string::npos) << run.out;
    const std::string line = "porter: the DAT check was stopped by a signal before it was done" + STANDS;
    ASSERT_GE(run.err.size(), line.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line);
    pid_t stand_in = static_cast<pid_t>(std::stol(pid_text));
    EXPECT_NE(kill(stand_in, 0), 0) << "the stand-in still runs";
}

}  // namespace dat_program_test
