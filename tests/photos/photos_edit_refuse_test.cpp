// Edits that cannot be made: one clear line, and nothing written, not even a
// temporary file; the save read is never touched unless --in-place replaces
// it whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/file.h>
#include <fcntl.h>

#include <filesystem>
#include <functional>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// Photo numbers differ from slot numbers on purpose of the checks below: slot 3 holds photo 2 and
// slot 4 photo 3. Each call gives the same bytes, so tests call it again to get the expected
// contents of an untouched file.
CameraKept three_photos()
{
    CameraKept save;
    save.list(0, 1);
    save.list(3, 2);
    save.list(4, 3);
    save.seal_all();
    return save;
}

// Compares names only, hidden ones included, so it finds a new or leftover file but not changed
// contents. Tests that need those compare the bytes themselves.
void expect_nothing_written(const TempDir& tmp, const std::vector<std::string>& before, const std::string& what)
{
    EXPECT_EQ(list_dir(tmp.path()), before) << what;
}

}  // namespace

TEST(PhotosEditRefuse, SavesTheCameraWouldEraseOrWithADamagedList)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string reason;  // the start of what is said in the parenthesis
    };
    // The first five entries damage a sealed block and leave it so, which makes its magic or check
    // bytes wrong. For the list only the first copy is hit, and a refusal is expected although the
    // second is still intact. The last two seal the list again, so the checks pass and the value
    // itself is the only fault: 0x40 is neither below 30 nor FREE, and 0x01 in slot 9 repeats
    // photo 2 from slot 3.
    const std::vector<Case> cases = {
        {"the list's Magic", [](Bytes& b) { b[0x11D2] = 'x'; }, "the list of photos lacks its \"Magic\""},
        {"the list's check bytes", [](Bytes& b) { b[0x11D6] ^= 1; }, "the list of photos has check bytes "},
        {"the album data", [](Bytes& b) { b[0x1040] ^= 0x10; }, "the album data has check bytes "},
        {"the owner block's Magic", [](Bytes& b) { b[0x2FCE] = 0; }, "the owner block lacks its \"Magic\""},
        {"a listed slot's information", [](Bytes& b) { b[0x2000 + 0x3000 + 0xF10] ^= 2; },
         "the information of slot 3 has check bytes "},
        {"a value in the list", [](Bytes& b) { b[0x11B2 + 9] = 0x40; seal(b, vector_block()); },
         "the list of photos gives slot 9 0x40, neither a photo number nor free"},
        {"a number twice", [](Bytes& b) { b[0x11B2 + 9] = 0x01; seal(b, vector_block()); },
         "the list of photos names photo 2 twice"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        // A fresh save for each case keeps one kind of damage from hiding the next.
        CameraKept save = three_photos();
        c.damage(save.ram());
        save.write(tmp.file("camera.sav"));
        auto r = run_photos({"--delete", "1", "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
        EXPECT_EQ(r.status, 1) << c.what;
        std::string start = "porter-photos: " + tmp.file("camera.sav") + ": a damaged save (" + c.reason;
        // rfind with position 0 tests for a prefix. Some reasons go on with the check byte values,
        // so the start and the end of the line are matched separately.
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("); no edit is made to it\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        expect_nothing_written(tmp, {"camera.sav"}, c.what);
    }
}

TEST(PhotosEditRefuse, EditsThatCannotBeMade)
{
    TempDir tmp;
    three_photos().write(tmp.file("camera.sav"));
    CameraKept full;
    // Every slot is taken, so one more photo would make 31.
    for (int slot = 0; slot < SLOTS; slot++)
        full.list(slot, slot + 1);
    full.seal_all();
    full.write(tmp.file("full.sav"));
    write_png(tmp.file("a.png"), pattern(1));
    testsupport::write_text(tmp.file("text.png"), "not a picture\n");
    Bytes png = testsupport::read_file(tmp.file("a.png"));
    // Half the file still has the PNG signature at its start, so it must be reported as a damaged
    // picture, where text.png is reported as no PNG at all.
    png.resize(png.size() / 2);
    testsupport::write_file(tmp.file("cut.png"), png);
    // Taken once all the inputs exist, since any file made later would count as written by the
    // program.
    const std::vector<std::string> files = list_dir(tmp.path());

    const std::string save = tmp.file("camera.sav");
    struct Case {
        std::vector<std::string> args;  // before --output new.sav SAVE
        std::string line;               // after "porter-photos: "
        std::string save = "";          // another save than camera.sav
    };
    // --delete and --replace take photo numbers, while --restore takes slots, hence slot 3 is
    // refused as holding photo 2. Slot 5 is free, so only naming it twice is wrong. In the last
    // case the first picture is good, and the second, a folder, must still stop the whole edit.
    const std::vector<Case> cases = {
        {{"--add", tmp.file("a.png")}, tmp.file("full.sav") +
             ": the camera holds 30 photos at most, and this edit would leave 31 in the save (it lists 30); "
             "nothing was written", tmp.file("full.sav")},
        {{"--replace", "4:" + tmp.file("a.png")}, save + ": there is no photo 4: the save lists 3 photos; nothing was written"},
        {{"--delete", "9"}, save + ": there is no photo 9: the save lists 3 photos; nothing was written"},
        {{"--delete", "2", "--delete", "2"}, save + ": photo 2 is deleted twice; nothing was written"},
        {{"--delete", "2", "--replace", "2:" + tmp.file("a.png")},
         save + ": photo 2 is both replaced and deleted; nothing was written"},
        {{"--restore", "3"}, save + ": slot 3 is not free: it holds photo 2; nothing was written"},
        {{"--restore", "5", "--restore", "5"}, save + ": slot 5 is brought back twice; nothing was written"},
        {{"--add", tmp.file("none.png")}, tmp.file("none.png") + ": No such file or directory; nothing was written"},
        {{"--add", tmp.file("text.png")}, tmp.file("text.png") + ": not a PNG picture; nothing was written"},
        {{"--add", tmp.file("a.png"), "--add", tmp.path()},
         tmp.path() + ": Is a directory; nothing was written"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", tmp.file("new.sav"), c.save.empty() ? save : c.save});
        auto r = run_photos(args);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, "porter-photos: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
        expect_nothing_written(tmp, files, c.line);
    }
    // A PNG cut short: libpng's own reason in the line.
    auto cut = run_photos({"--add", tmp.file("cut.png"), "--output", tmp.file("new.sav"), save});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err.rfind("porter-photos: " + tmp.file("cut.png") + ": a damaged PNG picture (", 0), 0u) << cut.err;
    expect_nothing_written(tmp, files, "cut");
}

TEST(PhotosEditRefuse, TargetsThatAreNotToBeWritten)
{
    TempDir tmp;
    three_photos().write(tmp.file("camera.sav"));
    testsupport::write_text(tmp.file("mine.sav"), "mine\n");
    std::filesystem::create_directory(tmp.file("folder"));
    const std::vector<std::string> files = list_dir(tmp.path());
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The names are relative because the program runs inside the temporary folder. The save being
    // read is refused even with --overwrite and when spelled ./camera.sav, so the file must be
    // recognised by more than its spelling. Where --overwrite is given, the refusal cannot come
    // from the target merely existing.
    const std::vector<Case> cases = {
        {{"--output", "camera.sav"}, "cannot write camera.sav: it is the save being read, camera.sav (--in-place replaces it)"},
        {{"--overwrite", "--output", "./camera.sav"},
         "cannot write ./camera.sav: it is the save being read, camera.sav (--in-place replaces it)"},
        {{"--output", "mine.sav"}, "mine.sav exists already; --overwrite replaces it"},
        {{"--overwrite", "--output", "folder"}, "cannot write folder: a folder of that name is in the way"},
        {{"--output", "nowhere/new.sav"}, "cannot write nowhere/new.sav: there is no folder nowhere"},
        {{"--overwrite", "--output", "/dev/null"}, "cannot write /dev/null: it is not a regular file"},
    };
    for (const Case& c : cases) {
        // Photo 1 exists, so the edit itself is valid and only the target can cause the refusal.
        std::vector<std::string> args{"--delete", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("camera.sav");
        auto r = run_photos(args, tmp.path());
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, "porter-photos: " + c.line + "\n");
        expect_nothing_written(tmp, files, c.line);
        // The folder listing would not show an existing file written over, so both files are
        // compared by content.
        EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), three_photos().bytes());
        EXPECT_EQ(testsupport::read_text(tmp.file("mine.sav")), "mine\n");
    }
    // The target refused above is accepted once --overwrite is given. This has to follow the loop,
    // which expects mine.sav to keep its text.
    auto o = run_photos({"--delete", "1", "--overwrite", "--output", "mine.sav", "camera.sav"}, tmp.path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(camera_keeps(testsupport::read_file(tmp.file("mine.sav"))));
}

TEST(PhotosEditRefuse, AWriteThatFailsLeavesNothingAndTheSaveAsItWas)
{
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "--in-place" : "--output");
        TempDir tmp;
        three_photos().write(tmp.file("camera.sav"));
        std::vector<std::string> edit{"--delete", "2"};
        if (in_place)
            edit.push_back("--in-place");
        else
            edit.insert(edit.end(), {"--output", tmp.file("new.sav")});
        edit.push_back(tmp.file("camera.sav"));
        // 64 units of 1024 bytes are 65,536, and a save has 131,072, so the write must fail part
        // way. The limit applies to the program's process only, so the test could write its own
        // full save before.
        auto r = run_photos_limited(64, edit);  // half a save
        EXPECT_EQ(r.status, 1);
        std::string target = in_place ? tmp.file("camera.sav") : tmp.file("new.sav");
        EXPECT_EQ(r.err, "porter-photos: cannot write " + target + ": File too large; nothing was written\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav"}));
        EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), three_photos().bytes());
    }
}

