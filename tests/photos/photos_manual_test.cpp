// porter-photos' manual page renders cleanly and documents every option.
#include <gtest/gtest.h>

#include "tests/photos/camera_fixture.h"

namespace {

// Renders the manual page with man and asks the program for its own --help and --version text,
// then searches each for a fixed list of words. The lists are kept by hand, so an option missing
// from them goes unnoticed here.
const std::string manual = std::string(SOURCE_DIR) + "/doc/porter-photos.1";

}  // namespace

TEST(PhotosManual, RendersWithoutWarningsAndNamesEveryOption)
{
    // With -l man takes a path instead of a page name, and --warnings puts formatter complaints on
    // stderr, which must stay empty. The width of 200 columns keeps phrases such as "EXIT STATUS"
    // from being split by a line break, which find would miss.
    auto r = testsupport::run({"/usr/bin/env", "man", "--warnings", "-l", manual},
                              {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string text = testsupport::unbold(r.out);
    for (const char* word : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "--deleted",
                             "--sheet", "--scale", "--palette", "--force", "--overwrite", "--help", "--version",
                             "photo-NN.png", "free-slot-SS.png", "porter -bsc", "--add", "--replace", "--delete",
                             "--restore", "--output", "--in-place", "--fit", "--dither", "porter -lsc", "Magic"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(PhotosManual, UsageTextNamesTheSameOptions)
{
    auto r = phototest::run_photos({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* word : {"--deleted", "--sheet", "--scale", "--palette", "--force", "--overwrite", "--add",
                             "--replace", "--delete", "--restore", "--output", "--in-place", "--fit", "--dither"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    auto v = phototest::run_photos({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test that leaves
    // the version number open.
    EXPECT_EQ(v.out.rfind("porter-photos ", 0), 0u) << v.out;
}
