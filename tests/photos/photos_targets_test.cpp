// The files a run writes: never the save it reads, never one file twice,
// names up to the longest a folder takes, and a folder left as it was found
// when the run fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

// Checks which paths a run may write to and what it leaves in the folders it touches. The first
// tests give targets that clash with the save or with each other and expect a refusal before any
// writing. The later ones let the run go ahead and look at long names, a full standard output, a
// failure part way and leftovers of killed runs. Each builds its own TempDir, and the folder
// listing afterwards is the main evidence, since a stray temporary file would show up in it.
TEST(PhotosTargets, TheSaveBeingReadIsNeverATarget)
{
    struct Case {
        const char* what;
        std::string save;                // where the save lies, in tmp
        std::vector<std::string> args;   // before the save and the folder
        std::string folder;
        std::string target;              // the target that is the save, as said
    };
    // The paths are relative to tmp, where the program is started. The second case has no
    // --overwrite and still expects the message about the save, so that check must come before the
    // one for existing files. In the last, the folder "." is joined to the photo's name, which
    // gives "./free-slot-00.png".
    const std::vector<Case> cases = {
        {"the sheet", "camera.sav", {"--overwrite", "--sheet", "camera.sav"}, "out", "camera.sav"},
        {"the sheet spelt otherwise", "camera.sav", {"--sheet", "./camera.sav"}, "out", "./camera.sav"},
        {"a photo's name", "out/photo-02.png", {"--overwrite"}, "out", "out/photo-02.png"},
        {"a free slot's name", "free-slot-00.png", {"--overwrite", "--deleted"}, ".", "./free-slot-00.png"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::filesystem::create_directory(tmp.file("out"));
        two_photos().write(tmp.file(c.save));
        std::vector<std::string> args = c.args;
        args.push_back(c.save);
        args.push_back(c.folder);
        auto r = run_photos(args, tmp.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "porter-photos: cannot write " + c.target + ": it is the save being read, " + c.save + "\n")
            << c.what;
        // The save must be unchanged byte for byte. This relies on two_photos() building the same
        // bytes at every call.
        EXPECT_EQ(testsupport::read_file(tmp.file(c.save)), two_photos().bytes()) << c.what;
        // Refused before anything was written.
        std::vector<std::string> left = list_dir(tmp.path());
        EXPECT_EQ(left.size(), c.save.rfind("out/", 0) == 0 ? 1u : 2u) << c.what;  // out, and the save
        // The out folder holds one entry only when the save itself was placed there.
        EXPECT_EQ(list_dir(tmp.file("out")).size(), c.save.rfind("out/", 0) == 0 ? 1u : 0u) << c.what;
    }
}

TEST(PhotosTargets, TwoTargetsOfOneRunAreNeverTheSameFile)
{
    // A new target has no file on disk to compare, so the clash must be found from the paths. With
    // the file there, --overwrite permits replacing it but must not permit writing it twice.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "photo 2 there, --overwrite" : "a new file");
        TempDir tmp;
        two_photos().write(tmp.file("camera.sav"));
        std::filesystem::create_directory(tmp.file("out"));
        // The extra "./" makes the two spellings differ, so comparing the strings alone would miss
        // the clash.
        std::vector<std::string> args{"--sheet", "out/./photo-02.png", "camera.sav", "out"};
        if (existing) {
            testsupport::write_text(tmp.file("out/photo-02.png"), "mine\n");
            args.insert(args.begin(), "--overwrite");
        }
        auto r = run_photos(args, tmp.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "porter-photos: cannot write out/./photo-02.png: it is the same file as out/photo-02.png, "
                         "which this run writes too\n");
        EXPECT_EQ(list_dir(tmp.file("out")),
                  existing ? std::vector<std::string>{"photo-02.png"} : std::vector<std::string>{});
        if (existing) {
            EXPECT_EQ(testsupport::read_text(tmp.file("out/photo-02.png")), "mine\n");
        }
    }
}

TEST(PhotosTargets, SheetNamesUpToTheLongestAFolderTakes)
{
    // 255 bytes is the usual limit for one file name on Linux. A temporary name built from the
    // target's own would go over it: a dot in front and a seven-character ending turn 248 into
    // 256.
    for (size_t length : {size_t{248}, size_t{255}}) {
        TempDir tmp;
        SaveBuilder save = two_photos();
        save.write(tmp.file("camera.sav"));
        std::string name = std::string(length - 4, 's') + ".png";
        auto r = run_photos({"--sheet", tmp.file(name), tmp.file("camera.sav"), tmp.file("out")});
        EXPECT_EQ(r.status, 0) << length << r.err;
        EXPECT_TRUE(read_png(tmp.file(name)).ok) << length;
        EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav", "out", name})) << length;
    }
}

