// Bad input: one clear line, a non-zero status, and nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// Ends in an open parenthesis on purpose: the expected lines append the reason and close it with
// ")" after the --force hint.
const std::string DAMAGED = ": not a camera save, or a damaged one (";


}  // namespace

TEST(PhotosRefuse, SavesOfTheWrongSize)
{
    // Empty, a quarter of a save, one byte short and one byte over. The builder's bytes are cut or
    // padded with zeros, so the last size still begins with the content of a good save and only
    // its length can get it refused.
    for (size_t size : {size_t{0}, size_t{32768}, SAVE_SIZE - 1, SAVE_SIZE + 1}) {
        TempDir tmp;
        Bytes bytes = two_photos().bytes();
        bytes.resize(size, 0);
        testsupport::write_file(tmp.file("camera.sav"), bytes);
        auto r = run_photos({tmp.file("camera.sav"), tmp.file("out")});
        EXPECT_EQ(r.status, 1) << size;
        // A short file is told by its exact size, 131071 giving "131071 bytes", while one that is
        // too long is only said to be over the limit: 131073 gives "more than 131072 bytes".
        std::string said = size > SAVE_SIZE ? "more than 131072 bytes" : std::to_string(size) + " bytes";
        EXPECT_EQ(r.err, "porter-photos: " + tmp.file("camera.sav") + ": " + said +
                             ", not a camera save (one holds exactly 131072 bytes)\n");
        EXPECT_EQ(r.out, "");
        // The output folder itself must be absent, not merely empty, so the size has to be checked
        // before the folder is made.
        EXPECT_FALSE(testsupport::file_exists(tmp.file("out"))) << size;
    }
}

TEST(PhotosRefuse, MissingSave)
{
    TempDir tmp;
    auto r = run_photos({tmp.file("none.sav"), tmp.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "porter-photos: " + tmp.file("none.sav") + ": No such file or directory\n");
}

// Each damaged save is run twice: plainly, where nothing may be written, then with --force, where
// the damaged slot is dropped and the good photos still come out.
TEST(PhotosRefuse, DamagedPhotoListsUnlessForced)
{
    struct Case {
        const char* what;
        int slot;
        uint8_t value;
        std::string reason;  // the first damaged slot, as said
    };
    // A state byte holds the photo number less one. 0x1E is 30 and so means number 31, one past
    // the last valid number; 0x01 means photo 2, which slot 8 of the fixture's save already holds.
    const std::vector<Case> cases = {
        {"number 31", 5, 0x1E, "slot 5 holds 0x1E, neither a photo number nor free"},
        {"0xFE", 20, 0xFE, "slot 20 holds 0xFE, neither a photo number nor free"},
        {"a number twice", 12, 0x01, "slot 12 names photo 2 as slot 8 does"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        SaveBuilder save = two_photos();
        save.set_state_byte(c.slot, c.value);
        // The copy gets the same bad value, so the two agree and the value itself is what is wrong
        // with the slot, not a difference between them.
        save.set_copy_byte(c.slot, c.value);
        save.write(tmp.file("camera.sav"));

        // The sheet is asked for as well, so that the refusal is shown to cover both kinds of
        // output.
        auto r = run_photos({"--sheet", tmp.file("sheet.png"), tmp.file("camera.sav"), tmp.file("out")});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "porter-photos: " + tmp.file("camera.sav") + DAMAGED + c.reason +
                             "; --force writes the slots it can)\n")
            << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_FALSE(testsupport::file_exists(tmp.file("out"))) << c.what;
        EXPECT_FALSE(testsupport::file_exists(tmp.file("sheet.png"))) << c.what;

        // Uses the same output folder without --overwrite, which works only because the refused
        // run left nothing there. Success still puts a line on standard error, so a caller can
        // learn that a slot was skipped.
        auto f = run_photos({"--force", tmp.file("camera.sav"), tmp.file("out")});
        EXPECT_EQ(f.status, 0) << c.what << f.err;
        EXPECT_EQ(f.err, "porter-photos: " + tmp.file("camera.sav") + ": " + c.reason + "; left out\n") << c.what;
        EXPECT_EQ(list_dir(tmp.file("out")), (std::vector<std::string>{"photo-01.png", "photo-02.png"})) << c.what;
        // Matters most for the number used twice: slot 8 keeps photo 2 and the later slot 12 is
        // the one left out, so the picture must be slot 8's.
        EXPECT_TRUE(shades_of(read_png(tmp.file("out/photo-02.png"))) == save.picture(8)) << c.what;
    }
}

TEST(PhotosRefuse, ManyDamagedSlotsAreCountedInTheOneLine)
{
    TempDir tmp;
    SaveBuilder save = two_photos();
    // 0x40 is 64, far above the highest valid state byte, 29. Of the three bad slots the lowest is
    // described and the others are only counted, 3 - 1 = 2, which keeps the message to one line.
    for (int slot : {0, 1, 2})
        save.set_state_byte(slot, 0x40);
    save.write(tmp.file("camera.sav"));
    auto r = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "porter-photos: " + tmp.file("camera.sav") + DAMAGED +
                         "slot 0 holds 0x40, neither a photo number nor free and 2 more slots; --force writes the "
                         "slots it can)\n");
}

