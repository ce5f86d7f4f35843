// The progress of the long commands on standard error: the live line a
// terminal gets (run here on a pseudo-terminal), nothing of it in a pipe,
// and the summary line every long command ends with. Standard output stays
// byte for byte what it is without a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "tests/e2e/sram_cart.h"
#include "tests/support/fake_ppdev.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

constexpr unsigned short ROWS = 24;
constexpr unsigned short COLUMNS = 80;

// The controls of the live line, as a terminal receives them.
const std::string MAKE_ROW = "\033D\0337\033[1;23r\0338\033[1A";  // bottom row kept out of scrolling
const std::string DRAW = "\0337\033[24;1H";                        // a drawing begins
const std::string GIVE_BACK = "\0337\033[r\033[24;1H\033[K\0338";  // scrolling given back, row cleared

struct TtyRun {
    int status = -1;
    std::string out;  // standard output, when it is not the terminal
    std::string tty;  // everything the terminal received
};

// Runs porter in dir with standard error on a pseudo-terminal of 24 x 80 in
// raw mode (no line-end translation), standard output on a pipe or, with
// shared, on the same terminal.
TtyRun run_on_tty(const std::vector<std::string>& args, const std::string& dir, bool shared,
                  const std::string& term = "xterm")
{
    TtyRun result;
    int master = -1;
    int slave = -1;
    struct winsize size = {ROWS, COLUMNS, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return result;
    }
    struct termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return result;
    }
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "TERM=" + term, "VEKIO=emu:" + dir + "/cart",
                                 "VEKPORT=378"};
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(shared ? slave : out_pipe[1], 1);
        dup2(slave, 2);
        for (int fd : {null_in, slave, master, out_pipe[0], out_pipe[1]})
            close(fd);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> av, ev;
        for (auto& a : argv)
            av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        for (auto& e : env)
            ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);
        execve(av[0], av.data(), ev.data());
        _exit(127);
    }
    close(slave);
    close(out_pipe[1]);
    // Both read as they come, so that neither can fill up and stall the run.
    struct pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&result.tty, &result.out};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int k = 0; k < 2; k++) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                into[k]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // The terminal answers EIO once no one holds its other end.
                close(fds[k].fd);
                fds[k].fd = -1;
                open_ends--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

size_t count_of(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        n++;
    return n;
}

// What the terminal shows outside the live line: everything it received
// with the row's making, each drawing (from its saved cursor to its
// restored one) and the giving back taken out.
std::string without_live_line(std::string tty)
{
    for (size_t at; (at = tty.find(MAKE_ROW)) != std::string::npos;)
        tty.erase(at, MAKE_ROW.size());
    for (size_t at; (at = tty.find("\0337")) != std::string::npos;) {
        size_t end = tty.find("\0338", at);
        if (end == std::string::npos)
            break;
        tty.erase(at, end + 2 - at);
    }
    return tty;
}

// The texts of the drawings, in order.
std::vector<std::string> drawings(const std::string& tty)
{
    std::vector<std::string> texts;
    for (size_t at = tty.find(DRAW); at != std::string::npos; at = tty.find(DRAW, at + 1)) {
        size_t begin = at + DRAW.size();
        size_t end = tty.find("\033[K\0338", begin);
        if (end == std::string::npos)
            break;
        texts.push_back(tty.substr(begin, end - begin));
    }
    return texts;
}

// A folder with an MBC5 cartridge of 512 KB (32 banks) in cart/.
void mbc5_cart(const TempDir& dir)
{
    romgen::Options o;
    o.type = 0x1B;
    o.rom_code = 4;
    o.ram_code = 3;
    testsupport::make_cart(dir.file("cart"), "cartridge = mbc5\n", romgen::make(o));
}

RunResult run_in_pipe(const std::vector<std::string>& args, const TempDir& dir)
{
    std::vector<std::string> argv{testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, {{"VEKIO", "emu:cart"}, {"VEKPORT", "378"}}, dir.path());
}

