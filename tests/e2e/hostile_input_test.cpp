// Inputs a careless or hostile caller can hand the program: standard
// descriptors closed, an output that is the emulated cartridge's own file,
// and a ROM title made of terminal control sequences.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/romgen.h"

using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Padded or cut to size, the rest erased: an image in a flash chip.
Bytes in_flash(Bytes rom, size_t size)
{
    rom.resize(size, 0xFF);
    return rom;
}

Bytes pattern(size_t size, uint8_t salt)
{
    Bytes b(size);
    for (size_t n = 0; n < size; ++n)
        b[n] = static_cast<uint8_t>(n * 7 + (n >> 9) + salt);
    return b;
}

std::map<std::string, std::string> emu_env(const std::string& dir)
{
    return {{"VEKIO", "emu:" + dir}, {"VEKPORT", "378"}};
}

// porter with the shell's redirections applied to it: "<&- >&-" closes
// standard input and output before the program starts.
RunResult porter_with(const std::string& redirections, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env)
{
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections,
                                     testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, env);
}

struct ClosedCase {
    const char* name;
    const char* conf;
    Bytes rom;
    const char* redirections;
    const char* option;
    const char* output;  // file the command writes (relative to the temp dir); null: none
};

// With a descriptor closed, the next file opened would take it and the
// program's messages would go into it: into the cartridge's image, a backup
// or a save. Every file must hold exactly what it should.
TEST(ClosedDescriptors, NoFileOfTheRunReceivesTheMessages)
{
    const Bytes mbc5 = testsupport::made_image(0x1B, 2, 3);  // 128 KB, 32 KB RAM
    const std::vector<ClosedCase> cases = {
        {"verify, flash image open as stdout", "cartridge = flash-4m\n", in_flash(mbc5, 0x80000),
         ">&-", "-v", nullptr},
        {"backup, output file as stdout", "cartridge = mbc5\n", mbc5, "<&- >&-", "-b", "rk.gb"},
        {"save, output file as stdout", "cartridge = mbc5\n", mbc5, ">&-", "-bsa", "none.sav"},
        {"backup with all three closed", "cartridge = mbc5\n", mbc5, "<&- >&- 2>&-", "-b",
         "rk.gb"},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::string cart = tmp.file("cart");
        testsupport::make_cart(cart, c.conf, c.rom);
        Bytes ram = pattern(0x8000, 3);
        if (std::string(c.conf).find("mbc5") != std::string::npos)
            testsupport::write_file(cart + "/ram.bin", ram);
        testsupport::write_file(tmp.file("game.gb"), mbc5);

        std::string file = c.output ? tmp.file(c.output) : tmp.file("game.gb");
        RunResult r = porter_with(c.redirections, {c.option, file}, emu_env(cart));
        // The command ran, and its messages reached no one: said, with status 1.
        EXPECT_EQ(r.status, 1) << r.err;
        if (std::string(c.redirections).find("2>&-") == std::string::npos) {
            EXPECT_EQ(testsupport::without_summary(r.err), "porter: cannot write to standard output: it is closed, and the command's "
                             "messages were lost\n");
        }

        EXPECT_EQ(testsupport::read_file(cart + "/rom.bin"), c.rom);
        if (std::string(c.option) == "-b") {
            EXPECT_EQ(testsupport::read_file(file), mbc5);
        }
        if (std::string(c.option) == "-bsa") {
            EXPECT_EQ(testsupport::read_file(file), ram);
        }
        // The cartridge still answers as itself.
        RunResult again = testsupport::run_porter({"-v", tmp.file("game.gb")}, cart, {{"VEKPORT", "378"}});
        EXPECT_NE(again.out.find("verify cart ok\n"), std::string::npos) << again.out;
    }
}

struct OwnFileCase {
    const char* name;
    const char* conf;
    const char* option;
    const char* own;     // the cartridge file it names
    const char* target;  // how the command line names it: "%c" is the cartridge directory
};

