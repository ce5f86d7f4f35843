// Ctrl-C during a run: whenever the signal comes, the folder afterwards holds
// either every photo of the run or none, and never a hidden temporary file.
// The signal is sent at a spread of moments; what is asserted holds for any
// of them, so the test does not depend on how fast the machine is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

TEST(PhotosInterrupt, CtrlCLeavesEveryPhotoOrNoneAndNoTemporaryFile)
{
    TempDir tmp;
    SaveBuilder save;
    for (int slot = 0; slot < SLOTS; ++slot)
        save.list(slot, SLOTS - slot);
    save.write(tmp.file("camera.sav"));
    std::string bin = photos_bin();

    for (int delay_ms = 0; delay_ms <= 300; delay_ms += 30) {
        SCOPED_TRACE("SIGINT after " + std::to_string(delay_ms) + " ms");
        std::string out = tmp.file("out" + std::to_string(delay_ms));
        std::string sheet = tmp.file("sheet" + std::to_string(delay_ms) + ".png");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGINT, SIG_DFL);
            execl(bin.c_str(), bin.c_str(), "--sheet", sheet.c_str(), tmp.file("camera.sav").c_str(),
                  out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        int photos = 0;
        if (testsupport::file_exists(out)) {
            for (const std::string& name : list_dir(out)) {
                EXPECT_NE(name[0], '.') << "left behind: " << name;
                photos += name.rfind("photo-", 0) == 0;
            }
        }
        EXPECT_TRUE(photos == 0 || photos == SLOTS) << photos << " photos";
        EXPECT_EQ(testsupport::file_exists(sheet), photos == SLOTS);
    }
}

// A run killed outright (SIGKILL, a crash, the power) can leave hidden
// temporary files; the next run into the folder clears them.
TEST(PhotosInterrupt, TheNextRunClearsWhatAKilledRunLeft)
{
    TempDir tmp;
    SaveBuilder save;
    for (int slot = 0; slot < SLOTS; ++slot)
        save.list(slot, slot + 1);
    save.write(tmp.file("camera.sav"));
    std::string bin = photos_bin();
    std::string out = tmp.file("out");
    bool left_some = false;
    for (int delay_ms = 0; delay_ms <= 200 && !left_some; delay_ms += 5) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            execl(bin.c_str(), bin.c_str(), "--overwrite", tmp.file("camera.sav").c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (testsupport::file_exists(out))
            for (const std::string& name : list_dir(out))
                left_some = left_some || name[0] == '.';
    }
    // Whether or not a kill came in time to leave some, none is left after
    // the next run.
    auto r = run_photos({"--overwrite", tmp.file("camera.sav"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names = list_dir(out);
    EXPECT_EQ(names.size(), static_cast<size_t>(SLOTS));
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("photo-", 0), 0u) << "left behind: " << name;
    if (!left_some)
        std::printf("no kill came while temporary files were there; only the clean run was seen\n");
}

// Ctrl-C during an edit in place: the save is the old one or the whole new
// one, and no temporary file is left.
TEST(PhotosInterrupt, CtrlCDuringAnEditLeavesTheOldSaveOrTheNew)
{
    TempDir tmp;
    CameraKept save;
    save.seal_all();
    const Bytes before = save.bytes();
    write_png(tmp.file("big.png"), enlarged(pattern(5), 4));
    std::string bin = photos_bin();
    int changed = 0;
    for (int delay_ms = 0; delay_ms <= 150; delay_ms += 10) {
        SCOPED_TRACE("SIGINT after " + std::to_string(delay_ms) + " ms");
        std::string path = tmp.file("camera" + std::to_string(delay_ms) + ".sav");
        testsupport::write_file(path, before);
        std::vector<std::string> args{bin};
        for (int k = 0; k < SLOTS; k++)
            args.insert(args.end(), {"--add", tmp.file("big.png")});
        args.insert(args.end(), {"--in-place", path});
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGINT, SIG_DFL);
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        Bytes after = testsupport::read_file(path);
        if (after != before) {
            changed++;
            EXPECT_TRUE(camera_keeps(after));
            EXPECT_EQ(std::count(after.begin() + 0x11B2, after.begin() + 0x11B2 + 30, FREE), 0);
        }
        for (const std::string& name : list_dir(tmp.path()))
            EXPECT_NE(name[0], '.') << "left behind: " << name;
    }
    std::printf("%d of 16 edits were complete when the signal came\n", changed);
}