TEST(ProgressLine, OnATerminalItIsRedrawnOnStandardErrorOnly)
{
    TempDir pipe_dir, tty_dir;
    mbc5_cart(pipe_dir);
    mbc5_cart(tty_dir);
    RunResult piped = run_in_pipe({"-b", "game.gb"}, pipe_dir);
    TtyRun tty = run_on_tty({"-b", "game.gb"}, tty_dir.path(), false);
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(tty.status, 0) << tty.tty;

    // Standard output is the same bytes as in a pipe, and so is the backup.
    EXPECT_EQ(tty.out, piped.out);
    EXPECT_EQ(testsupport::read_file(tty_dir.file("game.gb")), testsupport::read_file(pipe_dir.file("game.gb")));

    // The terminal: the row made once, drawn again and again as the banks
    // go by, given back once, then the summary line as in the pipe.
    EXPECT_EQ(count_of(tty.tty, MAKE_ROW), 1u) << tty.tty;
    std::vector<std::string> texts = drawings(tty.tty);
    ASSERT_GE(texts.size(), 3u) << tty.tty;
    EXPECT_EQ(texts.front(), "reading: bank 1 of 32, 0%");
    const std::string later = "reading: bank {n} of 32, {n}%, {n} KB/s, {n} s left";
    int last_bank = 0;
    for (size_t k = 1; k < texts.size(); k++) {
        std::vector<std::string> m;
        ASSERT_TRUE(testsupport::has_shape(texts[k], later, &m)) << texts[k];
        int bank = std::stoi(m[0]);
        EXPECT_GT(bank, last_bank) << texts[k];
        last_bank = bank;
        EXPECT_LE(texts[k].size(), size_t(COLUMNS - 1));
    }
    EXPECT_EQ(count_of(tty.tty, GIVE_BACK), 1u);
    EXPECT_EQ(tty.tty.substr(tty.tty.size() - piped.err.size()), piped.err);
    EXPECT_EQ(without_live_line(tty.tty), piped.err);
    EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(tty_dir.file("cart/report.txt"))));
}

// Standard output and error on one terminal: what the terminal shows apart
// from the live line's drawings is standard output byte for byte and the
// summary line, so no drawing ever came between two bytes of the marks.
TEST(ProgressLine, SharingATerminalWithTheMarksNeverMixesWithThem)
{
    struct Case {
        std::vector<std::string> args;
        std::string kind;
    };
    for (const Case& c : {Case{{"-b", "game.gb"}, "mbc5"}, Case{{"-bsa", "game.sav"}, "mbc5"}}) {
        SCOPED_TRACE(c.args[0]);
        TempDir pipe_dir, tty_dir;
        mbc5_cart(pipe_dir);
        mbc5_cart(tty_dir);
        RunResult piped = run_in_pipe(c.args, pipe_dir);
        TtyRun tty = run_on_tty(c.args, tty_dir.path(), true);
        ASSERT_EQ(tty.status, 0) << tty.tty;
        EXPECT_EQ(tty.out, "");
        EXPECT_GE(drawings(tty.tty).size(), 1u) << tty.tty;
        EXPECT_EQ(without_live_line(tty.tty), piped.out + piped.err);
    }
}

// In a pipe, a file, or on a terminal that takes no controls, nothing is
// drawn: standard error holds the summary line alone.
TEST(ProgressLine, NothingIsDrawnWithoutATerminalThatTakesIt)
{
    TempDir dir;
    mbc5_cart(dir);
    RunResult piped = run_in_pipe({"-b", "game.gb"}, dir);
    EXPECT_EQ(piped.err.find('\033'), std::string::npos) << piped.err;
    EXPECT_TRUE(testsupport::has_shape(piped.err, testsupport::SUMMARY_LINE_SHAPE)) << piped.err;

    TempDir dumb_dir;
    mbc5_cart(dumb_dir);
    TtyRun dumb = run_on_tty({"-b", "game.gb"}, dumb_dir.path(), false, "dumb");
    EXPECT_EQ(dumb.tty, piped.err);
    EXPECT_EQ(dumb.out, piped.out);
}

struct SummaryCase {
    const char* name;
    std::string conf;
    Bytes rom;
    std::vector<std::pair<std::string, Bytes>> files;  // put beside the cartridge first
    std::vector<std::string> before;                    // a command run first, if any
    std::vector<std::string> args;
    std::string done;   // "512 KB backed up"
    uint64_t bytes;
};

