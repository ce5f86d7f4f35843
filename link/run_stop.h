// Ending a run early: on SIGINT, SIGTERM, SIGHUP or SIGPIPE, and after a port access
// that failed. The signal handler only records the signal; the port-access
// layer sees it at the next access, in normal context, and ends the run
// there: adapter in off mode, port released, trace and emulated cartridge
// written out, one line on standard error, exit with 128 + the signal.
#pragma once

// Installs the handlers. Interrupted system calls are not restarted, so a
// port transfer that waits on the hardware gives way to the signal.
void catch_stop_signals();

// Gives the four signals back their default action, for a run that makes
// no more port accesses (the offline header check): a signal that already
// came then ends the process as it would have.
void release_stop_signals();

// What the command in progress is doing and what stopping it now leaves,
// for the one closing line ("the backup of game.gb", "game.gb is
// incomplete: it is not a good backup"). The texts must outlive the run.
void set_stop_note(const char* doing, const char* leaves);
const char* stop_note_doing();
const char* stop_note_leaves();

// True once a stop signal arrived and the run has not yet been ended.
bool stop_pending();

// Ends the run after a stop signal: never returns.
[[noreturn]] void stop_run_on_signal();

// Ends the run after a failed port access that has already been reported
// (with the stop note in its line): the adapter is stopped as far as the
// port still allows, everything is written out, exit status 1.
[[noreturn]] void stop_run_on_port_failure();

// True while a run is being ended: accesses then neither check for signals
// nor report further port failures.
bool run_stopping();
