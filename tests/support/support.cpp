/*
 * Runs programs with captured output and a controlled environment, and prepares, reads and matches
 * the files and texts around those runs. Each run goes through start_as, which builds the argument
 * and environment arrays, then spawns the program or, to shed root, forks and execs an already
 * opened one. finish reaps that pid and reads back the two output files. The run functions join
 * both halves around a TempDir; a caller of start holds the pid and the files itself until it
 * calls finish. The text helpers keep no state and work on the captured strings.
 */
#include "tests/support/support.h"

#include "tools/romgen.h"

#include <algorithm>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy
    // rather than the string itself.
    std::string tmpl = (fs::temp_directory_path() / "porter-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Bytes read_file(const std::string& path)
{
    // Read whole, not a character at a time: the tests read back megabytes
    // of images, traces and outputs, and an unoptimised, sanitized iterator
    // loop made this one of the suite's costliest routines.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that cannot be opened reads as empty, just like a file of no bytes; callers that care
    // must check for existence.
    if (!in)
        return {};
    // The stream was opened at its end (ate), so the position is the size; it is -1 on failure,
    // which the next test treats as empty.
    std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    Bytes bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // Trims the buffer to what was really read, in case the file shrank after it was measured.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Catches a failed open too: writing to a stream that is not open leaves it in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text)
{
    write_file(path, Bytes(text.begin(), text.end()));
}

bool file_exists(const std::string& path)
{
    // Follows symbolic links, so a link whose target is gone counts as absent.
    return fs::exists(path);
}

std::vector<std::string> hidden_names(const std::string& dir)
{
    std::vector<std::string> names;
    // The iterator leaves out "." and "..", and throws when dir cannot be opened. Its order is
    // unspecified, hence the sort below.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool drop_root()
{
    if (geteuid() != 0)
        return true;
    const uid_t nobody = 65534;
    // The order matters: groups and gid go first, because after setuid the process no longer has
    // the right to change them. Called as root, setuid sets the real, effective and saved ids, so
    // root cannot be regained.
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && geteuid() == nobody;
}

namespace {

// Starts argv with standard input from /dev/null, standard output and
// error into the two files and, when cwd is not empty, in that folder. A
// spawn, not a fork: the child does not copy the test process's page tables
// (under the sanitizers a large address space, copied for every run only to
// be thrown away at the exec). A program that cannot be started so is a
// fault of the test, thrown with its reason.
pid_t spawn(std::vector<char*>& args, std::vector<char*>& envp, const std::string& cwd,
            const std::string& out_path, const std::string& err_path)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        throw std::runtime_error("posix_spawn_file_actions_init failed");
    // The actions run in the child in the order added. The opens come before the change of folder,
    // so relative output paths are resolved in the caller's folder, while a relative args[0] is
    // looked up from cwd.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and it takes args[0] as a
    // path without searching PATH.
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot start ") + args[0] + ": " + std::strerror(failed));
    return pid;
}

pid_t start_as(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& cwd, bool unprivileged, const std::string& out_path,
               const std::string& err_path)
{
    // The program is opened before root is given up, so that the
    // unprivileged user can run it wherever the build lies (a home folder of
    // mode 0700, a mktemp folder) without having to enter the folders above it.
    int program = -1;
    // program stays -1 unless root has to be given up, and that value later picks the spawn path.
    // The descriptor is close-on-exec, so argv[0] must be a binary: the interpreter of a script
    // could not reopen it after fexecve.
    if (unprivileged && geteuid() == 0) {
        program = open(argv[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (program < 0)
            throw std::runtime_error("cannot open " + argv[0]);
    }
    // Everything the child needs is made before the fork: the child only
    // opens, duplicates and execs, so that runs may be started from several
    // threads at once (after a fork in a threaded process the child must
    // not allocate).
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // An inherited variable that env also names is left out here, so the child gets one entry
        // for it, with env's value.
        if (name != "VEKIO" && name != "VEKPORT" && name != "VEKTRACE" && name != "VEKDAT" && name != "VEKSTATUS" &&
            !env.count(name))
            environment.push_back(entry);
    }
    for (const auto& [k, v] : env)
        environment.push_back(k + "=" + v);
    // The pointers refer into the strings of environment, so they are taken only once that vector
    // is complete; a later push_back could move the strings.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (program < 0)
        return spawn(args, envp, cwd, out_path, err_path);
    // Giving up root needs a child of our own between the fork and the exec.
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child leaves through _exit, so it neither flushes stdio buffers copied from the test
    // process nor runs its exit handlers. Failures show up as the run's status, 126 for the setup
    // and 127 for the exec, where the spawn path throws.
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        // Opened while still root: the files may lie in a TempDir, which mkdtemp makes with mode
        // 0700 and the unprivileged user cannot enter. The change of folder comes before drop_root
        // for the same reason.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        if (!drop_root())
            _exit(126);
        fexecve(program, args.data(), envp.data());
        _exit(127);
    }
    // The child has its own copy of the descriptor; without this close each unprivileged run would
    // leave one open in the test process.
    close(program);
    return pid;
}

RunResult run_as(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd, bool unprivileged)
{
    // Must outlive finish, which reads both files; they are removed when this function returns.
    TempDir tmp;
    std::string out_path = tmp.file("stdout");
    std::string err_path = tmp.file("stderr");
    pid_t pid = start_as(argv, env, cwd, unprivileged, out_path, err_path);
    return finish(pid, out_path, err_path);
}

}  // namespace

pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& cwd, const std::string& out_path, const std::string& err_path)
{
    return start_as(argv, env, cwd, false, out_path, err_path);
}

RunResult finish(pid_t pid, const std::string& out_path, const std::string& err_path)
{
    int status = 0;
    // A signal handled by the test process can interrupt the wait, which is then taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult r;
    // A program killed by signal 9 gives 137, as a shell would report it.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
}

RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& cwd)
{
    return run_as(argv, env, cwd, false);
}