// A backup or save into one of the emulated cartridge's own files would
// truncate it under the emulator and destroy the cartridge's contents. It is
// refused by the file itself, whatever name reaches it, before anything is
// opened for writing.
TEST(OwnFiles, AnOutputThatIsTheCartridgesOwnFileIsRefused)
{
    const std::vector<OwnFileCase> cases = {
        {"save into ram.bin", "cartridge = mbc5\n", "-bsa", "ram.bin", "%c/ram.bin"},
        {"backup into rom.bin", "cartridge = mbc5\n", "-b", "rom.bin", "%c/rom.bin"},
        {"full backup into rom.bin", "cartridge = flash-16m\n", "-ba", "rom.bin", "%c/rom.bin"},
        {"one bank into ram.bin", "cartridge = flash-16m\n", "-bs0", "ram.bin", "%c/ram.bin"},
        {"another path to it", "cartridge = mbc5\n", "-bsa", "ram.bin", "%c/../cart/./ram.bin"},
        {"a symbolic link to it", "cartridge = mbc5\n", "-b", "rom.bin", "%c/../link"},
        {"the report", "cartridge = mbc5\n", "-b", "report.txt", "%c/report.txt"},
        {"the cart.conf", "cartridge = mbc5\n", "-bsa", "cart.conf", "%c/cart.conf"},
        {"a temporary file the emulator writes", "cartridge = mbc5\n", "-b", "temporary file .porter-emu-Ab12Cd",
         "%c/.porter-emu-Ab12Cd"},
    };
    for (const OwnFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::string cart = tmp.file("cart");
        bool flash = std::string(c.conf).find("flash") != std::string::npos;
        Bytes rom = flash ? in_flash(testsupport::made_image(0x19, 2, 0), 0x200000) : testsupport::made_image(0x1B, 2, 3);
        testsupport::make_cart(cart, c.conf, rom);
        Bytes ram = pattern(flash ? 0x20000 : 0x8000, 9);
        testsupport::write_file(cart + "/ram.bin", ram);
        ASSERT_EQ(symlink((cart + "/" + c.own).c_str(), tmp.file("link").c_str()) == 0 ||
                      std::string(c.target).find("link") == std::string::npos,
                  true);
        // A first run leaves the report.
        ASSERT_EQ(testsupport::run_porter({"-i"}, cart, {{"VEKPORT", "378"}}).status, 0);
        std::string conf_before = testsupport::read_text(cart + "/cart.conf");

        std::string target = c.target;
        target.replace(target.find("%c"), 2, cart);
        RunResult r = testsupport::run_porter({c.option, target}, cart, {{"VEKPORT", "378"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("open error !!!\a\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("success"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "porter: " + target + " is the emulated cartridge's own " + c.own +
                             "; name another file for the output\n");
        EXPECT_EQ(testsupport::read_file(cart + "/rom.bin"), rom);
        EXPECT_EQ(testsupport::read_file(cart + "/ram.bin"), ram);
        EXPECT_EQ(testsupport::read_text(cart + "/cart.conf"), conf_before);
        EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(cart + "/report.txt")));
    }
}

// A file beside the cartridge's own, with a name like theirs, is an
// ordinary output.
TEST(OwnFiles, AFileOfAnotherNameInTheDirectoryIsWritten)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Bytes rom = testsupport::made_image(0x1B, 2, 3);
    testsupport::make_cart(cart, "cartridge = mbc5\n", rom);
    RunResult r = testsupport::run_porter({"-b", cart + "/rom.bin.copy"}, cart, {{"VEKPORT", "378"}});
    EXPECT_EQ(testsupport::without_summary(r.err), "");
    EXPECT_NE(r.out.find("Backup Rom success\n"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::read_file(cart + "/rom.bin.copy"), rom);
}

// A read-only cartridge directory with writable files: the run works and
// rom.bin holds the image, the report cannot be replaced, and the one line
// says what was saved and what was not.
TEST(OwnFiles, AReadOnlyCartridgeDirectorySaysWhatWasAndWasNotSaved)
{
    TempDir tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = flash-4m\n");
    ASSERT_EQ(testsupport::run_porter({"-i"}, cart, {{"VEKPORT", "378"}}).status, 0);
    std::string report_before = testsupport::read_text(cart + "/report.txt");
    for (const char* f : {"rom.bin", "ram.bin", "report.txt", "cart.conf"})
        ASSERT_EQ(chmod((cart + "/" + f).c_str(), 0666), 0) << f;
    ASSERT_EQ(chmod(cart.c_str(), 0555), 0);
    Bytes rom = testsupport::made_image(0x00, 0, 0);
    testsupport::write_file(tmp.file("game.gb"), rom);
    ASSERT_EQ(chmod(tmp.file("game.gb").c_str(), 0644), 0);

    RunResult r = testsupport::run_unprivileged({testsupport::porter_bin(), tmp.file("game.gb")},
                                                emu_env(cart));
    chmod(cart.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("verify cart ok\n"), std::string::npos) << r.out;
    std::string err = testsupport::without_summary(r.err);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << r.err;
    EXPECT_EQ(err.rfind("porter: emulated cartridge: report.txt not written, so it still holds an "
                        "earlier run's figures (" + cart + "/report.txt: cannot write (Permission denied)",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("; saved: " + cart + "/ram.bin " + cart + "/rom.bin\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(in_flash(rom, 0x80000), testsupport::read_file(cart + "/rom.bin"));
    EXPECT_EQ(testsupport::read_text(cart + "/report.txt"), report_before);
}

// A title made of control sequences: set the window title, clear the
// screen, then a new line that could pass for the program's own.
const std::string HOSTILE_TITLE = "\x1b]0;pwn\x07\x1b[2J\n OK";
const std::string TITLE_SHOWN = "Game Name = .]0;pwn..[2J. OK\n";

struct TitleCase {
    const char* name;
    const char* conf;  // null: no cartridge (-c)
    bool title_in_cart;
    std::vector<std::string> args;  // "%f" is the image file
};

TEST(HostileTitle, ControlBytesShowAsDotsOnEveryCommandThatShowsATitle)
{
    ASSERT_EQ(HOSTILE_TITLE.size(), 16u);
    const Bytes mbc5 = testsupport::made_image(0x1B, 2, 3, HOSTILE_TITLE);
    const Bytes camera = testsupport::made_image(0xFC, 5, 4, HOSTILE_TITLE);
    const std::vector<TitleCase> cases = {
        {"check", nullptr, false, {"-c", "%f"}},
        {"verify", "cartridge = mbc5\n", true, {"-v", "%f"}},
        {"write", "cartridge = flash-4m\n", false, {"-l", "%f"}},
        {"backup", "cartridge = mbc5\n", true, {"-b", "%o"}},
        {"camera save", "cartridge = camera\n", true, {"-bsc", "%o"}},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        bool is_camera = std::string(c.name) == "camera save";
        const Bytes& rom = is_camera ? camera : mbc5;
        std::string cart = tmp.file("cart");
        if (c.conf)
            testsupport::make_cart(cart, c.conf, c.title_in_cart ? rom : Bytes{});
        testsupport::write_file(tmp.file("game.gb"), rom);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a == "%f")
                a = tmp.file("game.gb");
            if (a == "%o")
                a = tmp.file("out.bin");
            args.push_back(a);
        }
        RunResult r = testsupport::run_porter(args, c.conf ? cart : "", {{"VEKPORT", "378"}});
        EXPECT_NE(r.out.find(TITLE_SHOWN), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out.find("\n OK"), std::string::npos);
    }
}

}  // namespace
