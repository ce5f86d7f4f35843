// How a run ends: the stop notes, the stop signals, the exit statuses
// (VEKSTATUS) and standard output that cannot be written. The files a run
// must not touch are in run_files.cpp. Every call that ends the process is
// in this file.
#include "front/run_policy.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/answer.h"
#include "front/dat_check.h"
#include "rom/line_diagnosis.h"
#include "front/commands.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "link/run_stop.h"

// The program's name in its lines on standard error.
constexpr char PROGRAM_NAME[] = "porter";

// Exit statuses (STDOUT_FAILED, 1, when standard output could not take the
// messages, is the project's own).
constexpr int EXIT_DONE = 0;             // a command ran (as always, whatever it reported)
constexpr int EXIT_NO_CARD = 1;          // the adapter did not answer, or stopped answering
constexpr int EXIT_USAGE = 2;            // after the usage text
constexpr int EXIT_FAILURE_REPORTED = 3; // VEKSTATUS=result: a failure line was printed
constexpr int EXIT_UNCERTAIN = 4;        // VEKSTATUS=result: a backup that ended uncertain
constexpr int EXIT_SIGNAL_BASE = 128;    // the shell's convention for a process ended by a signal

// ---- Stop notes ----

// Room for the texts with a long file name in them; a longer one is cut.
constexpr size_t NOTE_SIZE = 1024;
static char doing_text[NOTE_SIZE];
static char leaves_text[NOTE_SIZE];
static const char* note_doing = "the start-up";
static const char* note_leaves = "nothing was written to the cartridge or to a file";

void set_stop_note(const char* doing, const char* leaves)
{
    note_doing = doing;
    note_leaves = leaves;
}

const char* stop_note_doing() { return note_doing; }
const char* stop_note_leaves() { return note_leaves; }

void note_command_in_progress()
{
    const command_row* row = command_of(cmd);
    if (!row)
        return;
    const char* shown = file_name ? file_name : "(no file named)";
    // A row's texts hold at most one "%s", the file name.
    std::snprintf(doing_text, sizeof doing_text, row->stop_doing, shown);
    std::snprintf(leaves_text, sizeof leaves_text, row->stop_leaves, shown);
    set_stop_note(doing_text, leaves_text);
}

void note_command_done()
{
    // A stop that came while the command ran, and cut its file open or
    // transfer short, stopped that command: the note stays its own.
    if (stop_pending())
        return;
    set_stop_note("the closing steps of the run", "the command had already finished");
}

// ---- Signals ----

bool stop_signal_arrived() { return stop_pending(); }

static void record_signal(int sig) { port_stop_signal = sig; }

void catch_stop_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting transfer returns to be stopped
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Standard output read by a program that has ended (porter ... | head):
    // the run stops at the next port access like any other stop, instead of
    // dying in the middle of a flash unit with the cartridge files unwritten.
    sigaction(SIGPIPE, &action, nullptr);
    // A file-size limit (ulimit -f) would kill the run in the middle of a
    // write, with a temporary file left and the cartridge half written;
    // ignored, the write fails with EFBIG and the command says so.
    signal(SIGXFSZ, SIG_IGN);
}

void release_stop_signals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (port_stop_signal)
        raise(port_stop_signal);
}

static const char* signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE (the reader of the output went away)";
    default: return "a signal";
    }
}

