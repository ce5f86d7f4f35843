// Standard output's last word, for every program of the project: the
// answer to --help and --version, and the check that standard output took
// all that was printed (a full disk or a closed pipe is a failure the user
// is told about, not a silent success).
#pragma once

// The status of a run whose standard output could not take its answer.
constexpr int STDOUT_FAILED = 1;

// Flushes standard output. Returns 0 when everything printed reached it;
// otherwise prints "PROGRAM: cannot write to standard output: REASON" on
// standard error (followed by "; NOTE" when note is not null) and returns
// STDOUT_FAILED.
int finish_stdout(const char* program, const char* note);

// Prints text on standard output as the answer to --help; returns the
// status as finish_stdout does.
int answer_help(const char* program, const char* text);

// Prints "PROGRAM VERSION" on standard output as the answer to --version,
// with the version of the build; returns the status as finish_stdout does.
int answer_version(const char* program);
