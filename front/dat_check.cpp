// Starting porter-dat: found beside porter's own executable first (so that a
// build folder or an unpacked package runs its own), then where `make
// install` puts it; started with an argument vector, no shell; waited for
// with a bound.
#include "front/dat_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dat/exit_status.h"
#include "fileio/input_file.h"
#include "link/iowrap.h"
#include "link/run_stop.h"

// The environment variable naming the DAT.
constexpr char DAT_VARIABLE[] = "VEKDAT";

// The program, its name beside porter and its installed path.
constexpr char DAT_PROGRAM[] = "porter-dat";
constexpr char OWN_EXECUTABLE[] = "/proc/self/exe";
#ifndef PORTER_DAT_INSTALLED
#define PORTER_DAT_INSTALLED "/usr/local/bin/porter-dat"
#endif
constexpr char INSTALLED_PATH[] = PORTER_DAT_INSTALLED;

// The longest path of porter's own folder that is looked in.
constexpr size_t LONGEST_PATH = 4096;

// How long porter waits for the check, and how often it looks.
constexpr long DAT_CHECK_SECONDS = 60;
constexpr long POLL_NANOSECONDS = 5000000;  // 5 ms

// The signals whose action the child puts back to the default.
constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Status of the child when neither path could be started.
constexpr int EXIT_NOT_STARTED = 127;

// porter-dat's statuses (dat/exit_status.h): a verdict, or a DAT or file it
// could not use (it has said why). Any other end is a failure of the check.

static char beside_path[LONGEST_PATH + sizeof DAT_PROGRAM + 1];

// porter-dat in the folder of porter's own executable; empty when that
// folder cannot be found.
static void find_beside_path()
{
    beside_path[0] = '\0';
    char own[LONGEST_PATH];
    ssize_t length = readlink(OWN_EXECUTABLE, own, sizeof own - 1);
    if (length <= 0)
        return;
    own[length] = '\0';
    char* slash = std::strrchr(own, '/');
    if (!slash)
        return;
    slash[1] = '\0';
    std::snprintf(beside_path, sizeof beside_path, "%s%s", own, DAT_PROGRAM);
}

static void say(const char* line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "porter: %s; the command's result stands\n", line);
}

static double seconds_since(const struct timespec& start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// In the child: the default signal actions and mask (porter's handlers would
// be dropped by exec, but an ignored signal would stay ignored), an end when
// porter ends, then each path in turn. The last errno goes back to porter
// through the pipe.
[[noreturn]] static void start_child(int report_fd, char* const* argv)
{
    for (int sig : CHILD_DEFAULT_SIGNALS)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int error = ENOENT;
    if (beside_path[0]) {
        execv(beside_path, argv);
        error = errno;
    }
    if (error == ENOENT) {
        execv(INSTALLED_PATH, argv);
        error = errno;
    }
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(EXIT_NOT_STARTED);
}

// True when path is a regular file porter can open for reading, as
// porter-dat will.
static bool readable_file(const char* path)
{
    int code = 0;
    mode_t mode = 0;
    int fd = open_input_file(path, &code, &mode);
    if (fd < 0)
        return false;
    close(fd);
    return S_ISREG(mode);  // a folder opens too
}

int run_dat_check(const char* dump_path, int64_t size, bool ask_listed)
{
    const char* dat_path = std::getenv(DAT_VARIABLE);
    if (!dat_path || !*dat_path || !dump_path || !readable_file(dump_path))
        return DAT_NO_VERDICT;
    find_beside_path();

    // porter-dat [--size N] --from porter -- DAT FILE: after "--" a name
    // that starts with "-" is still a name.
    char size_option[] = "--size";
    char size_text[24];
    char from_option[] = "--from";
    char caller[] = "porter";
    char match_option[] = "--match-status";
    char end_of_options[] = "--";
    char program[] = "porter-dat";
    char* argv[10];
    int argc = 0;
    argv[argc++] = program;
    if (size >= 0) {
        std::snprintf(size_text, sizeof size_text, "%" PRId64, size);
        argv[argc++] = size_option;
        argv[argc++] = size_text;
    }
    argv[argc++] = from_option;
    argv[argc++] = caller;
    if (ask_listed)
        argv[argc++] = match_option;
    argv[argc++] = end_of_options;
    argv[argc++] = const_cast<char*>(dat_path);
    argv[argc++] = const_cast<char*>(dump_path);
    argv[argc] = nullptr;

    // The port is released for good and the run's files (the trace, the
    // emulated cartridge's) are written out before porter-dat starts: a
    // child would keep the raw ports' ioperm rights across exec, and nothing
    // it does may touch what the run made. Nothing uses the port after this.
    iowrap_shutdown();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        char line[160];
        std::snprintf(line, sizeof line, "the DAT check cannot be started (%s)", std::strerror(errno));
        say(line);
        return DAT_NO_VERDICT;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        char line[160];
        std::snprintf(line, sizeof line, "the DAT check cannot be started (%s)", std::strerror(errno));
        close(report[0]);
        close(report[1]);
        say(line);
        return DAT_NO_VERDICT;
    }
    if (child == 0) {
        close(report[0]);
        start_child(report[1], argv);
    }
    close(report[1]);

    // Nothing comes through the pipe when exec succeeded.
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR && !stop_pending());
    close(report[0]);

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    bool ended = false, stopped = false, too_long = false;
    while (!ended) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            ended = done == child;
            break;
        }
        if (stop_pending()) {
            stopped = true;
            break;
        }
        if (seconds_since(start) >= DAT_CHECK_SECONDS) {
            too_long = true;
            break;
        }
        struct timespec pause = {0, POLL_NANOSECONDS};
        nanosleep(&pause, nullptr);
    }
    if (!ended && (stopped || too_long)) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

    char line[LONGEST_PATH + 256];
    if (got == static_cast<ssize_t>(sizeof error)) {
        std::snprintf(line, sizeof line, "%s, which looks the file up in the DAT, cannot be started (%s; looked for %s%s%s)",
                      DAT_PROGRAM, std::strerror(error), beside_path[0] ? beside_path : "", beside_path[0] ? " and " : "",
                      INSTALLED_PATH);
        say(line);
    } else if (stopped) {
        say("the DAT check was stopped by a signal before it was done");
    } else if (too_long) {
        std::snprintf(line, sizeof line, "the DAT check took more than %ld s and was stopped", DAT_CHECK_SECONDS);
        say(line);
    } else if (!ended) {
        say("the DAT check could not be waited for");
    } else if (WIFSIGNALED(status)) {
        std::snprintf(line, sizeof line, "%s ended on signal %d (%s) before its verdict", DAT_PROGRAM, WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
        say(line);
    } else if (WEXITSTATUS(status) == DAT_CHECK_DONE) {
        return ask_listed ? DAT_LISTED : DAT_NO_VERDICT;
    } else if (ask_listed && WEXITSTATUS(status) == DAT_CHECK_NOT_LISTED) {
        return DAT_NOT_LISTED;
    } else if (WEXITSTATUS(status) != DAT_CHECK_UNUSABLE) {
        std::snprintf(line, sizeof line, "%s ended with status %d before its verdict", DAT_PROGRAM, WEXITSTATUS(status));
        say(line);
    }
    return DAT_NO_VERDICT;
}