// Stops the adapter and writes everything out; the caller prints and exits.
static void wind_down()
{
    port_run_ending = true;
    end_port();
    iowrap_shutdown();
    // Progress marks have no line end of their own: end theirs, so the
    // closing line starts on a line of its own on a terminal.
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void end_run_on_stop_signal()
{
    int sig = port_stop_signal;
    wind_down();
    std::fprintf(stderr, "porter: %s stopped %s; the card is stopped and %s\n", signal_name(sig),
                 note_doing, note_leaves);
    std::exit(EXIT_SIGNAL_BASE + sig);
}

void end_run_on_port_failure(const char* fault)
{
    if (fault && fault[0])
        std::fprintf(stderr,
                     "porter: %s; %s is stopped and %s; check the cable and that the card is "
                     "powered\n",
                     fault, note_doing, note_leaves);
    wind_down();
    std::exit(EXIT_NO_CARD);
}

// ---- Statuses ----

// VEKSTATUS=result: the status follows what the command reported.
static const char STATUS_VARIABLE[] = "VEKSTATUS";
static const char STATUS_RESULT[] = "result";
static bool status_follows_result;

void read_status_setting()
{
    const char* value = std::getenv(STATUS_VARIABLE);
    status_follows_result = false;
    if (!value || !*value)
        return;
    if (std::strcmp(value, STATUS_RESULT) == 0) {
        status_follows_result = true;
        return;
    }
    std::fprintf(stderr,
                 "porter: %s=%s is not understood; the exit status is 0 after any command, as "
                 "without it (set %s=%s for a status that follows the result)\n",
                 STATUS_VARIABLE, value, STATUS_VARIABLE, STATUS_RESULT);
}

// Whether standard output was closed when porter started (it was opened on
// the null device then, and nothing written to it reached anyone).
static bool output_was_closed;

// Ends the process with status, or with 1 and a line on standard error when
// standard output did not take everything written to it.
[[noreturn]] static void end_process(int status)
{
    if (finish_stdout(PROGRAM_NAME, nullptr) != 0)
        std::exit(STDOUT_FAILED);
    if (output_was_closed) {
        std::fprintf(stderr, "porter: cannot write to standard output: it is closed, and the "
                             "command's messages were lost\n");
        std::exit(STDOUT_FAILED);
    }
    std::exit(status);
}

// The status that follows the result: the routine's result first, then what
// a routine reported beside it.
static int result_status(int8_t result)
{
    if (cmd_reported == REPORTED_UNCERTAIN)
        return EXIT_UNCERTAIN;
    if (result != 0 || cmd_reported == REPORTED_FAILURE)
        return EXIT_FAILURE_REPORTED;
    return EXIT_DONE;
}

void end_after_command(int8_t result, const char* dump, int64_t dump_size)
{
    note_command_done();
    end_port();
    unset_perm(static_cast<uint16_t>(port));
    // A faulty-contact verdict from the dump's own patterns waits for the
    // DAT's word: a dump the DAT lists is never called faulty.
    bool listed = dump && run_dat_check(dump, dump_size, diagnosis_waits_for_dat()) == DAT_LISTED;
    settle_diagnosis(listed);
    end_process(status_follows_result ? result_status(result) : EXIT_DONE);
}

void end_after_header_check(bool accepted, int8_t sum_result)
{
    settle_diagnosis(run_dat_check(file_name, static_cast<int64_t>(filesize), diagnosis_waits_for_dat()) ==
                     DAT_LISTED);
    if (status_follows_result)
        end_process(accepted ? result_status(sum_result) : EXIT_FAILURE_REPORTED);
    end_process(accepted ? static_cast<int8_t>(sum_result) : EXIT_DONE);
}

void end_without_card()
{
    const char* reason = port_failure();
    if (reason[0]) {
        // In order with what standard output already shows.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "porter: %s; the card may well be there: porter could not reach the port "
                     "to look for it\n",
                     reason);
    }
    std::printf("\nNo VEK card present!!!\a\n\n");
    end_process(EXIT_NO_CARD);
}

void end_after_usage()
{
    end_port();
    std::exit(EXIT_USAGE);
}

void end_after_answer(int status)
{
    if (status != 0)
        std::exit(status);  // said already
    end_process(EXIT_DONE);
}

// Standard input, output and error.
constexpr int STD_DESCRIPTORS = 3;
constexpr char NULL_DEVICE[] = "/dev/null";

// A caller may start the program with standard input, output or error
// closed. The next file opened would then take that descriptor, and the
// messages would be written into it: into a backup, a save, a cartridge
// image, the port device. Each closed one is opened on the null device first
// (open takes the lowest free descriptor), so no file of the run can become
// one of them. When even that fails the run stops before it opens anything.
void open_standard_descriptors()
{
    for (int fd = 0; fd < STD_DESCRIPTORS; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open(NULL_DEVICE, fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(EXIT_FAILURE);
        if (fd == STDOUT_FILENO)
            output_was_closed = true;
    }
}