TEST(PhotosEditRefuse, InPlaceReplacesTheFileALinkNamesAndKeepsItsPermissions)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("card"));
    three_photos().write(tmp.file("card/camera.sav"));
    // chmod is not subject to the umask, so the mode is exactly 0640 whatever the test runs under.
    ASSERT_EQ(chmod(tmp.file("card/camera.sav").c_str(), 0640), 0);
    // A relative link target is resolved from the folder of the link, so this names the save
    // inside card.
    std::filesystem::create_symlink("card/camera.sav", tmp.file("link.sav"));
    auto r = run_photos({"--delete", "1", "--in-place", "link.sav"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "photo 1 deleted; link.sav lists 2 photos\n");
    // Writing a new file over the link's own name would turn link.sav into a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("link.sav")));
    Bytes after = testsupport::read_file(tmp.file("card/camera.sav"));
    EXPECT_TRUE(camera_keeps(after));
    // Slot 0 held photo 1, the one deleted.
    EXPECT_EQ(after[0x11B2], FREE);
    struct stat st;
    ASSERT_EQ(stat(tmp.file("card/camera.sav").c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Checks the real file's folder, where a temporary file used for the replacement could be left
    // behind.
    EXPECT_EQ(list_dir(tmp.file("card")), (std::vector<std::string>{"camera.sav"}));
}

namespace {

// --in-place replaces the save's own file, so it refuses what it must not
// replace: a link that leads to a pipe (here standard input through
// /proc/self/fd/0) and a read-only save; --overwrite refuses a read-only
// output. Each is said in one line and nothing is written.
TEST(PhotosEditRefuse, WhatAnEditMayNotReplaceIsRefused)
{
    TempDir tmp;
    three_photos().write(tmp.file("camera.sav"));
    ASSERT_EQ(symlink("/proc/self/fd/0", tmp.file("stdin.sav").c_str()), 0);
    auto piped = testsupport::run({"/bin/bash", "-c", "exec \"$0\" --delete 1 --in-place \"$2\" < <(cat \"$1\")",
                                   photos_bin(), tmp.file("camera.sav"), tmp.file("stdin.sav")});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "porter-photos: cannot edit " + tmp.file("stdin.sav") +
                             " in place: it is a FIFO after its links, not a regular file (--output writes the "
                             "edited save to a file)\n");
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("stdin.sav")));

    testsupport::write_file(tmp.file("kept.sav"), three_photos().bytes());
    ASSERT_EQ(chmod(tmp.file("kept.sav").c_str(), 0444), 0);
    auto in_place = run_photos({"--delete", "1", "--in-place", tmp.file("kept.sav")});
    EXPECT_EQ(in_place.status, 1);
    EXPECT_EQ(in_place.err, "porter-photos: cannot edit " + tmp.file("kept.sav") +
                                " in place: it is read-only, and porter-photos does not replace a read-only file "
                                "(make it writable, or write the edit to another file with --output)\n");
    auto overwrite =
        run_photos({"--delete", "1", "--overwrite", "--output", tmp.file("kept.sav"), tmp.file("camera.sav")});
    EXPECT_EQ(overwrite.status, 1);
    EXPECT_EQ(overwrite.err, "porter-photos: cannot write " + tmp.file("kept.sav") +
                                 ": it is read-only, and porter-photos does not replace a read-only file (make it "
                                 "writable or name another file)\n");
    EXPECT_EQ(testsupport::read_file(tmp.file("kept.sav")), three_photos().bytes());
    struct stat st;
    ASSERT_EQ(stat(tmp.file("kept.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), three_photos().bytes());
    EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav", "kept.sav", "stdin.sav"}));
}

// Two edits of one save never lose one: while a run holds the save, another
// is refused; and a save that another program changes during an edit is
// not replaced (here the change comes while the run waits to read its
// picture from a FIFO).
TEST(PhotosEditRefuse, AnEditNeverReplacesAChangeMadeMeanwhile)
{
    TempDir tmp;
    three_photos().write(tmp.file("camera.sav"));
    int held = open(tmp.file("camera.sav").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto locked = run_photos({"--delete", "1", "--in-place", tmp.file("camera.sav")});
    close(held);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "porter-photos: " + tmp.file("camera.sav") +
                              ": another run is editing it; edit it again once that run has ended\n");
    EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), three_photos().bytes());

    write_flat_png(tmp.file("flat.png"), WIDTH, HEIGHT, 200);
    Bytes picture = testsupport::read_file(tmp.file("flat.png"));
    ASSERT_EQ(mkfifo(tmp.file("picture.png").c_str(), 0600), 0);
    pid_t pid = testsupport::start({photos_bin(), "--add", tmp.file("picture.png"), "--in-place", tmp.file("camera.sav")},
                                   {}, "", tmp.file("o.txt"), tmp.file("e.txt"));
    // The open for writing returns once the run opens the FIFO to read.
    int fifo = open(tmp.file("picture.png").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    CameraKept other = three_photos();
    other.list(9, 4);
    other.seal_all();
    std::string changed_by_other = tmp.file("other.sav");
    other.write(changed_by_other);
    ASSERT_EQ(rename(changed_by_other.c_str(), tmp.file("camera.sav").c_str()), 0);
    ASSERT_EQ(write(fifo, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
    close(fifo);
    auto r = testsupport::finish(pid, tmp.file("o.txt"), tmp.file("e.txt"));
    EXPECT_EQ(r.status, 1);
    // The slot note of the add may come first; the refusal is the last line.
    const std::string refused = "porter-photos: cannot write " + tmp.file("camera.sav") +
                                ": another program changed it while it was being edited; run the edit again; "
                                "nothing was written\n";
    ASSERT_GE(r.err.size(), refused.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - refused.size()), refused);
    EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), other.bytes());
    EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav", "e.txt", "flat.png", "o.txt", "picture.png"}));
}

}  // namespace

