// The manual page renders cleanly and documents every option.
#include <gtest/gtest.h>

#include "tests/support/support.h"

using namespace testsupport;

namespace {

// Renders the manual with man and searches the resulting text, so the checks see what a reader
// sees and not the roff source. Each run takes the page by path with -l and sets MANPAGER to cat,
// and the text goes through unbold before it is searched. The width differs by test: a phrase
// broken across two lines would not be found.
const std::string manual = std::string(SOURCE_DIR) + "/doc/porter.1";

}  // namespace

TEST(Manual, RendersWithoutWarnings)
{
    // The exit status alone does not tell of formatting warnings; they appear on standard error,
    // which must stay empty.
    RunResult r = run({"/usr/bin/env", "man", "--warnings", "-l", manual}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(unbold(r.out).find("SYNOPSIS"), std::string::npos);
}

TEST(Manual, NamesEveryOptionVariableAndSection)
{
    RunResult r = run({"/usr/bin/env", "man", "-l", manual}, {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = unbold(r.out);
    // Words match as plain, case-sensitive substrings, and EXPECT lets one run report every
    // missing word.
    for (const char* word : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS",
                             "EXAMPLES", "PORT ACCESS", "DUMP CHECK", "VEKDAT", "VEKSTATUS", "-lsa", "-lsc", "-bsa", "-bsc", "-ba", "-ts", "-tsf",
                             "-ta", "-i", "-e", "-c", "-v", "-u", "update cart ok", "sector_erase_ms", "VEKPORT", "VEKIO", "VEKTRACE", "cart.conf",
                             "report.txt", "CAP_SYS_RAWIO", "lockdown", "ppdev", "flaky_read_bank",
                             "bad_program_units", "status_fail", "status_never_ready", "toggle_stuck",
                             "ram_bank_ignored", "boot_block_locked", "porter-mkrom",
                             "refused at its first block", "-ls0", "bank number error!!!"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

// What the manual says -lsa does with a file of more banks than the
// cartridge has is what the program does: it refuses the file.
TEST(Manual, SaysThatLsaRefusesAFileOfMoreBanksThanTheCartridgeHas)
{
    RunResult r = run({"/usr/bin/env", "man", "-l", manual}, {{"MANWIDTH", "1000"}, {"MANPAGER", "cat"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = unbold(r.out);
    size_t entry = text.find("-lsa file");
    ASSERT_NE(entry, std::string::npos);
    // The entry is cut out up to the next one, so -lsn must follow -lsa in the page. The phrases
    // below then count only within the -lsa entry.
    size_t next = text.find("-lsn file", entry);
    ASSERT_NE(next, std::string::npos);
    std::string lsa = text.substr(entry, next - entry);
    EXPECT_NE(lsa.find("more whole banks than the cartridge has"), std::string::npos) << lsa;
    EXPECT_NE(lsa.find("filesize error!"), std::string::npos) << lsa;
    EXPECT_EQ(lsa.find("up to the cartridge's bank count"), std::string::npos) << lsa;
}