TEST(PhotosTargets, AStandardOutputThatCannotBeWrittenIsSaid)
{
    TempDir tmp;
    two_photos().write(tmp.file("camera.sav"));
    // bash receives the program as $0 and its arguments as $@. exec replaces the shell, so the
    // status is the program's own. Every write to /dev/full fails with "No space left on device".
    auto r = testsupport::run({"/bin/bash", "-c", "exec \"$0\" \"$@\" >/dev/full", photos_bin(),
                               tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "porter-photos: cannot write to standard output: No space left on device; the files are "
                     "written all the same\n");
    // The failure concerns only the closing message, so the photos stay even though the status is
    // 1.
    EXPECT_EQ(list_dir(tmp.file("out")), (std::vector<std::string>{"photo-01.png", "photo-02.png"}));
}

TEST(PhotosTargets, AFailedRunRemovesTheFoldersItMadeAndOnlyThose)
{
    TempDir tmp;
    SaveBuilder save = two_photos();
    save.write(tmp.file("camera.sav"));
    std::filesystem::create_directory(tmp.file("had"));
    // Files of at most 1 KB: photo 2's noise does not fit.
    auto r = run_photos_limited(1, {tmp.file("camera.sav"), tmp.file("had/new/newer")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "porter-photos: cannot write " + tmp.file("had/new/newer/photo-01.png") + ": File too large\n");
    // The folder "had" was there before the run and stays. Both "new" and "newer" were made by it
    // and must go, not just the innermost.
    EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav", "had"}));
    EXPECT_TRUE(list_dir(tmp.file("had")).empty());
}

TEST(PhotosTargets, StaleTemporaryFilesOfTheToolAloneAreCleared)
{
    TempDir tmp;
    two_photos().write(tmp.file("camera.sav"));
    for (const char* folder : {"out", "sheets"})
        std::filesystem::create_directory(tmp.file(folder));
    // The tool's temporary names are ".porter-photos-" and six more characters. The names in
    // others each miss that by one thing: a different prefix, a seventh character or no leading
    // dot.
    const std::vector<std::string> stale = {"out/.porter-photos-Ab3xYz", "sheets/.porter-photos-000000"};
    // Not the tool's: other names, a longer one, one that is not a file.
    const std::vector<std::string> others = {"out/.keep", "out/.porter-photos-Ab3xYz7", "out/.photo-01.png.Ab3xYz",
                                             "out/porter-photos-Ab3xYz"};
    for (const std::string& name : stale)
        testsupport::write_text(tmp.file(name), "left by a killed run\n");
    for (const std::string& name : others)
        testsupport::write_text(tmp.file(name), "someone's\n");
    // "folder" and "Dir123" are six characters long, so these names do fit the pattern. Only their
    // being directories saves them.
    std::filesystem::create_directory(tmp.file("out/.porter-photos-folder"));
    std::filesystem::create_directory(tmp.file("out/.porter-photos-Dir123"));

    // While another run holds the folder, its files are not stale.
    int held = open(tmp.file("out").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // A shared lock keeps others from taking an exclusive one but not from sharing it. The run
    // below must therefore succeed and simply leave the stale file alone.
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    auto busy = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(busy.status, 0) << busy.err;
    EXPECT_TRUE(testsupport::file_exists(tmp.file(stale[0])));
    // Closing the only descriptor releases the lock, so the next run is free to clear the folder.
    close(held);

    // The run above has already put photos in out, hence --overwrite. Placing the sheet in sheets
    // makes that folder a target too, so its stale file must go as well.
    auto r = run_photos({"--overwrite", "--sheet", tmp.file("sheets/sheet.png"), tmp.file("camera.sav"),
                         tmp.file("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& name : stale)
        EXPECT_FALSE(testsupport::file_exists(tmp.file(name))) << name;
    for (const std::string& name : others)
        EXPECT_EQ(testsupport::read_text(tmp.file(name)), "someone's\n") << name;
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("out/.porter-photos-Dir123")));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("out/.porter-photos-folder")));
}
