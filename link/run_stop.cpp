// Ending a run early, see run_stop.h.
#include "link/run_stop.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/adapter.h"
#include "link/iowrap.h"

// Exit status after a failed port access: the card could not be reached,
// as when it does not answer at start.
constexpr int EXIT_PORT_FAILED = 1;

// The shell's convention for a process ended by a signal.
constexpr int EXIT_SIGNAL_BASE = 128;

static volatile sig_atomic_t stop_signal;
static bool stopping;
static const char* note_doing = "the start-up";
static const char* note_leaves = "nothing was written to the cartridge or to a file";

static void record_signal(int sig) { stop_signal = sig; }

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
}

void release_stop_signals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (stop_signal)
        raise(stop_signal);
}

void set_stop_note(const char* doing, const char* leaves)
{
    note_doing = doing;
    note_leaves = leaves;
}

const char* stop_note_doing() { return note_doing; }
const char* stop_note_leaves() { return note_leaves; }

bool stop_pending() { return stop_signal != 0 && !stopping; }

bool run_stopping() { return stopping; }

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
    stopping = true;
    end_port();
    iowrap_shutdown();
    // Progress marks have no line end of their own: end theirs, so the
    // closing line starts on a line of its own on a terminal.
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void stop_run_on_signal()
{
    int sig = stop_signal;
    wind_down();
    std::fprintf(stderr, "porter: %s stopped %s; the card is stopped and %s\n", signal_name(sig),
                 note_doing, note_leaves);
    std::exit(EXIT_SIGNAL_BASE + sig);
}

void stop_run_on_port_failure()
{
    wind_down();
    std::exit(EXIT_PORT_FAILED);
}
