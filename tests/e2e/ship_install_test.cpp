// What `cmake --install --strip` (make install) puts where, and that the
// installed programs run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

#include "tests/support/support.h"

using namespace testsupport;
namespace fs = std::filesystem;

// Installs the build into a temporary prefix, compares the complete file list, then runs the
// programs from that prefix alone. The list has to be taken first, because the later steps write
// game.gb and gb.dat into the same folder. The image porter-mkrom makes is what both porter -c
// runs read. The last part turns the manual's roff example into a shell script and runs it in a
// folder of its own.
TEST(Install, PutsTheProgramsAndTheirManualsStrippedAndNothingElse)
{
    TempDir prefix;
    RunResult r = run({"/usr/bin/env", "cmake", "--install", BUILD_DIR, "--prefix", prefix.path(), "--strip"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(prefix.path()))
        if (!e.is_directory())
            files.push_back(fs::relative(e.path(), prefix.path()).string());
    // Directory iteration has no fixed order, so the names are sorted to match the expected list,
    // which must itself stay in byte order: porter-dat.1.gz comes before porter.1.gz because '-'
    // (0x2D) is below '.' (0x2E).
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bin/porter", "bin/porter-dat", "bin/porter-mkrom", "bin/porter-photos",
                                               "share/bash-completion/completions/porter",
                                               "share/bash-completion/completions/porter-dat",
                                               "share/bash-completion/completions/porter-photos",
                                               "share/doc/porter/changelog.gz", "share/doc/porter/copyright",
                                               "share/man/man1/porter-dat.1.gz", "share/man/man1/porter-mkrom.1.gz",
                                               "share/man/man1/porter-photos.1.gz", "share/man/man1/porter.1.gz"}));

    // Stripped: no symbol table is left in any program.
    for (const char* program : {"bin/porter", "bin/porter-dat", "bin/porter-mkrom", "bin/porter-photos"}) {
        // nm reports a missing symbol table on standard error, so the check looks there and not at
        // the exit status.
        RunResult nm = run({"/usr/bin/env", "nm", prefix.path() + "/" + program});
        EXPECT_NE(nm.err.find("no symbols"), std::string::npos) << program << ": " << nm.out.substr(0, 200);
    }

    // The installed programs make an image and check it without any hardware,
    // as the manual's examples do.
    std::string image = prefix.file("game.gb");
    // Size code 4 gives 32768 << 4 = 524288 bytes, or 32 banks of 16 kB, the figures expected from
    // porter -c below.
    RunResult m = run({prefix.path() + "/bin/porter-mkrom", "-t", "0x01", "-r", "4", "-n", "INSTALLED", image});
    ASSERT_EQ(m.status, 0) << m.out << m.err;
    // VEKIO names an emulator folder that does not exist: the check must succeed without a
    // cartridge.
    RunResult c = run({prefix.path() + "/bin/porter", "-c", image},
                      {{"VEKIO", "emu:" + prefix.path() + "/no-such-cart"}});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("file length= 524288\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Game Name = INSTALLED\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Cartridge type(1) = ROM+MBC1\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Rom size(4) = 4MBit = 512kB = 32 banks\n"), std::string::npos) << c.out;

    // The installed porter finds the installed porter-dat beside it.
    write_text(prefix.file("gb.dat"), "game ( name \"Installed\" rom ( name i.gb size 524288 crc 0 ) )\n");
    RunResult d = run({prefix.path() + "/bin/porter", "-c", image},
                      {{"VEKIO", "emu:" + prefix.path() + "/no-such-cart"}, {"VEKDAT", prefix.file("gb.dat")}});
    EXPECT_EQ(d.err, "");
    EXPECT_NE(d.out.find("\ndump: \"" + image + "\", 524288 bytes, CRC32 "), std::string::npos) << d.out;

    // And the installed photo tool runs.
    RunResult p = run({prefix.path() + "/bin/porter-photos", "--version"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out.rfind("porter-photos ", 0), 0u) << p.out;

    // The manual's emulator example, as an installed user types it.
    std::string page = read_text(std::string(SOURCE_DIR) + "/doc/porter.1");
    size_t from = page.find("Try the program on an emulated");
    ASSERT_NE(from, std::string::npos);
    // Both searches start at the sentence found above, so a .fi that came before the .nf is caught
    // by start < stop. The 4 skips ".nf\n" itself.
    size_t start = page.find(".nf\n", from), stop = page.find(".fi\n", from);
    ASSERT_TRUE(start != std::string::npos && stop != std::string::npos && start < stop);
    std::string script;
    std::istringstream lines(page.substr(start + 4, stop - start - 4));
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.compare(0, 3, ".B "), 0) << line;
        line = line.substr(3);
        // Undoes the two roff escapes the example may use, so \-c becomes -c. Any other escape
        // would reach bash unchanged.
        for (auto [roff, text] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(dq", "\""}})
            for (size_t at; (at = line.find(roff)) != std::string::npos;)
                line.replace(at, roff.size(), text);
        script += line + "\n";
    }
    TempDir user;
    write_text(user.file("example.sh"), script);
    // With -e the first failing command ends the script and gives its status. The prefix comes
    // first in PATH, so bare program names mean the installed ones.
    RunResult e = run({"/bin/bash", "-e", user.file("example.sh")},
                      {{"PATH", prefix.path() + "/bin:/usr/bin:/bin"}}, user.path());
    ASSERT_EQ(e.status, 0) << script << e.out << e.err;
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(e.err)), "");
    for (const char* seen : {"Game Name = MY GAME\n", "write cart ok\n", "verify cart ok\n",
                             "sram 1Mbits saved\n", "violations: 0\n"})
        EXPECT_NE(e.out.find(seen), std::string::npos) << seen << "\n" << e.out;
    EXPECT_EQ(e.out.find("Warning"), std::string::npos) << e.out;
}