TEST(PhotosRefuse, ExistingFilesAreKeptUnlessOverwrite)
{
    // The existing photo is the second one, so a program that looked at each target just before
    // writing it would leave photo-01.png behind and fail the count below. The loop variable is a
    // std::string so that the comparison with "sheet.png" compares text and not pointers.
    for (const std::string existing : {"out/photo-02.png", "sheet.png"}) {
        TempDir tmp;
        two_photos().write(tmp.file("camera.sav"));
        // Made in both rounds. In the sheet round it is empty, and the message must name the
        // sheet: an output folder that exists is no reason to refuse.
        std::filesystem::create_directory(tmp.file("out"));
        testsupport::write_text(tmp.file(existing), "mine\n");
        std::vector<std::string> args{"--sheet", tmp.file("sheet.png"), tmp.file("camera.sav"), tmp.file("out")};

        auto r = run_photos(args);
        EXPECT_EQ(r.status, 1) << existing;
        EXPECT_EQ(r.err, "porter-photos: " + tmp.file(existing) + " exists already; --overwrite replaces it\n");
        EXPECT_EQ(testsupport::read_text(tmp.file(existing)), "mine\n");
        // Refused before anything was written: the first photo is not there either.
        EXPECT_EQ(list_dir(tmp.file("out")).size(), existing == "sheet.png" ? 0u : 1u) << existing;

        args.insert(args.begin(), "--overwrite");
        auto o = run_photos(args);
        EXPECT_EQ(o.status, 0) << o.err;
        // The old text "mine" does not decode as a PNG, so a good read proves that the file was
        // replaced.
        EXPECT_TRUE(read_png(tmp.file(existing)).ok) << existing;
        EXPECT_EQ(list_dir(tmp.file("out")), (std::vector<std::string>{"photo-01.png", "photo-02.png"}));
    }
}

