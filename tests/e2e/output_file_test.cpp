// The outputs of backups and saves: a regular file is replaced only by a
// complete one, so a run that fails on a full disk leaves the old file as it
// was (and no partial or temporary file); a FIFO is opened for writing only,
// so the data go to its reader.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

const Bytes OLD_FILE(3000, 0x5A);

struct Cartridge {
    std::string conf;
    Bytes rom;
};

Cartridge ordinary() { return {"cartridge = mbc5\nram_banks = 16\n", synthetic(0x10000, 0x1B)}; }
Cartridge camera() { return {"cartridge = camera\n", synthetic(0x10000, 0xFC)}; }
Cartridge flash() { return {conf("flash-4m"), erased_with(synthetic(0x10000), WINBOND_BYTES)}; }

// The files in dir besides the cartridge and the test's own.
std::vector<std::string> stray_files(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name != "cart" && name != "out.bin" && name != "real.bin")
            names.push_back(name);
    }
    return names;
}

// porter under a file size limit of 4 KB, as on a disk with 4 KB free: a
// write beyond it fails (EFBIG) instead of ending the process. A first run
// without the limit lets the emulator make the cartridge's own files.
RunResult run_on_small_disk(const std::vector<std::string>& args, const std::string& cart)
{
    testsupport::run_porter({"-i"}, cart);
    std::vector<std::string> argv{"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"",
                                  testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}});
}

TEST(OutputFile, FullDiskLeavesTheOldFileAsItWas)
{
    struct Case {
        std::string option;
        Cartridge cart;
        std::string failure;  // the command's own failure line on standard output
    };
    const std::vector<Case> cases = {
        {"-b", ordinary(), "Backup Error!!!\a\n"},
        {"-ba", flash(), "Backup Error!!!\a\n"},
        {"-bsa", ordinary(), "write file error\a\n"},
        {"-bs1", ordinary(), "write file 64kbits error\a\n"},
        {"-bsc", camera(), "write file error\a\n"},
    };
    for (const Case& c : cases) {
        for (bool existed : {true, false}) {
            SCOPED_TRACE(c.option + (existed ? " over an old file" : " into a new file"));
            TempDir tmp;
            std::string cart = tmp.file("cart");
            testsupport::make_cart(cart, c.cart.conf, c.cart.rom);
            std::string out = tmp.file("out.bin");
            if (existed)
                testsupport::write_file(out, OLD_FILE);
            RunResult r = run_on_small_disk({c.option, out}, cart);
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_GE(r.out.size(), c.failure.size()) << r.out;
            EXPECT_EQ(r.out.substr(r.out.size() - c.failure.size()), c.failure);
            std::string says = existed ? "porter: " + out + " was not replaced: it is as it was before the run\n"
                                       : "porter: nothing was written to " + out + "\n";
            EXPECT_EQ(r.err, says);
            EXPECT_EQ(testsupport::file_exists(out), existed);
            if (existed) {
                EXPECT_EQ(testsupport::read_file(out), OLD_FILE);
            }
            EXPECT_TRUE(stray_files(tmp.path()).empty()) << stray_files(tmp.path())[0];
        }
    }
}

// A complete backup takes the old file's place with the old file's
// permissions; through a symbolic link, the file it names is replaced and
// the link stays.
TEST(OutputFile, CompleteBackupReplacesTheFileItNames)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Cartridge c = ordinary();
    testsupport::make_cart(cart, c.conf, c.rom);
    std::string real = tmp.file("real.bin");
    std::string link = tmp.file("out.bin");
    testsupport::write_file(real, OLD_FILE);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.bin", link.c_str()), 0);
    std::string shown = run_ok({"-b", link}, cart);
    EXPECT_NE(shown.find("Backup Rom success\n"), std::string::npos) << shown;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testsupport::read_file(real), c.rom);
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(stray_files(tmp.path()).empty());
}

// A run killed outright (SIGKILL) leaves its temporary file; the next
// backup into that folder removes it, and nobody else's.
TEST(OutputFile, AKilledRunsTemporaryFileIsRemovedByTheNextRun)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Cartridge c = ordinary();
    testsupport::make_cart(cart, c.conf, c.rom);
    testsupport::write_text(tmp.file(".porter-Ab12Cd"), "left by a killed run");
    testsupport::write_text(tmp.file(".porter-photos-Ab12Cd"), "another program's");
    std::string shown = run_ok({"-b", tmp.file("out.bin")}, cart);
    EXPECT_NE(shown.find("Backup Rom success\n"), std::string::npos) << shown;
    EXPECT_EQ(testsupport::read_file(tmp.file("out.bin")), c.rom);
    EXPECT_EQ(stray_files(tmp.path()), std::vector<std::string>{".porter-photos-Ab12Cd"});
}

// Waits until the process sits in an open (waiting for a FIFO's reader):
// true then; false when it ended or blocked in another call first.
bool waits_in_open(pid_t pid)
{
    for (int polls = 0; polls < 12000; polls++) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return false;
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        if (in >> number) {
            if (number == SYS_openat || number == SYS_open)
                return true;
            if (number == SYS_write)
                return false;  // writing into a pipe nobody reads
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Without a reader the run waits for one, as any tool writing a FIFO does;
// the reader then gets every byte, more than a pipe's buffer holds too.
TEST(OutputFile, FifoWaitsForItsReaderAndGetsEveryByte)
{
    struct Case {
        std::string option;
        size_t size;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"-bsa", 0x8000, "sram 256kbits saved\n"},
        {"-b", 0x40000, "Backup Rom success\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir tmp;
        std::string cart = tmp.file("cart");
        Bytes rom = synthetic(0x40000, 0x1B);
        testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 16\n", rom);
        std::string fifo = tmp.file("out.bin");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        pid_t pid = testsupport::start({testsupport::porter_bin(), c.option, fifo},
                                       {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}}, "",
                                       tmp.file("o.txt"), tmp.file("e.txt"));
        bool waited = waits_in_open(pid);
        Bytes got;
        if (waited) {
            int fd = open(fifo.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            uint8_t buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
                got.insert(got.end(), buf, buf + n);
            close(fd);
        } else {
            kill(pid, SIGKILL);
        }
        RunResult r = testsupport::finish(pid, tmp.file("o.txt"), tmp.file("e.txt"));
        EXPECT_TRUE(waited) << "the run did not wait for a reader: " << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
        EXPECT_EQ(got.size(), c.size);
        if (c.option == "-b") {
            EXPECT_TRUE(got == rom);
        } else {
            Bytes ram = testsupport::read_file(cart + "/ram.bin");
            ram.resize(c.size);
            EXPECT_TRUE(got == ram);
        }
    }
}

// A stop while the run waits for a FIFO's reader stops the command that
// was waiting: the closing line names it, and never claims that the
// command had already finished.
TEST(OutputFile, AStopWhileWaitingForAReaderNamesTheCommand)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 16\n", synthetic(0x40000, 0x1B));
    std::string fifo = tmp.file("out.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = testsupport::start({testsupport::porter_bin(), "-bsa", fifo},
                                   {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}}, "", tmp.file("o.txt"),
                                   tmp.file("e.txt"));
    bool waited = waits_in_open(pid);
    kill(pid, waited ? SIGINT : SIGKILL);
    RunResult r = testsupport::finish(pid, tmp.file("o.txt"), tmp.file("e.txt"));
    ASSERT_TRUE(waited) << r.out;
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_EQ(r.err, "porter: SIGINT stopped the RAM save into " + fifo + "; the card is stopped and what reached " +
                         fifo + " is incomplete; save again\n");
}

}  // namespace