RunResult run_unprivileged(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& cwd)
{
    return run_as(argv, env, cwd, true);
}

RunResult run_porter(const std::vector<std::string>& args, const std::string& cart_dir,
                     const std::map<std::string, std::string>& env)
{
    std::vector<std::string> argv{porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> e = env;
    // A VEKIO given in env wins over cart_dir.
    if (!cart_dir.empty() && !e.count("VEKIO"))
        e["VEKIO"] = "emu:" + cart_dir;
    return run(argv, e);
}

void make_cart(const std::string& dir, const std::string& conf_text, const Bytes& rom)
{
    fs::create_directories(dir);
    write_text(dir + "/cart.conf", conf_text);
    // With an empty rom, a rom.bin already in dir stays as it is.
    if (!rom.empty())
        write_file(dir + "/rom.bin", rom);
}

std::vector<std::string> read_trace(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Whether line (without its newline) ends in ", about N s" or ", about N min".
static bool says_how_long(const std::string& line)
{
    // For "porter: erasing the 16 Mbit chip, about 16 s" the rest after the 8 characters of ",
    // about " is "16 s": two digits, then the unit " s". Text after the unit makes the line no
    // match.
    size_t at = line.rfind(", about ");
    if (at == std::string::npos)
        return false;
    std::string rest = line.substr(at + 8);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    std::string unit = rest.substr(digits);
    return digits > 0 && (unit == " s" || unit == " min");
}

std::string without_notes(const std::string& err)
{
    std::string kept;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        // end moves past the newline, so a kept line keeps its own; a last line without one runs
        // to the end of err. The line is never empty, which makes back() below valid.
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(at, end - at);
        at = end;
        std::string text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
        bool note = text.rfind("porter: ", 0) == 0 &&
                    (says_how_long(text) || text.rfind("porter: flash chip: ", 0) == 0);
        if (!note)
            kept += line;
    }
    return kept;
}

std::string strip_banner(const std::string& out)
{
    size_t pos = 0;
    for (int n = 0; n < 7; ++n) {
        size_t nl = out.find('\n', pos);
        // Output with fewer than seven complete lines gives an empty string.
        if (nl == std::string::npos)
            return std::string();
        pos = nl + 1;
    }
    return out.substr(pos);
}

std::string readme_block(const std::string& name)
{
    std::string readme = read_text(std::string(SOURCE_DIR) + "/README.md");
    size_t start = readme.find("<!-- " + name + " start -->");
    size_t end = readme.find("<!-- " + name + " end -->");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "";
    std::string block = readme.substr(start, end - start);
    size_t open = block.find("```sh\n");
    // Searching from the end finds the closing fence. When the opening fence is the only one, both
    // searches find it, close equals open and the result is empty.
    size_t close = block.rfind("```");
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return "";
    // Skips the 6 characters of the opening fence line; the newline before the closing fence
    // stays, so text appended to the block starts on its own line.
    return block.substr(open + 6, close - open - 6);
}

RunResult run_readme_block(const TempDir& top, const std::string& name, const std::string& after)
{
    std::string lines = readme_block(name);
    if (lines.empty()) {
        RunResult none;
        none.err = "README.md has no " + name + " block\n";
        return none;
    }
    // Throws if top already holds an entry named build, so each block needs a fresh TempDir.
    fs::create_directory_symlink(BUILD_DIR, top.file("build"));
    write_text(top.file(name + ".sh"), lines + after);
    return run({"/bin/bash", "-e", top.file(name + ".sh")}, {{"TMPDIR", top.path()}}, top.path());
}

std::string unbold(const std::string& man_output)
{
    std::string text;
    for (size_t k = 0; k < man_output.size(); ++k) {
        // Drops a character together with the backspace after it and keeps what was typed over it:
        // "N\bN" becomes "N", and an underlined "_\bN" does too.
        if (k + 1 < man_output.size() && man_output[k + 1] == '\b') {
            ++k;
            continue;
        }
        text += man_output[k];
    }
    return text;
}


std::string mkrom(const TempDir& dir, const std::string& name, std::vector<std::string> args)
{
    std::string path = dir.file(name);
    // The program goes first and the output path last, around the caller's options.
    args.insert(args.begin(), mkrom_bin());
    args.push_back(path);
    RunResult r = run(args);
    // A non-fatal check: the test goes on and the path is returned even when mkrom failed.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

Bytes real_image(const std::string& name)
{
    Bytes b = read_file(roms_dir() + "/" + name);
    EXPECT_FALSE(b.empty()) << name;
    return b;
}

std::string roms_dir()
{
    const char* named = std::getenv("PORTER_ROMS_DIR");
    // A variable that is set but empty counts as not set.
    return named && *named ? named : ROMS_DIR;
}

bool real_images_present()
{
    std::string dir = roms_dir();
    // Without the test for empty, the path would become "/mooneye" at the root of the file system.
    return !dir.empty() && fs::is_directory(dir + "/mooneye");
}

const char* real_images_hint()
{
    return "real ROM images not found: to run this test, give their folder with "
           "-DPORTER_ROMS_DIR=DIR (or PORTER_ROMS_DIR=DIR in the environment), or put it at "
           "../shared/roms beside the checkout";
}
std::string porter_bin() { return PORTER_BIN; }
std::string mkrom_bin() { return MKROM_BIN; }

std::string card_found_line(const std::string& port_hex)
{
    return "VEK card found at port " + port_hex + ".\n";
}

long report_violations(const std::string& report)
{
    const std::string key = "violations: ";
    // The key counts only at the start of a line, either the first or one after a newline. In
    // "ok\nviolations: 3" the search gives 2, the newline, and the step below moves on to 3, where
    // the key begins.
    size_t at = report.compare(0, key.size(), key) == 0 ? 0 : report.find("\n" + key);
    if (at == std::string::npos)
        return -1;
    if (at != 0)
        ++at;
    return std::strtol(report.c_str() + at + key.size(), nullptr, 10);
}

testing::AssertionResult no_violations(const std::string& report)
{
    // A report without the line gives -1 and so fails as well.
    if (report_violations(report) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "emulator report:\n" << report;
}

int open_fd_count()
{
    int count = 0;
    // The handle this iteration holds on the directory is itself among the entries, in each call
    // alike, so compare two counts rather than rely on a single one.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Gives seven fields, for example "512", "KB", "backed up", "1.11", the modelled time note or an
// empty text, "460" and "KB". The newline is part of the shape, so the text must include it.
const char* const SUMMARY_LINE_SHAPE =
    "porter: {n} {MB|KB|bytes} {w} in {d} s{ of the emulator's modelled adapter time|} ({n} {KB|bytes}/s)\n";

static bool field_takes(char kind, char c)
{
    // The ctype functions take no negative values, which a plain char above 127 can be.
    unsigned char u = static_cast<unsigned char>(c);
    switch (kind) {
    case 'n':
        return std::isdigit(u);
    case 'd':
        return std::isdigit(u) || c == '.';
    case 'w':
        return std::isalpha(u) || c == ' ';
    default:
        return c != '\n';
    }
}

// has_shape from text[at] and pattern[from] on, trying the longest text for
// each field first and a shorter one when the rest does not match.
static bool shape_from(const std::string& text, size_t at, const std::string& pattern, size_t from,
                       std::vector<std::string>& fields)
{
    // Reaching the end of the pattern is a match only if the text ends there too.
    if (from == pattern.size())
        return at == text.size();
    if (pattern[from] != '{')
        return at < text.size() && text[at] == pattern[from] && shape_from(text, at + 1, pattern, from + 1, fields);
    size_t close = pattern.find('}', from);
    if (close == std::string::npos)
        throw std::invalid_argument("has_shape: no } in " + pattern);
    std::string field = pattern.substr(from + 1, close - from - 1);
    std::vector<std::string> tries;
    if (field.find('|') != std::string::npos) {
        size_t start = 0;
        // Splits at the bars; what follows the last bar is added after the loop and may be empty,
        // which makes the field optional.
        for (size_t bar; (bar = field.find('|', start)) != std::string::npos; start = bar + 1)
            tries.push_back(field.substr(start, bar - start));
        tries.push_back(field.substr(start));
        // Alternatives are tried in the order written, not by length; a later one gets its turn
        // when the rest fails after an earlier one.
        for (const std::string& t : tries) {
            if (text.compare(at, t.size(), t) != 0)
                continue;
            // Pushed before the recursion so that fields fill from left to right, and popped on
            // failure so that a rejected try leaves nothing behind.
            fields.push_back(t);
            if (shape_from(text, at + t.size(), pattern, close + 1, fields))
                return true;
            fields.pop_back();
        }
        return false;
    }
    if (field != "n" && field != "d" && field != "w" && field != "*")
        throw std::invalid_argument("has_shape: unknown field {" + field + "} in " + pattern);
    size_t longest = 0;
    while (at + longest < text.size() && field_takes(field[0], text[at + longest]))
        longest++;
    // Gives back one character at a time. On "backed up in 1.11", {w} first takes "backed up in "
    // and returns four characters before the literal " in " fits, leaving "backed up". A field
    // with no fitting character fails, since the loop stops at one.
    for (size_t n = longest; n >= 1; n--) {
        fields.push_back(text.substr(at, n));
        if (shape_from(text, at + n, pattern, close + 1, fields))
            return true;
        fields.pop_back();
    }
    return false;
}

bool has_shape(const std::string& text, const std::string& pattern, std::vector<std::string>* fields)
{
    std::vector<std::string> found;
    if (!shape_from(text, 0, pattern, 0, found))
        return false;
    // The caller's vector is left untouched when the text does not match.
    if (fields)
        *fields = found;
    return true;
}

// Whether line (without its line end) is a summary line: "porter: ", a
// whole number and its unit, what was done, " in " a time, and a rate in
// brackets. Read by hand: std::regex in an optimised build trips GCC's
// warnings about its own headers.
static bool is_summary_line(const std::string& line)
{
    const std::string start = "porter: ";
    if (line.rfind(start, 0) != 0)
        return false;
    size_t at = start.size();
    size_t digits = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        at++;
    if (at == digits)
        return false;
    std::string rest = line.substr(at);
    bool unit = rest.rfind(" MB ", 0) == 0 || rest.rfind(" KB ", 0) == 0 || rest.rfind(" bytes ", 0) == 0;
    size_t in = rest.find(" in ");
    size_t rate = rest.rfind(" (");
    bool rate_end = rest.size() >= 4 && rest.compare(rest.size() - 3, 3, "/s)") == 0;
    // The parts must come in order. In " KB backed up in 1.11 s (460 KB/s)", " in " is at 13, " s"
    // at 21 and the last " (" at 23. A missing " s" gives npos, which is not below rate.
    return unit && in != std::string::npos && rate != std::string::npos && rate > in && rate_end &&
           rest.find(" s", in) < rate;
}

std::string without_summary(const std::string& err)
{
    std::string kept;
    size_t from = 0;
    while (from < err.size()) {
        size_t end = err.find('\n', from);
        size_t next = end == std::string::npos ? err.size() : end + 1;
        // A last line without its newline is kept even if it reads like a summary, since the
        // program ends a whole summary line with one.
        if (end == std::string::npos || !is_summary_line(err.substr(from, end - from)))
            kept += err.substr(from, next - from);
        from = next;
    }
    return kept;
}

Bytes made_image(uint8_t type, uint8_t rom_code, uint8_t ram_code, const std::string& title)
{
    // Options not set here keep romgen's defaults.
    romgen::Options o;
    o.type = type;
    o.rom_code = rom_code;
    o.ram_code = ram_code;
    o.title = title;
    return romgen::make(o);
}

}  // namespace testsupport
