// The ROM image size rule, the file measure and the file-block routines, in
// process: results, console output, mix contents and the file descriptors
// left open.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "flash/chips.h"
#include "front/state.h"
#include "rom/file_block.h"
#include "tests/support/support.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// The length is set with ftruncate and no data is written, so the rows of 4 GiB and more need
// hardly any disk space where the file system supports sparse files. A failed ASSERT returns from
// this helper alone; the calling test carries on with its own checks.
void make_sized_file(const std::string& path, off_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0) << "sparse file of " << size;
    close(fd);
}

// Bytes whose value depends on their position, so a block landing at the
// wrong place in mix shows.
Bytes numbered(size_t size, uint8_t salt)
{
    Bytes data(size);
    // Multiplying by 7 gives 256 different values per 256 bytes, and n >> 8 shifts each such page
    // by one more. With salt 3, byte 0 is 3 and byte 0x100 is 4. The pattern repeats after 64 KB,
    // which is longer than the data built in these tests.
    for (size_t n = 0; n < size; ++n)
        data[n] = static_cast<uint8_t>(n * 7 + (n >> 8) + salt);
    return data;
}

TEST(FileBlock, SizeRuleOnMeasuredFiles)
{
    TempDir dir;
    struct Case {
        const char* what;
        off_t size;  // -1: no file is made
        int rule;
    };
    // Typed as off_t so that the products below are computed at file-offset width.
    const off_t KB = 1024;
    // The 2 MB row depends on maxfilesize allowing that size, and this test does not set it.
    const Case cases[] = {
        {"empty", 0, 0},
        {"16 KB", 16 * KB, 0},
        {"32 KB - 1", 32 * KB - 1, 0},
        {"32 KB", 32 * KB, 1},
        {"40 KB", 40 * KB, 0},
        {"48 KB", 48 * KB, 0},
        {"64 KB", 64 * KB, 1},
        {"2 MB", 2048 * KB, 1},
        {"2 MB + 32 KB", 2080 * KB, 0},
        // 4 GiB + 32 KB: its low 32 bits alone would read as 32 KB and pass.
        {"4 GiB + 32 KB", (off_t(1) << 32) + 32 * KB, 0},
        {"4 GiB exactly", off_t(1) << 32, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("image.gb");
        make_sized_file(path, c.size);
        // file_name takes a pointer into path's buffer, so path has to stay alive until the
        // measurement is done.
        file_name = path.c_str();
        // A value that no row uses: if measure_file left filesize alone, the comparison below
        // would fail.
        filesize = 12345;
        // Measuring succeeds for refused sizes too, even for an empty file; the verdict on the
        // size is left to rom_size_rule_ok.
        EXPECT_EQ(measure_file(), 0) << c.what;
        EXPECT_EQ(filesize, int64_t(c.size)) << c.what;
        EXPECT_EQ(rom_size_rule_ok(), c.rule) << c.what;
        std::filesystem::remove(path);
    }
}

// No file is involved: the rule is driven through the two globals it depends on, so the limit can
// change from row to row.
TEST(FileBlock, SizeRuleFollowsTheLargestImage)
{
    struct Case {
        uint32_t max;
        long size;
        int rule;
    };
    // 0x80000 is 512 KB, or 4 Mbit, exactly the Winbond limit, and is accepted. 0x208000 is 2 MB
    // plus one 32 KB step.
    const Case cases[] = {
        {WINBOND_CHIP.max_image, 0x80000, 1},
        {WINBOND_CHIP.max_image, 0x100000, 0},  // 1 MB on the 4 Mbit chip
        {MAXFILE_DEFAULT, 0x200000, 1},
        {MAXFILE_DEFAULT, 0x208000, 0},
        {MAXFILE_DEFAULT, -1, 0},        // not measurable
    };
    for (const Case& c : cases) {
        maxfilesize = c.max;
        filesize = c.size;
        EXPECT_EQ(rom_size_rule_ok(), c.rule) << std::hex << c.max << " " << c.size;
    }
}

TEST(FileBlock, FilesThatCannotBeMeasured)
{
    TempDir dir;
    testsupport::write_file(dir.file("plain.gb"), Bytes(0x8000, 1));
    std::string missing = dir.file("missing.gb");
    // Here the path fails because a component is not a directory, a different error from the
    // missing name above.
    std::string through_file = dir.file("plain.gb") + "/inner.gb";
    // Counted once before the four measurements, so the comparison at the end covers the failing
    // calls as well as the directory.
    int fds = testsupport::open_fd_count();

    file_name = nullptr;
    EXPECT_EQ(measure_file(), -1) << "no file name";
    file_name = missing.c_str();
    EXPECT_EQ(measure_file(), -1) << "missing";
    file_name = through_file.c_str();
    EXPECT_EQ(measure_file(), -1) << "path through a plain file";

    // A directory opens, but has no length as a file: measured as -1, so
    // the size rule refuses it.
    file_name = dir.path().c_str();
    // Preset to 32 KB, a size the rule accepts, so a stale value would show up as a pass.
    filesize = 0x8000;
    EXPECT_EQ(measure_file(), 0);
    EXPECT_EQ(filesize, -1);
    EXPECT_EQ(rom_size_rule_ok(), 0);
    EXPECT_EQ(testsupport::open_fd_count(), fds) << "measure_file left a file open";
}

TEST(FileBlock, UnreadableFileCannotBeMeasured)
{
    TempDir dir;
    // The unprivileged child must be able to search the directory; otherwise the open would fail
    // there and the file's own mode would go untested.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = dir.file("locked.gb");
    testsupport::write_file(path, Bytes(0x8000, 1));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    file_name = path.c_str();
    // Measured by a child that is unprivileged, so that the file's mode
    // applies even when the tests run as root.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so it does not run the parent's exit handlers or flush
        // copied stdio buffers. Its status tells the cases apart: 0 refused as expected, 1
        // measured, 2 still privileged.
        if (!testsupport::drop_root())
            _exit(2);
        _exit(measure_file() == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file was measured (2: could not give up root)";
}

TEST(FileBlock, ReadBlocksFillMixFromTheStart)
{
    TempDir dir;
    // Exactly the three reads below in order: 32 KB from offset 0, 16 KB from 0x8000 and 8 KB from
    // 0xC000.
    Bytes data = numbered(0x8000 + 0x4000 + 0x2000, 3);
    testsupport::write_file(dir.file("data.bin"), data);
    fptr = fopen(dir.file("data.bin").c_str(), "rb");
    ASSERT_NE(fptr, nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(read_32k_file(), 0);
    std::string out32 = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out32, ".");
    EXPECT_TRUE(std::equal(mix, mix + 0x8000, data.begin()));

    testing::internal::CaptureStdout();
    EXPECT_EQ(read_16k_file(), 0);
    EXPECT_EQ(read_8k_file(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The 16 KB read put data 0x8000-0xBFFF into mix, then the 8 KB read replaced the first 0x2000
    // bytes. What remains at mix + 0x2000 therefore comes from 0x8000 + 0x2000 = 0xA000.
    EXPECT_TRUE(std::equal(mix, mix + 0x2000, data.begin() + 0xC000));
    EXPECT_TRUE(std::equal(mix + 0x2000, mix + 0x4000, data.begin() + 0xA000))
        << "the 8 KB read must not touch mix beyond its block";
    // A successful read leaves the stream open for the next block, so the test closes it.
    ASSERT_NE(fptr, nullptr);
    fclose(fptr);
}

TEST(FileBlock, ShortReadReportsAndClosesTheFile)
{
    struct Case {
        const char* what;
        uint8_t (*read)();
        size_t block;
    };
    const Case cases[] = {
        {"8 KB", read_8k_file, 0x2000},
        {"16 KB", read_16k_file, 0x4000},
        {"32 KB", read_32k_file, 0x8000},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Half a block remains: it is read, the rest of mix keeps what it held.
        Bytes data = numbered(c.block / 2, 9);
        testsupport::write_file(dir.file("half.bin"), data);
        std::fill(mix, mix + MIX_SIZE, 0xA5);
        // Taken before fopen, so an equal count afterwards means the failing read closed the
        // stream itself.
        int fds = testsupport::open_fd_count();
        fptr = fopen(dir.file("half.bin").c_str(), "rb");
        ASSERT_NE(fptr, nullptr);

        testing::internal::CaptureStdout();
        EXPECT_EQ(c.read(), 1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "read error!!!\a\n") << c.what;
        EXPECT_EQ(testsupport::open_fd_count(), fds) << c.what << ": file not closed";
        EXPECT_TRUE(std::equal(mix, mix + c.block / 2, data.begin())) << c.what;
        EXPECT_TRUE(std::all_of(mix + c.block / 2, mix + MIX_SIZE, [](uint8_t b) { return b == 0xA5; }))
            << c.what;
    }
}

TEST(FileBlock, SixteenKilobytesReadEightBeforeTheEnd)
{
    TempDir dir;
    Bytes data = numbered(0x8000, 1);
    testsupport::write_file(dir.file("image.gb"), data);
    std::fill(mix, mix + MIX_SIZE, 0x5A);
    fptr = fopen(dir.file("image.gb").c_str(), "rb");
    ASSERT_NE(fptr, nullptr);
    // 0x8000 - 0x6000 leaves 0x2000 bytes, half of the block asked for. They land at the start of
    // mix, whatever the file position.
    ASSERT_EQ(fseek(fptr, 0x6000, SEEK_SET), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_16k_file(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "read error!!!\a\n");
    EXPECT_TRUE(std::equal(mix, mix + 0x2000, data.begin() + 0x6000));
    // The first and last bytes of the half that the file could not supply.
    EXPECT_EQ(mix[0x2000], 0x5A);
    EXPECT_EQ(mix[0x3FFF], 0x5A);
}

TEST(FileBlock, WriteBlocksAndClose)
{
    TempDir dir;
    std::string path = dir.file("out.bin");
    Bytes first = numbered(0x4000, 4);
    int fds = testsupport::open_fd_count();
    fptr = fopen(path.c_str(), "w+b");
    ASSERT_NE(fptr, nullptr);

    std::copy(first.begin(), first.end(), mix);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_file_xxk(0x4000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    // The block reaches the file at once, not only at the close.
    EXPECT_EQ(testsupport::read_file(path), first);

    // Salt 8 instead of 4 makes the blocks differ from byte 0 on, so writing the first block again
    // would be noticed.
    Bytes second = numbered(0x2000, 8);
    std::copy(second.begin(), second.end(), mix);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_file_xxk(0x2000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    EXPECT_EQ(close_written_file(), 0);
    EXPECT_EQ(testsupport::open_fd_count(), fds);

    // The second block must follow the first, giving 0x4000 + 0x2000 = 0x6000 bytes.
    Bytes expect = first;
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(testsupport::read_file(path), expect);
}

TEST(FileBlock, WriteToAFullDiskFailsAtTheBlock)
{
    int fds = testsupport::open_fd_count();
    // On Linux, writes to /dev/full fail with "no space left". A block of 0x100 bytes would
    // normally fit in the stream's buffer, so the failure shows here because the routine pushes
    // the data out.
    fptr = fopen("/dev/full", "w+b");
    ASSERT_NE(fptr, nullptr);
    std::fill(mix, mix + 0x100, 0x11);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_file_xxk(0x100), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failed write prints nothing";
    EXPECT_EQ(testsupport::open_fd_count(), fds) << "the failed write closes the file";
}

TEST(FileBlock, CloseReportsBytesThatNeverReachedTheFile)
{
    int fds = testsupport::open_fd_count();
    fptr = fopen("/dev/full", "w+b");
    ASSERT_NE(fptr, nullptr);
    // Still in the stream's buffer: only the close finds the disk full.
    ASSERT_EQ(fwrite("abc", 1, 3, fptr), 3u);
    // fclose flushes the three bytes and reports the failure, yet the descriptor is released all
    // the same.
    EXPECT_EQ(close_written_file(), -1);
    EXPECT_EQ(testsupport::open_fd_count(), fds);
}

TEST(FileBlock, WriteOnAReadOnlyStreamFails)
{
    TempDir dir;
    testsupport::write_file(dir.file("ro.bin"), Bytes(16, 0));
    int fds = testsupport::open_fd_count();
    // The stream is valid but opened for reading, so the write itself is what fails.
    fptr = fopen(dir.file("ro.bin").c_str(), "rb");
    ASSERT_NE(fptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_file_xxk(0x2000), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testsupport::open_fd_count(), fds);
    EXPECT_EQ(testsupport::read_file(dir.file("ro.bin")), Bytes(16, 0));
}

TEST(FileBlock, WriteLargerThanMixIsRefused)
{
    TempDir dir;
    std::string path = dir.file("big.bin");
    fptr = fopen(path.c_str(), "w+b");
    ASSERT_NE(fptr, nullptr);
    // One byte past the limit. The whole block is refused rather than cut to MIX_SIZE, so the file
    // stays as empty as fopen made it.
    EXPECT_EQ(write_file_xxk(MIX_SIZE + 1), -1);
    EXPECT_EQ(testsupport::read_file(path).size(), 0u) << "nothing beyond mix may reach the file";
}

}  // namespace
