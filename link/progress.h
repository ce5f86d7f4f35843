// Progress of a long command (a backup, a verify, a write, an erase, a save
// or restore of the RAM), on standard error only; standard output and its
// marks stay exactly as they are.
//
// When standard error is a terminal, a live line on its bottom row says
// which bank is being worked on, how far the phase is, its rate and the time
// left. The rows above scroll as usual, so standard output's marks and lines
// never meet it on a terminal both share. It is redrawn at most four times a
// second of the port clock (link/port_clock.h: the modelled time on the
// emulator) and cleared when the command ends. In a pipe or a file nothing is
// drawn.
//
// At the end of a command that did its work, one summary line on standard
// error: what was done, how many bytes, how long it took and the rate
// ("porter: 2 MB written and verified in 44.3 s (46 KB/s)"); on the emulator
// the line says that the time is the modelled adapter time.
#pragma once
#include <cstdint>

// A command begins: its clock starts. A command still in progress (one that
// ended in a failure) is ended first, without a summary.
void progress_start();

// A phase of the command: doing names it ("writing", "verifying"), units is
// how many banks it moves, unit_bytes the bytes of one bank. The live line
// is drawn at once.
void progress_phase(const char* doing, uint32_t units, uint32_t unit_bytes);

// units_done banks of the phase are done; the live line is redrawn when its
// last drawing is a quarter of a second old or more.
void progress_step(uint32_t units_done);

// The command did its work: the live line is cleared and the summary line
// printed, with bytes and what was done to them ("written and verified").
void progress_summary(const char* done, uint64_t bytes);

// The command ended without its work done: the live line is cleared,
// nothing else is printed.
void progress_end();
