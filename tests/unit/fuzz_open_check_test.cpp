// The fuzz target's left-open check sees the routines' file and nothing
// else: the fuzzing engine opens pipes of its own (to the symbolizer) while
// it runs, and those must not end a clean run.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/fuzz/open_file_check.h"
#include "tests/support/support.h"

namespace {

TEST(FuzzOpenCheck, SeesOnlyTheImageFileOpenEvenAfterItIsUnlinked)
{
    testsupport::TempDir tmp;
    const std::string image = tmp.file("image.gb");
    testsupport::write_file(image, std::vector<uint8_t>(0x8000, 0));
    fuzzcheck::FileId id = fuzzcheck::file_id(image.c_str());
    ASSERT_TRUE(id.known);
    EXPECT_FALSE(fuzzcheck::open_on(id));

    // Another descriptor of the process, as the engine's pipe is.
    int engine_pipe[2];
    ASSERT_EQ(pipe(engine_pipe), 0);
    EXPECT_FALSE(fuzzcheck::open_on(id));

    int fd = open(image.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fuzzcheck::open_on(id));
    unlink(image.c_str());
    EXPECT_TRUE(fuzzcheck::open_on(id));
    close(fd);
    EXPECT_FALSE(fuzzcheck::open_on(id));
    close(engine_pipe[0]);
    close(engine_pipe[1]);
}

}  // namespace