// --overwrite never replaces a read-only file (as porter does not): it is
// refused before anything is written, and keeps its bytes and mode.
TEST(PhotosRefuse, OverwriteKeepsAReadOnlyFile)
{
    TempDir tmp;
    two_photos().write(tmp.file("camera.sav"));
    std::filesystem::create_directory(tmp.file("out"));
    testsupport::write_text(tmp.file("out/photo-02.png"), "mine\n");
    // The mode bits do not stop root from writing, and renaming a new file over this one needs
    // write permission on the folder only. The refusal therefore has to come from a check of the
    // file's mode, not from a failed write.
    ASSERT_EQ(chmod(tmp.file("out/photo-02.png").c_str(), 0444), 0);
    auto r = run_photos({"--overwrite", tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "porter-photos: cannot write " + tmp.file("out/photo-02.png") +
                         ": it is read-only, and porter-photos does not replace a read-only file (make it writable "
                         "or name another file)\n");
    EXPECT_EQ(testsupport::read_text(tmp.file("out/photo-02.png")), "mine\n");
    // Photo 1 had a free name, yet it must not be there: one read-only target stops the whole run.
    EXPECT_EQ(list_dir(tmp.file("out")), (std::vector<std::string>{"photo-02.png"}));
    struct stat st;
    ASSERT_EQ(stat(tmp.file("out/photo-02.png").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits, so the result
    // can be compared with 0444 directly.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(PhotosRefuse, FoldersThatCannotBeMadeOrWritten)
{
    TempDir tmp;
    two_photos().write(tmp.file("camera.sav"));
    // One plain file serves two cases: as the parent of the wanted folder, where creating it
    // fails, and as the folder itself.
    testsupport::write_text(tmp.file("plain"), "a file\n");

    auto in_file = run_photos({tmp.file("camera.sav"), tmp.file("plain/out")});
    EXPECT_EQ(in_file.status, 1);
    // rfind with position 0 matches only at the start, so this is a prefix test. The reason after
    // the colon is left open.
    EXPECT_EQ(in_file.err.rfind("porter-photos: cannot create folder " + tmp.file("plain/out") + ": ", 0), 0u)
        << in_file.err;

    auto is_file = run_photos({tmp.file("camera.sav"), tmp.file("plain")});
    EXPECT_EQ(is_file.status, 1);
    EXPECT_EQ(is_file.err, "porter-photos: cannot write in " + tmp.file("plain") + ": it is not a folder\n");

    auto no_sheet_dir = run_photos({"--sheet", tmp.file("nowhere/sheet.png"), tmp.file("camera.sav"), tmp.file("o")});
    EXPECT_EQ(no_sheet_dir.status, 1);
    EXPECT_EQ(no_sheet_dir.err, "porter-photos: cannot write " + tmp.file("nowhere/sheet.png") +
                                    ": there is no folder " + tmp.file("nowhere") + "\n");
    EXPECT_FALSE(testsupport::file_exists(tmp.file("o")));  // refused before the folder was made

    // A folder the user may not write in: refused at the first file, and
    // no temporary file is left behind.
    std::string locked = tmp.file("locked");
    // mkdir applies the umask to its mode: under 077, 0555 would become 0500 and shut other users
    // out. The chmod that follows sets exactly 0555, which lets anyone list and enter the folder
    // but not create files in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // The unprivileged user the test may run it as must reach the save.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tmp.file("camera.sav").c_str(), 0644), 0);
    // Root may write in a folder whatever its mode, so the refusal shows only under an ordinary
    // user. This helper takes the whole command line, program path first, unlike run_photos.
    auto r = testsupport::run_unprivileged({photos_bin(), tmp.file("camera.sav"), locked});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "porter-photos: cannot write " + locked + "/photo-01.png: Permission denied\n");
    EXPECT_TRUE(list_dir(locked).empty());
}

// One line each: what is wrong, and where the usage is.
TEST(PhotosRefuse, CommandLineMistakesGiveOneLine)
{
    TempDir tmp;
    two_photos().write(tmp.file("camera.sav"));
    const std::string save = tmp.file("camera.sav");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Some rows hold two mistakes and fix which one is told: "--delete 31" also lacks --output,
    // but the bad value is reported. Photos count from 1 and slots from 0, so 0 is refused for
    // --delete while 30 is refused for --restore.
    const std::vector<Case> cases = {
        {{}, "no camera save named"},
        {{"--scale", "0", save}, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"--scale=9", save}, "--scale takes a whole number from 1 to 8, not '9'"},
        {{"--scale", "two", save}, "--scale takes a whole number from 1 to 8, not 'two'"},
        {{save, "--scale"}, "--scale needs a value"},
        {{"--palette", "blue", save}, "--palette is grey or green, not 'blue'"},
        {{"--sheet=", save}, "--sheet needs a file name"},
        {{"--deleted=yes", save}, "--deleted takes no value"},
        {{"-x", save}, "unknown option -x"},
        {{save, tmp.file("a"), tmp.file("b")}, "too many names: one save and at most one folder"},
        // Edits: one save out, no photos.
        {{"--delete", "1", save}, "an edit needs --output FILE, or --in-place to replace the save"},
        {{"--delete", "1", "--in-place", "--output", "x", save}, "--output and --in-place do not go together"},
        {{"--delete", "1", "--in-place", save, "dir"}, "an edit writes no photos: one save, and no folder"},
        {{"--delete", "1", "--in-place", "--sheet", "s.png", save}, "--sheet is for writing photos, not for an edit"},
        {{"--delete", "1", "--in-place", "--deleted", save}, "--deleted is for writing photos, not for an edit"},
        {{"--output", "x", save}, "--output needs an edit: --add, --replace, --delete or --restore"},
        {{"--in-place", save}, "--in-place needs an edit: --add, --replace, --delete or --restore"},
        {{"--fit", save}, "--fit needs a picture: --add or --replace"},
        {{"--dither", "none", save}, "--dither needs a picture: --add or --replace"},
        {{"--delete", "31", save}, "--delete takes a photo number from 1 to 30, not '31'"},
        {{"--delete", "0", save}, "--delete takes a photo number from 1 to 30, not '0'"},
        {{"--restore", "30", save}, "--restore takes a slot number from 0 to 29, not '30'"},
        {{"--restore", "-1", save}, "--restore takes a slot number from 0 to 29, not '-1'"},
        {{"--replace", "3", save}, "--replace takes N:PICTURE, N a photo number from 1 to 30, not '3'"},
        {{"--replace", "3:", save}, "--replace takes N:PICTURE, N a photo number from 1 to 30, not '3:'"},
        {{"--replace", "x:a.png", save}, "--replace takes N:PICTURE, N a photo number from 1 to 30, not 'x:a.png'"},
        {{"--dither", "random", save}, "--dither is none, ordered or diffusion, not 'random'"},
        {{"--add=", save}, "--add needs a picture"},
        {{save, "--add"}, "--add needs a value"},
        // One save is written: a second --output is not silently the one.
        {{"--delete", "1", "--output", "a.sav", "--output", "b.sav", save},
         "--output is given twice ('a.sav' and 'b.sav'): an edit writes one save"},
        // Long options are taken spelled out in full only.
        {{"--delete", "1", "--in", save}, "unknown option --in"},
        {{"--del=1", "--in-place", save}, "unknown option --del=1"},
        {{"-deleted", save}, "unknown option -deleted"},
        {{"--help=me"}, "--help takes no value"},
    };
    for (const Case& c : cases) {
        // Runs inside the temporary folder, so relative names such as "x" or "a.sav" would land
        // there and show up in the listing after the loop.
        auto r = run_photos(c.args, tmp.path());
        // Status 2 marks a mistake on the command line; the refusals over files and folders in the
        // other tests end with 1.
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, "porter-photos: " + c.line + "; see porter-photos --help\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(list_dir(tmp.path()), (std::vector<std::string>{"camera.sav"}));
}

TEST(PhotosRefuse, AWriteThatFailsLeavesNoNewFile)
{
    TempDir tmp;
    SaveBuilder save = two_photos();
    // A single shade compresses to very little, so photo 1 is finished before photo 2 runs into
    // the limit. That order is what makes the run clean up a file it had already completed.
    save.set_picture(3, Shades{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT, 1)});  // photo 1: small PNG
    save.write(tmp.file("camera.sav"));
    // Files of at most 1 KB: photo 1 fits, photo 2's noise does not.
    auto r = run_photos_limited(1, {tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(r.status, 1) << r.out;
    // The system's text for a write past the file size limit. Status 1 with this line also shows
    // that the program handled the error itself and was not ended by the signal the limit can
    // raise.
    EXPECT_EQ(r.err, "porter-photos: cannot write " + tmp.file("out/photo-02.png") + ": File too large\n");
    EXPECT_EQ(r.out, "");
    // Not even the photo that was complete, nor the folder the run made: a
    // second run finds nothing in its way.
    EXPECT_FALSE(testsupport::file_exists(tmp.file("out")));
    auto again = run_photos({tmp.file("camera.sav"), tmp.file("out")});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(shades_of(read_png(tmp.file("out/photo-01.png"))) == save.picture(3));
}
