// Runs stopped by SIGINT, SIGTERM or SIGHUP at a fixed point of the port
// traffic: the adapter is left in off mode, the trace and the cartridge
// files are written out, one line says what was stopped and what it leaves,
// the status is 128 + the signal, and the next run works as usual. A run
// killed outright leaves a report that says it never ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"
#include "tests/support/held_run.h"

namespace {

using namespace imagetest;
using testsupport::HeldRun;
using testsupport::TempDir;

// The adapter's stop sequence: off mode, then the control register released.
using testsupport::END_PORT;

struct InterruptCase {
    std::string name;
    std::string conf;
    Bytes rom;
    std::string file;       // the command's file in the working directory
    Bytes file_data;        // its contents before the run (empty: none)
    std::vector<std::string> args;
    testsupport::HoldPoint at;
    int sig;
    std::vector<std::string> words;  // in the one stderr line
    std::string success;             // the command's success text, absent when stopped
};

Bytes interrupt_pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t k = 0; k < size; ++k)
        b[k] = static_cast<uint8_t>(seed ^ (k * 13 + (k >> 9)));
    return b;
}

void check(const InterruptCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, c.conf, c.rom);
    if (!c.file_data.empty())
        testsupport::write_file(tmp.file(c.file), c.file_data);
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    HeldRun run(c.args, env, tmp.path(), c.at, [&](pid_t pid) { kill(pid, c.sig); });
    RunResult r = run.finish();
    ASSERT_TRUE(run.acted());

    EXPECT_EQ(r.status, 128 + c.sig) << r.err;
    const std::string said = testsupport::without_notes(r.err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << r.err;
    for (const std::string& w : c.words)
        EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' missing in: " << r.err;
    EXPECT_EQ(r.out.find(c.success), std::string::npos) << r.out;
    // The trace is whole to the end: the stop sequence closes it.
    const std::vector<std::string>& trace = run.trace();
    ASSERT_GE(trace.size(), END_PORT.size());
    EXPECT_TRUE(std::equal(END_PORT.begin(), END_PORT.end(), trace.end() - END_PORT.size()))
        << trace.back();
    // The emulated cartridge was written out with a finished report.
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_NE(report.find("violations: "), std::string::npos) << report;

    // The next run works normally.
    if (!c.file_data.empty())
        testsupport::write_file(tmp.file(c.file), c.file_data);
    RunResult again = testsupport::run([&] {
        std::vector<std::string> argv{testsupport::porter_bin()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
    }(), env, tmp.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(c.success), std::string::npos) << again.out;
    EXPECT_EQ(violations(cart), 0);
}

TEST(RunInterrupt, StoppedAtAFixedPointLeavesTheCardStopped)
{
    Bytes mbc5 = synthetic(0x20000, 0x1B);  // MBC5 + RAM + battery, 128 KB
    const std::string ordinary = "cartridge = mbc5\nram_banks = 4\n";
    std::vector<InterruptCase> cases = {
        // At the 20th page of the first bank.
        {"write", conf("flash-16m"), {}, "game.gb", synthetic(0x10000), {"game.gb"}, {"83", 20}, SIGINT,
         {"SIGINT stopped the flash write from game.gb", "the card is stopped",
          "the flash chip holds a partial image", "write it again"},
         "write cart ok"},
        {"backup", ordinary, mbc5, "saved.gb", {}, {"-b", "saved.gb"}, {"81", 100}, SIGTERM,
         {"SIGTERM stopped the backup into saved.gb", "nothing was written to saved.gb", "back up again"},
         "Backup Rom success"},
        {"RAM save", ordinary, mbc5, "ram.sav", {}, {"-bsa", "ram.sav"}, {"81", 40}, SIGHUP,
         {"SIGHUP stopped the RAM save into ram.sav", "nothing was written to ram.sav", "save again"},
         "sram 256kbits saved"},
        {"RAM load", ordinary, mbc5, "ram.sav", interrupt_pattern(0x8000, 5), {"-lsa", "ram.sav"}, {"81", 40}, SIGINT,
         {"SIGINT stopped the RAM load from ram.sav", "the cartridge RAM holds a partial image",
          "load it again"},
         "write sram 256kbits ok"},
    };
    for (const InterruptCase& c : cases)
        check(c);
}

// -u stopped while it programs, and while a sector it erased still waits for
// the banks past the image that it held: the line says those may be lost.
TEST(RunInterrupt, StoppedUpdateSaysWhatItLeaves)
{
    const std::string mx = conf("flash-16m") + "sector_erase_ms = 2\n";
    Bytes image = synthetic(0x28000);  // 10 banks: sector 1 holds banks 8-9 and 6 banks past them
    Bytes chip = interrupt_pattern(0x200000, 9);
    std::copy(image.begin(), image.begin() + 0x20000, chip.begin());
    std::vector<InterruptCase> cases = {
        {"update", conf("flash-16m"), {}, "game.gb", synthetic(0x10000), {"-u", "game.gb"}, {"83", 20},
         SIGINT,
         {"SIGINT stopped the flash update from game.gb", "the card is stopped",
          "the flash chip may hold a partial image", "update or write it again"},
         "update cart ok"},
        {"update restoring past the image", mx, chip, "game.gb", image, {"-u", "game.gb"}, {"83", 20},
         SIGTERM,
         {"SIGTERM stopped the flash update from game.gb", "banks a-f past the image may be erased",
          "write a full image"},
         "update cart ok"},
    };
    for (const InterruptCase& c : cases)
        check(c);
}

// A stopped backup or save replaces nothing: a file of that name keeps what
// it held, none is made where there was none, and no temporary file is left.
TEST(RunInterrupt, StoppedBackupReplacesNothing)
{
    Bytes image = synthetic(0x20000, 0x1B);
    struct Case {
        std::vector<std::string> args;
        bool existed;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"-b", "saved.gb"}, true, "saved.gb was not replaced: it is as it was before the run; back up again"},
        {{"-b", "saved.gb"}, false, "nothing was written to saved.gb"},
        {{"-bsa", "saved.gb"}, true, "saved.gb was not replaced: it is as it was before the run; save again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.existed ? " over an old file" : " into a new file"));
        TempDir tmp;
        std::string cart = tmp.file("cart");
        testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 4\n", image);
        const Bytes old(5000, 0x5A);
        if (c.existed)
            testsupport::write_file(tmp.file("saved.gb"), old);
        HeldRun run(c.args, {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}}, tmp.path(), {"81", 30},
                    [](pid_t pid) { kill(pid, SIGINT); });
        RunResult r = run.finish();
        EXPECT_EQ(r.status, 130);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::file_exists(tmp.file("saved.gb")), c.existed);
        if (c.existed) {
            EXPECT_EQ(testsupport::read_file(tmp.file("saved.gb")), old);
        }
        // The run's own files, the held run's trace and output aside.
        for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "cart" || name == "saved.gb" || name.rfind("trace.", 0) == 0 ||
                        name.rfind("held.", 0) == 0)
                << "left behind: " << name;
        }
    }
}