// Each long command ends with its summary on standard error: what it did
// to how many bytes, in how long on the emulator's modelled clock, and the
// rate those give.
TEST(ProgressSummary, EachLongCommandSaysWhatItDidHowMuchAndHowFast)
{
    const Bytes rom512 = testsupport::made_image(0x1B, 4, 3);
    const Bytes rom256 = testsupport::made_image(0x1B, 3, 3);
    const Bytes camera = testsupport::made_image(0xFC, 5, 4);
    const std::vector<SummaryCase> cases = {
        {"-b", "cartridge = mbc5\n", rom512, {}, {}, {"-b", "out.gb"}, "512 KB backed up", 0x80000},
        {"-ba", "cartridge = flash-16m\nchip_erase_ms = 2\n", {}, {{"game.gb", rom256}}, {"game.gb"},
         {"-ba", "out.gb"}, "2 MB backed up", 0x200000},
        {"-v", "cartridge = mbc5\n", rom512, {{"game.gb", rom512}}, {}, {"-v", "game.gb"}, "512 KB verified",
         0x80000},
        {"write", "cartridge = flash-4m\n", {}, {{"game.gb", rom256}}, {}, {"game.gb"},
         "256 KB written and verified", 0x40000},
        {"-e", "cartridge = flash-4m\n", {}, {}, {}, {"-e"}, "512 KB erased and read back", 0x80000},
        {"-u", "cartridge = flash-4m\n", {}, {{"game.gb", rom256}, {"new.gb", testsupport::made_image(0x1B, 3, 2)}}, {"game.gb"},
         {"-u", "new.gb"}, "256 KB compared and brought up to date", 0x40000},
        {"-bsa", "cartridge = mbc5\n", rom512, {}, {}, {"-bsa", "out.sav"}, "32 KB of save RAM saved", 0x8000},
        {"-lsa", "cartridge = mbc5\n", rom512, {{"in.sav", sramtest::ram_pattern(4, 0x21)}}, {},
         {"-lsa", "in.sav"}, "32 KB of save RAM restored and read back", 0x8000},
        {"-bsc", "cartridge = camera\n", camera, {}, {}, {"-bsc", "out.sav"}, "128 KB of save RAM saved", 0x20000},
        {"-lsc", "cartridge = camera\n", camera, {{"in.sav", sramtest::camera_save(0x21)}}, {},
         {"-lsc", "in.sav"}, "128 KB of save RAM restored and read back", 0x20000},
    };
    const std::string line = "porter: {*} in {d} s of the emulator's modelled adapter time ({n} KB/s)\n";
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testsupport::make_cart(dir.file("cart"), c.conf, c.rom);
        for (const auto& [name, bytes] : c.files)
            testsupport::write_file(dir.file(name), bytes);
        if (!c.before.empty()) {
            ASSERT_EQ(run_in_pipe(c.before, dir).status, 0);
        }
        RunResult r = run_in_pipe(c.args, dir);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> m;
        // The time lines before long waits stay out of it.
        const std::string summary = testsupport::without_notes(r.err);
        ASSERT_TRUE(testsupport::has_shape(summary, line, &m)) << r.err << r.out;
        EXPECT_EQ(m[0], c.done);
        // The time is the modelled time, within that of the whole run, and
        // the rate follows from it (to the rounding of the figures shown).
        double seconds = std::stod(m[1]);
        double rate = std::stod(m[2]);
        std::string report = testsupport::read_text(dir.file("cart/report.txt"));
        size_t at = report.find("modelled_time_us: ");
        ASSERT_NE(at, std::string::npos) << report;
        double run_seconds = std::stod(report.substr(at + 18)) / 1e6;
        EXPECT_GT(seconds, 0.0);
        EXPECT_LE(seconds, run_seconds + 0.01);
        double bytes_per_s = static_cast<double>(c.bytes) / seconds;
        EXPECT_NEAR(rate, std::floor(bytes_per_s / 1024), bytes_per_s / 1024 * 0.03 + 1) << r.err;
    }
}

// A failed command says what failed on standard output, as before, and
// ends with no summary line.
TEST(ProgressSummary, NoneAfterAFailure)
{
    TempDir dir;
    romgen::Options o;
    o.type = 0x1B;
    o.rom_code = 4;
    Bytes rom = romgen::make(o);
    testsupport::make_cart(dir.file("cart"), "cartridge = mbc5\n", rom);
    Bytes other = rom;
    other[0x4000 * 5 + 7] ^= 0xFF;
    testsupport::write_file(dir.file("other.gb"), other);
    RunResult r = run_in_pipe({"-v", "other.gb"}, dir);
    EXPECT_NE(r.out.find("verify cart error at bank=5\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// Through a real port (here the ppdev driver's stand-in) the time is the
// machine's own, and the line does not call it modelled.
TEST(ProgressSummary, ThroughARealPortTheMachinesClock)
{
    TempDir dir;
    mbc5_cart(dir);
    testsupport::FakePpdev device(dir.path(), dir.file("cart"));
    auto env = device.env();
    env["VEKPORT"] = "378";
    RunResult r = testsupport::run({testsupport::porter_bin(), "-bsa", "out.sav"}, env, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testsupport::has_shape(r.err, "porter: 32 KB of save RAM saved in {d} s ({n} {KB|bytes}/s)\n")) << r.err;
}

}  // namespace
