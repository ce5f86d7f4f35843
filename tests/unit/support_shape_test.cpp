// The tests' line-shape matcher, which several end-to-end tests lean on to
// accept the lines whose figures vary: it must refuse as surely as it accepts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

struct ShapeCase {
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(HasShape, AcceptsOnlyTheWholeShape)
{
    const std::string summary = testsupport::SUMMARY_LINE_SHAPE;
    const ShapeCase cases[] = {
        {"porter: 512 KB backed up in 1.11 s of the emulator's modelled adapter time (460 KB/s)\n",
         summary.c_str(), true},
        {"porter: 32 KB of save RAM saved in 0.05 s (640 KB/s)\n", summary.c_str(), true},
        {"porter: 300 bytes backed up in 0.001 s (293 bytes/s)\n", summary.c_str(), true},
        {"porter: 512 KB backed up in 1.11 s (460 KB/s)", summary.c_str(), false},          // no line end
        {"porter: 512 KB backed up in 1.11 s (460 KB/s)\nmore\n", summary.c_str(), false},  // more after it
        {"porter: many KB backed up in 1.11 s (460 KB/s)\n", summary.c_str(), false},
        {"porter: 512 GB backed up in 1.11 s (460 KB/s)\n", summary.c_str(), false},
        {"porter: 512 KB backed up in s (460 KB/s)\n", summary.c_str(), false},
        {"porter: 512 KB backed-up in 1.11 s (460 KB/s)\n", summary.c_str(), false},
        {"bank 7", "bank {n}", true},
        {"bank 7x", "bank {n}", false},
        {"bank ", "bank {n}", false},
        {"ab", "{*}", true},
        {"a\nb", "{*}", false},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(testsupport::has_shape(c.text, c.pattern), c.matches) << c.text << " / " << c.pattern;
    // A field it does not know is a mistake in the test, not a mismatch.
    EXPECT_THROW(testsupport::has_shape("x{y}", "x{y}"), std::invalid_argument);
}

TEST(HasShape, GivesEachFieldsText)
{
    std::vector<std::string> fields;
    ASSERT_TRUE(testsupport::has_shape("reading: bank 12 of 32, 37%, 455 KB/s, 3 s left",
                                       "reading: bank {n} of 32, {n}%, {n} KB/s, {n} s left", &fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"12", "37", "455", "3"}));
    // A field takes as much as the rest leaves it, as a greedy pattern does.
    ASSERT_TRUE(testsupport::has_shape("porter: a in b in 2.5 s\n", "porter: {*} in {d} s\n", &fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"a in b", "2.5"}));
    ASSERT_TRUE(testsupport::has_shape("done in 2 s", "done{ quickly|} in {n} s", &fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"", "2"}));
}

}  // namespace