// The trace is written a buffer of 4096 bytes at a time, 512 lines of
// eight bytes. A run whose trace goes into a pipe that is read no further
// stops in the write of a whole buffer; this is how far it got: the access
// of the first line after that buffer has been made, the next one not.
constexpr size_t TRACE_LINE = 8;
constexpr size_t TRACE_BUFFER_LINES = 512;

// Whether the process has ended (or cannot be seen any more).
bool ended(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t close_paren = stat.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= stat.size() || stat[close_paren + 2] == 'Z';
}

// True while the process sits in a write into the file at path.
bool blocked_writing(pid_t pid, const std::string& path)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd_hex;
    if (!(in >> number >> fd_hex) || number != SYS_write)
        return false;
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::stol(fd_hex, nullptr, 16));
    char target[PATH_MAX] = {};
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 && path == std::string(target, static_cast<size_t>(n));
}

// A flash program unit goes out whole: a stop signal that comes while its
// bytes are being sent is acted on after the last of them, so the chip never
// gets a unit cut short and no other access comes between its bytes.
TEST(RunInterrupt, StopNeverCutsAProgramUnit)
{
    TempDir tmp;
    testsupport::write_file(tmp.file("game.gb"), synthetic(0x8000));
    const std::string kind = conf("flash-4m");

    // A whole run shows where the held run will stand: at the first buffer
    // boundary that falls between two data bytes of one Winbond-type sector.
    std::string whole_cart = tmp.file("whole");
    testsupport::make_cart(whole_cart, kind);
    RunResult whole = testsupport::run(
        {testsupport::porter_bin(), "game.gb"},
        {{"VEKIO", "emu:" + whole_cart}, {"VEKPORT", "378"}, {"VEKTRACE", tmp.file("whole.trace")}}, tmp.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> lines = testsupport::read_trace(tmp.file("whole.trace"));
    std::vector<bool> unit_byte(lines.size(), false);
    std::string selected, mode;
    for (size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k].size() + 1, TRACE_LINE) << lines[k];
        if (lines[k].compare(0, 5, "W +3 ") == 0)
            selected = lines[k].substr(5);
        else if (lines[k].compare(0, 5, "W +4 ") == 0 && selected == "02")
            mode = lines[k].substr(5);
        else if (lines[k].compare(0, 5, "W +4 ") == 0 && selected == "03" && mode == "83")
            unit_byte[k] = true;
    }

    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, kind);
    std::string fifo = tmp.file("trace.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    fcntl(fd, F_SETPIPE_SZ, 4096);
    int capacity = fcntl(fd, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    size_t slots = static_cast<size_t>(capacity) / (TRACE_LINE * TRACE_BUFFER_LINES);
    // Reading all buffers before buffer j and one byte of j leaves the pipe
    // full with buffers j .. j+slots-1; the run then stops in the write of
    // the next one, right after access (j + slots + 1) x 512.
    size_t stop_line = 0;
    for (size_t m = slots + 1; (m + 1) * TRACE_BUFFER_LINES < lines.size() && !stop_line; ++m)
        if (unit_byte[m * TRACE_BUFFER_LINES] && unit_byte[m * TRACE_BUFFER_LINES + 1])
            stop_line = m * TRACE_BUFFER_LINES;
    ASSERT_NE(stop_line, 0u) << "no buffer boundary inside a sector";
    size_t to_read = (stop_line / TRACE_BUFFER_LINES - slots - 1) * TRACE_BUFFER_LINES * TRACE_LINE + 1;

    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}, {"VEKTRACE", fifo}};
    pid_t pid = testsupport::start({testsupport::porter_bin(), "game.gb"}, env, tmp.path(), tmp.file("held.out"),
                                   tmp.file("held.err"));
    std::string trace;
    char chunk[4096];
    bool signalled = false;
    for (;;) {
        if (!signalled && trace.size() == to_read) {
            std::ifstream probe("/proc/" + std::to_string(pid) + "/syscall");
            std::string first;
            if (!(probe >> first)) {
                // Without this view of the run it could not be told when to act.
                kill(pid, SIGKILL);
                close(fd);
                testsupport::finish(pid, tmp.file("held.out"), tmp.file("held.err"));
                FAIL() << "/proc/" << pid << "/syscall cannot be read";
            }
            while (!blocked_writing(pid, fifo) && !ended(pid))
                usleep(1000);
            ASSERT_FALSE(ended(pid)) << "the run ended before it was held";
            kill(pid, SIGINT);
            signalled = true;
        }
        size_t ask = signalled ? sizeof chunk : std::min(sizeof chunk, to_read - trace.size());
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, -1);
        ssize_t got = read(fd, chunk, ask);
        if (got == 0)
            break;
        if (got > 0)
            trace.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    RunResult r = testsupport::finish(pid, tmp.file("held.out"), tmp.file("held.err"));

    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    size_t made = trace.size() / TRACE_LINE;
    EXPECT_GT(made, stop_line + END_PORT.size()) << "the run did not get as far as planned";
    EXPECT_LT(made, stop_line + 256 + END_PORT.size()) << "the run went on past the sector";
    EXPECT_EQ(violations(cart), 0) << testsupport::read_text(cart + "/report.txt");
}

