// The DAT check after a command: with VEKDAT naming a DAT, porter-dat is
// started on the command's file once the adapter is stopped and the file is
// written, and prints the file's sums and the DAT's verdict.
#pragma once
#include <cstdint>

// Does nothing when VEKDAT is unset or empty, or when dump_path names no
// regular file that can be read (the command has reported that itself).
// Otherwise releases the port for good (so that porter-dat holds no
// port rights and the run's files are complete), runs porter-dat on it, passing size (the size the command left
// the file with; -1 when not known), and waits for it, for at most a
// minute and never past a stop signal. When porter-dat cannot be started,
// fails or is stopped, one line on standard error says so; the command's
// files and result stay as they are in every case.
//
// ask_listed: porter-dat is asked to tell whether the DAT lists the file;
// the answer is returned then: DAT_LISTED, DAT_NOT_LISTED, or DAT_NO_VERDICT
// when there was no verdict (no DAT named, the file or the DAT unusable,
// porter-dat missing or failed). Without it DAT_NO_VERDICT is returned.
constexpr int DAT_LISTED = 0;
constexpr int DAT_NOT_LISTED = 1;
constexpr int DAT_NO_VERDICT = 2;
int run_dat_check(const char* dump_path, int64_t size, bool ask_listed);
