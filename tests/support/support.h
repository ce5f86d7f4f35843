// Helpers shared by the test suites: temporary directories, files, running
// the built programs, emulated cartridge directories and port traces.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system temp dir, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_file(const std::string& path);
std::string read_text(const std::string& path);
void write_file(const std::string& path, const Bytes& data);
void write_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// The names in dir that start with a dot (the temporary files a run could
// leave), sorted.
std::vector<std::string> hidden_names(const std::string& dir);

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs a program with the given arguments (argv[0] is the program path) and
// environment additions; VEKIO, VEKPORT, VEKTRACE, VEKDAT and VEKSTATUS are removed
// from the inherited environment first, so only what env names reaches the
// program.
// stdin is /dev/null. cwd: working directory ("" keeps the current one).
RunResult run(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {},
              const std::string& cwd = "");

// As run, but in the background: standard output and error go to the two
// files; finish waits for the process and reads them.
pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& cwd, const std::string& out_path, const std::string& err_path);
RunResult finish(pid_t pid, const std::string& out_path, const std::string& err_path);

// As run, but when the tests run as root the program runs as the unprivileged
// user "nobody" (uid and gid 65534), so that file permissions apply to it.
// The program is opened before root is given up: it runs from wherever it lies.
RunResult run_unprivileged(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env = {},
                           const std::string& cwd = "");

// Gives up root for the rest of this process (to uid and gid 65534); true
// when the process is unprivileged afterwards. For use in a forked child.
bool drop_root();

// Runs the built porter with VEKIO=emu:<cart_dir> (when cart_dir is not
// empty) plus env.
RunResult run_porter(const std::vector<std::string>& args, const std::string& cart_dir,
                     const std::map<std::string, std::string>& env = {});

// Makes an emulated cartridge: writes DIR/cart.conf with conf_text and, when
// rom is not empty, DIR/rom.bin.
void make_cart(const std::string& dir, const std::string& conf_text, const Bytes& rom = {});

// The lines of a VEKTRACE file ("W +2 05", "R +4 ff").
std::vector<std::string> read_trace(const std::string& path);

// The banner lines the program prints before anything else (seven lines),
// so tests can compare what follows it.
std::string strip_banner(const std::string& out);

// Standard error without the lines that only inform: the time a long wait
// takes ("porter: erasing the 16 Mbit chip, about 16 s") and the chip -i
// found. What is left is what a failure or a stop said.
std::string without_notes(const std::string& err);

// The line the program prints once the adapter answered at port base
// port_hex ("VEK card found at port 378.\n").
std::string card_found_line(const std::string& port_hex = "378");

// The summary line a long command ends with on standard error ("porter: 512
// KB backed up in 1.11 s of the emulator's modelled adapter time (460 KB/s)")
// has this shape (for has_shape); without_summary removes every such line,
// for tests of the other lines a run prints there.
extern const char* const SUMMARY_LINE_SHAPE;
std::string without_summary(const std::string& err);

// Whether the whole of text has the shape of pattern: its characters stand
// for themselves except for the fields in braces, each matching as much as
// it can: {n} one or more digits, {d} one or more digits and dots, {w} one or
// more letters and spaces, {*} one or more characters other than a line end,
// and {A|B|...} one of the texts between the bars (an empty one allowed). The
// text of each field, in order, goes into fields when given. Written for the
// tests in place of std::regex, whose templates take seconds to compile in
// every file that uses them.
bool has_shape(const std::string& text, const std::string& pattern, std::vector<std::string>* fields = nullptr);

// The number on the "violations: N" line of an emulator report; -1 when the
// report has no such line.
long report_violations(const std::string& report);

// Success when the report says "violations: 0"; otherwise the report itself
// is the failure message.
testing::AssertionResult no_violations(const std::string& report);

// The file descriptors this process has open (the entries of /proc/self/fd).
int open_fd_count();

// The shell lines of the README's block between "<!-- NAME start -->" and
// "<!-- NAME end -->", without the code fence; "" when there is none.
std::string readme_block(const std::string& name);

// Runs the README's block NAME as a user pastes it at the top of a checkout:
// top gets a build/ that is this build, the block (followed by after) goes
// into top/NAME.sh, which bash -e runs in top with TMPDIR=top. A README
// without the block gives status -1 and a line saying so.
RunResult run_readme_block(const TempDir& top, const std::string& name, const std::string& after = "");

// man's output without the overstrikes it bolds words with when its output
// is not a terminal.
std::string unbold(const std::string& man_output);

// The folder of the real ROM images, optional test data: PORTER_ROMS_DIR in
// the environment, else the folder the build found ("" when none).
std::string roms_dir();
bool real_images_present();
// A real image from that folder by its path inside it; the test calls
// SKIP_WITHOUT_REAL_IMAGES() first. Empty (and a failure) when it is missing.
Bytes real_image(const std::string& name);

// A synthetic image (tools/romgen) of a cartridge type and ROM and RAM size
// codes, with a correct header and global checksum.
Bytes made_image(uint8_t type, uint8_t rom_code, uint8_t ram_code, const std::string& title = "PORTER TEST");
// One line saying how to make the real images available.
const char* real_images_hint();
std::string porter_bin();  // the built porter
std::string mkrom_bin();   // the built mkrom
// Runs mkrom with args to make dir/name; returns the path (a failure when
// mkrom fails).
std::string mkrom(const TempDir& dir, const std::string& name, std::vector<std::string> args = {});

// The emulated flash chips' capacities and the port base the tests open
// their rigs at.
constexpr size_t WINBOND_BYTES = 0x80000;    // flash-4m
constexpr size_t MACRONIX_BYTES = 0x200000;  // flash-16m
constexpr uint16_t BASE = 0x378;

// The adapter stop that ends every run that started it: off mode, then the
// control register released.
inline const std::vector<std::string> END_PORT = {"W +2 05", "W +3 02", "W +2 01", "W +4 00", "W +2 04"};

}  // namespace testsupport

// Skips the calling test, with the line that says how to enable it, when the
// real ROM images are not available.
#define SKIP_WITHOUT_REAL_IMAGES()                          \
    do {                                                    \
        if (!testsupport::real_images_present())            \
            GTEST_SKIP() << testsupport::real_images_hint(); \
    } while (0)
