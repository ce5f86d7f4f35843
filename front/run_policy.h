// How a run is governed, beside the command itself: what a stop says it
// leaves, the signals that stop a run, the files a run must not touch, where
// porter's own messages go when the command's output is standard output,
// and every way the process ends, with its status. The port layer only
// moves bytes and raises a stop flag; the decisions are made here.
#pragma once
#include <cstdint>

// ---- Stop notes ----

// What the command in progress is doing and what stopping it now leaves,
// for the one closing line of a stopped run ("the backup into game.gb",
// "nothing was written to game.gb: back up again"). The texts must outlive
// the run.
void set_stop_note(const char* doing, const char* leaves);
const char* stop_note_doing();
const char* stop_note_leaves();
// The command letter's own note (its row), before its routine runs.
void note_command_in_progress();
// After the routine has returned: stopping now only cuts the closing steps.
void note_command_done();

// ---- Signals ----

// SIGINT, SIGTERM, SIGHUP and SIGPIPE stop the run at the next port access,
// with the card stopped and every file written out; interrupted system calls
// are not restarted, so a transfer waiting on the hardware gives way. SIGXFSZ
// is ignored: a file-size limit then fails a write as a full disk does, with
// the command's own lines, instead of killing the run mid-way.
void catch_stop_signals();
// Gives the four stop signals back their default action, for a run that
// makes no more port accesses (the offline header check): a signal that
// already came then ends the process as it would have.
void release_stop_signals();
// True once a stop signal arrived and the run is not yet being ended: a
// system call it cut short is told by the stop's own line, not as a failure.
bool stop_signal_arrived();

// ---- The files of a run ----

// Grants port access at base, as set_perm does, then learns the files the
// run must not touch: the command's file (run_file, null for none), the DAT
// file VEKDAT names and the files the port backend itself holds (the
// emulated cartridge's own). The trace VEKTRACE names is opened unless it
// is one of them, which is refused with one line on standard error.
void open_port_for_run(uint16_t base, const char* run_file);

// True, after a line on standard error, when path is a file the run must
// not create or truncate: one of the port backend's own files (writing it
// would destroy the emulated cartridge), or the DAT file VEKDAT names.
bool refuse_guarded_output(const char* path);

// For a command letter that writes its file: when that file is standard
// output itself (/dev/stdout, /proc/self/fd/1, or any path to the same
// file), porter's own messages go to standard error from here on, so that
// nothing but the data reaches that output. argv's file argument is then
// replaced by a name that still reaches the output. Called before the first
// message.
void keep_messages_off_output(int argc, char** argv, uint8_t letter);

// ---- Ending the run ----

// Reads VEKSTATUS: "result" makes the exit status follow what the command
// reported; unset or empty keeps the statuses as they always were; any
// other value is named on standard error and kept as unset.
void read_status_setting();

// A command routine has returned (result: its return value, 0 for success):
// the adapter is stopped and port access released, the file the command
// made or checked (dump, null for none; dump_size its size in bytes, -1
// when not known) goes to the DAT check, and the
// process ends. Status 0, or with VEKSTATUS=result 0, 3 after a failure
// line, 4 after a backup that ends uncertain.
[[noreturn]] void end_after_command(int8_t result, const char* dump, int64_t dump_size);

// The offline header check has run: accepted is whether the header passed,
// sum_result the global checksum routine's result (when it ran). The status
// is that result as a signed 8-bit value after an accepted header and 0
// otherwise; with VEKSTATUS=result 0 only for an accepted header whose
// global checksum is right, 3 otherwise.
[[noreturn]] void end_after_header_check(bool accepted, int8_t sum_result);

// No adapter answered: the reason a port could not be opened first, then
// "No VEK card present!!!", status 1.
[[noreturn]] void end_without_card();

// After the usage text: the adapter is stopped, status 2.
[[noreturn]] void end_after_usage();

// After --help or --version: status is the answer's own (0, or 1 when
// standard output could not take it, said already); 1 also when standard
// output was closed.
[[noreturn]] void end_after_answer(int status);

// Standard input, output and error each opened on the null device when the
// caller started porter with it closed, so that no file of the run can take
// its descriptor; the run ends at once when even that fails. A standard
// output found closed is reported at the end, as one that cannot be written.
void open_standard_descriptors();