// Output read by a program that has ended (porter -b x | head): the broken
// pipe stops the run like any stop signal, with the card stopped and the
// files written, instead of killing it wherever it is.
TEST(RunInterrupt, OutputReaderGoneStopsTheRunCleanly)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\n", synthetic(0x20000, 0x19));
    std::string trace = tmp.file("trace.txt");
    std::string err_path = tmp.file("err.txt");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);  // nobody reads: the first write that reaches the pipe breaks
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || chdir(tmp.path().c_str()) != 0)
            _exit(127);
        dup2(out[1], 1);
        dup2(err, 2);
        // The test process may ignore SIGPIPE; the run starts as a shell would start it.
        signal(SIGPIPE, SIG_DFL);
        setenv("VEKIO", ("emu:" + cart).c_str(), 1);
        setenv("VEKPORT", "378", 1);
        setenv("VEKTRACE", trace.c_str(), 1);
        std::string bin = testsupport::porter_bin();
        execl(bin.c_str(), bin.c_str(), "-b", "saved.gb", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + SIGPIPE);
    std::string err = testsupport::read_text(err_path);
    EXPECT_NE(err.find("SIGPIPE"), std::string::npos) << err;
    EXPECT_NE(err.find("stopped the backup into saved.gb"), std::string::npos) << err;
    std::vector<std::string> lines = testsupport::read_trace(trace);
    ASSERT_GE(lines.size(), END_PORT.size());
    EXPECT_TRUE(std::equal(END_PORT.begin(), END_PORT.end(), lines.end() - END_PORT.size()))
        << lines.back();
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_EQ(report.find("run in progress"), std::string::npos) << report;
    EXPECT_EQ(violations(cart), 0) << report;
}

// A run killed outright cannot say anything; its report says it never ended,
// and the next run's report is a whole one again.
TEST(RunInterrupt, KilledRunLeavesAReportThatSaysSo)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\n", synthetic(0x20000, 0x19));
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    RunResult first = testsupport::run({testsupport::porter_bin(), "-i"}, env, tmp.path());
    ASSERT_EQ(first.status, 0);
    HeldRun run({"-b", "saved.gb"}, env, tmp.path(), {"81", 50}, [](pid_t pid) { kill(pid, SIGKILL); });
    RunResult r = run.finish();
    EXPECT_EQ(r.status, 128 + SIGKILL);
    std::string report = testsupport::read_text(cart + "/report.txt");
    EXPECT_EQ(report.rfind("run in progress", 0), 0u) << report;
    EXPECT_EQ(report.find("accesses:"), std::string::npos) << report;
    RunResult next = testsupport::run({testsupport::porter_bin(), "-b", "saved.gb"}, env, tmp.path());
    EXPECT_NE(next.out.find("Backup Rom success"), std::string::npos) << next.out;
    EXPECT_EQ(violations(cart), 0);
}

}  // namespace
