// The README's "A bad dump? Which contact" session, extracted from the
// README itself and run as a user pastes it: the held line is named, and
// once the contact is clean the backup equals the image.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

using namespace testsupport;

TEST(ContactWalkthrough, RunsAsPastedAndNamesTheLine)
{
    TempDir top;
    RunResult r = run_readme_block(top, "contact");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::string named =
        "porter: address line A9 (pin 15) stuck at 0: bytes whose addresses differ only in A9 read the "
        "same: clean the cartridge's contacts and the adapter's slot, then ";
    // The backup, the dump's check and the verify each name it, in that order.
    size_t b = r.err.find(named + "back up again\n");
    size_t c = r.err.find(named + "back the cartridge up again (this file was read through a bad contact)\n");
    size_t v = r.err.find(named + "verify again\n");
    EXPECT_NE(b, std::string::npos) << r.err;
    EXPECT_NE(c, std::string::npos) << r.err;
    EXPECT_NE(v, std::string::npos) << r.err;
    EXPECT_TRUE(b < c && c < v) << r.err;
    EXPECT_NE(r.out.find("Backup Rom uncertain: the dump shows a faulty contact (A9 stuck at 0); clean the "
                         "contacts and make the backup again\a\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("verify cart error at bank=0\n"), std::string::npos) << r.out;
    // Cleaned: the second backup is the image.
    size_t success = r.out.find("Backup Rom success\n");
    EXPECT_NE(success, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the backup equals the image\n", success), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
}
