// The file-safety unit every program uses: what a replacement keeps,
// follows and refuses, the stale temporary files it clears, and the
// same-file test and path split it is built on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fileio/failure.h"
#include "fileio/input_file.h"
#include "fileio/path_parts.h"
#include "fileio/replace_file.h"
#include "fileio/same_file.h"
#include "tests/support/support.h"

namespace fileiotest {

using testsupport::Bytes;
using testsupport::TempDir;

constexpr const char* PREFIX = ".porter-test-";

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

int replace_with_text(const std::string& path, const std::string& text, unsigned rule)
{
    return replace_file_with(path.c_str(), text.data(), text.size(), PREFIX, rule);
}

// The mode of a replaced file stays; a new one gets 0666 less the umask;
// through a link (to a file, or to one not there yet) the file it names is
// written and the link stays.
TEST(FileIo, AReplacementKeepsTheModeAndFollowsLinks)
{
    TempDir tmp;
    testsupport::write_text(tmp.file("old.bin"), "old");
    ASSERT_EQ(chmod(tmp.file("old.bin").c_str(), 0640), 0);
    EXPECT_EQ(replace_with_text(tmp.file("old.bin"), "new", REPLACE_EXISTING), 0);
    EXPECT_EQ(testsupport::read_text(tmp.file("old.bin")), "new");
    EXPECT_EQ(mode_of(tmp.file("old.bin")), 0640u);

    mode_t mask = umask(022);
    EXPECT_EQ(replace_with_text(tmp.file("fresh.bin"), "fresh", REPLACE_ONLY_NEW), 0);
    umask(mask);
    EXPECT_EQ(mode_of(tmp.file("fresh.bin")), 0644u);

    std::filesystem::create_directory(tmp.file("real"));
    testsupport::write_text(tmp.file("real/target.bin"), "old");
    ASSERT_EQ(symlink("real/target.bin", tmp.file("link.bin").c_str()), 0);
    ASSERT_EQ(symlink("real/later.bin", tmp.file("dangling.bin").c_str()), 0);
    EXPECT_EQ(replace_with_text(tmp.file("link.bin"), "through", REPLACE_EXISTING), 0);
    EXPECT_EQ(replace_with_text(tmp.file("dangling.bin"), "made", REPLACE_ONLY_NEW), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("link.bin")));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("dangling.bin")));
    EXPECT_EQ(testsupport::read_text(tmp.file("real/target.bin")), "through");
    EXPECT_EQ(testsupport::read_text(tmp.file("real/later.bin")), "made");
    EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{});
    EXPECT_EQ(testsupport::hidden_names(tmp.file("real")), std::vector<std::string>{});
}

// What may not be replaced is refused before anything is made, with its code.
TEST(FileIo, AReplacementRefusesWhatItMayNotReplace)
{
    TempDir tmp;
    testsupport::write_text(tmp.file("readonly.bin"), "kept");
    ASSERT_EQ(chmod(tmp.file("readonly.bin").c_str(), 0444), 0);
    testsupport::write_text(tmp.file("there.bin"), "kept");
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp.file("folder"));
    struct Case {
        std::string path;
        unsigned rule;
        int code;
    };
    const std::vector<Case> cases = {
        {tmp.file("readonly.bin"), REPLACE_EXISTING, FILE_READ_ONLY},
        {tmp.file("there.bin"), REPLACE_ONLY_NEW, EEXIST},
        {tmp.file("fifo"), REPLACE_EXISTING, FILE_NOT_REGULAR},
        {tmp.file("folder"), REPLACE_EXISTING, FILE_NOT_REGULAR},
        {tmp.file("folder/"), REPLACE_EXISTING, EISDIR},
        {"", REPLACE_ONLY_NEW, ENOENT},
        {tmp.file("no/such.bin"), REPLACE_ONLY_NEW, ENOENT},
        {tmp.file(std::string(300, 'n')), REPLACE_ONLY_NEW, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(check_file_replaceable(c.path.c_str(), c.rule), c.code);
        EXPECT_EQ(replace_with_text(c.path, "new", c.rule), c.code);
    }
    EXPECT_EQ(testsupport::read_text(tmp.file("readonly.bin")), "kept");
    EXPECT_EQ(testsupport::read_text(tmp.file("there.bin")), "kept");
    EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{});
}

// A file that appears while a new one is written, and a file another
// program changes while it is edited, are kept; the temporary file goes.
TEST(FileIo, AFileThatAppearsOrChangesMeanwhileIsKept)
{
    TempDir tmp;
    file_replacement r;
    ASSERT_EQ(begin_replacing_file(&r, tmp.file("new.bin").c_str(), PREFIX, REPLACE_ONLY_NEW, nullptr), 0);
    ASSERT_EQ(write(r.fd, "mine", 4), 4);
    testsupport::write_text(tmp.file("new.bin"), "theirs");
    EXPECT_EQ(finish_replacing_file(&r), FILE_APPEARED);
    EXPECT_EQ(testsupport::read_text(tmp.file("new.bin")), "theirs");

    file_state read_as;
    ASSERT_EQ(read_file_state(tmp.file("new.bin").c_str(), &read_as), 0);
    ASSERT_EQ(begin_replacing_file(&r, tmp.file("new.bin").c_str(), PREFIX, REPLACE_EXISTING, &read_as), 0);
    testsupport::write_text(tmp.file("other.bin"), "changed by another program");
    ASSERT_EQ(rename(tmp.file("other.bin").c_str(), tmp.file("new.bin").c_str()), 0);
    EXPECT_EQ(finish_replacing_file(&r), FILE_CHANGED);
    EXPECT_EQ(testsupport::read_text(tmp.file("new.bin")), "changed by another program");
    EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{});
}

// Leftovers of the prefix are cleared by a replacement in their folder,
// unless another run holds the folder (its own temporary file may be one);
// other names, and other programs' prefixes, are never touched.
TEST(FileIo, StaleTemporaryFilesOfThePrefixAloneAreCleared)
{
    TempDir tmp;
    for (const char* name : {".porter-test-Ab12Cd", ".porter-test-short", ".porter-other-Ab12Cd", "keep.bin"})
        testsupport::write_text(tmp.file(name), "left");
    int other_run = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other_run, 0);
    ASSERT_EQ(flock(other_run, LOCK_SH), 0);
    EXPECT_EQ(replace_with_text(tmp.file("a.bin"), "a", REPLACE_ONLY_NEW), 0);
    EXPECT_TRUE(testsupport::file_exists(tmp.file(".porter-test-Ab12Cd"))) << "cleared while another run held the folder";
    close(other_run);
    EXPECT_EQ(replace_with_text(tmp.file("b.bin"), "b", REPLACE_ONLY_NEW), 0);
    EXPECT_EQ(testsupport::hidden_names(tmp.path()),
              (std::vector<std::string>{".porter-other-Ab12Cd", ".porter-test-short"}));
    EXPECT_TRUE(testsupport::file_exists(tmp.file("keep.bin")));
}

TEST(FileIo, SameFileAndPathParts)
{
    TempDir tmp;
    testsupport::write_text(tmp.file("a.bin"), "a");
    ASSERT_EQ(link(tmp.file("a.bin").c_str(), tmp.file("hard.bin").c_str()), 0);
    ASSERT_EQ(symlink("a.bin", tmp.file("soft.bin").c_str()), 0);
    testsupport::write_text(tmp.file("b.bin"), "b");
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {tmp.file("a.bin"), tmp.file("./a.bin"), true},
        {tmp.file("a.bin"), tmp.file("hard.bin"), true},
        {tmp.file("a.bin"), tmp.file("soft.bin"), true},
        {tmp.file("a.bin"), tmp.file("b.bin"), false},
        {tmp.file("new.bin"), tmp.file("./new.bin"), true},  // neither there: same folder and name
        {tmp.file("new.bin"), tmp.file("other.bin"), false},
        {tmp.file("new.bin"), tmp.file("a.bin"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_same_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;

    struct Split {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Split splits[] = {{"game.gb", ".", "game.gb"}, {"/game.gb", "/", "game.gb"},
                            {"saves/game.gb", "saves", "game.gb"}, {"a/b/", "a/b", ""}};
    for (const Split& s : splits) {
        char folder[64];
        const char* name = nullptr;
        ASSERT_EQ(split_path(s.path, folder, sizeof folder, &name), 0) << s.path;
        EXPECT_STREQ(folder, s.folder) << s.path;
        EXPECT_STREQ(name, s.name) << s.path;
    }
    char tiny[4];
    const char* name = nullptr;
    EXPECT_EQ(split_path("folder/game.gb", tiny, sizeof tiny, &name), -1);
}

// An input is opened only when it is a regular file or a folder, and a FIFO
// is refused without waiting for a writer.
TEST(FileIo, AnInputMustBeARegularFile)
{
    TempDir tmp;
    testsupport::write_text(tmp.file("image.gb"), "x");
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int code;  // 0: opens
    };
    const std::vector<Case> cases = {
        {tmp.file("image.gb"), 0}, {tmp.path(), 0},           {tmp.file("fifo"), FILE_NOT_REGULAR},
        {"/dev/null", FILE_NOT_REGULAR}, {tmp.file("none"), ENOENT},
    };
    for (const Case& c : cases) {
        int code = 0;
        mode_t mode = 0;
        int fd = open_input_file(c.path.c_str(), &code, &mode);
        EXPECT_EQ(fd >= 0 ? 0 : code, c.code) << c.path;
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
            close(fd);
        }
    }
}

}  // namespace fileiotest
