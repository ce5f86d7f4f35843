// Port-access layer: the only place the program touches I/O ports. The
// backend is chosen by VEKIO when access is granted (raw ports, Linux ppdev,
// or the emulated adapter); nothing above this knows which one runs.
#pragma once
#include <cstdint>

// Grants access to the ports base+1 .. base+4. On failure it holds one line
// naming the port or path, the reason and the remedy for report_port_failure;
// every later inportb then answers 0xFF, as an empty port does.
void set_perm(uint16_t base);

// The file the command line names (null: none), given before set_perm: a
// VEKTRACE file that is that file, or one of the emulated cartridge's own,
// is refused with one line and no trace is written.
void set_run_file(const char* path);
void unset_perm(uint16_t base);

// Prints the line held by the last set_perm that failed on standard error,
// once; nothing when access was granted.
void report_port_failure();

// True, after a line on standard error, when a file the program would
// create or truncate at path is one the port backend itself holds (the
// emulated cartridge's files): writing it would destroy the cartridge.
bool port_refuses_output(const char* path);

void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);

// Runs of n accesses to one port back to back: the same accesses as n calls
// of outportb or inportb, one trace line each. Through ppdev a run of EPP
// cycles moves in one transfer of the driver. A stop signal is acted on
// before a run of writes or after it, never between its bytes.
void outportb_run(uint16_t port, const uint8_t* src, uint32_t n);
void inportb_run(uint16_t port, uint8_t* dest, uint32_t n);
// Reads the port against expected and returns how many bytes matched
// before the first that differed (n when all did); the program's reads end
// with that byte. Through ppdev the rest of the run still travels in the
// same transfer (reads that change nothing on a cartridge in read mode) and
// the trace shows those reads as well; elsewhere nothing after the first
// difference is read.
uint32_t inportb_compare_run(uint16_t port, const uint8_t* expected, uint32_t n);

// Closes the backend: the emulator writes its cartridge files and report,
// the trace file is closed. Runs at process exit; tests call it directly.
void iowrap_shutdown();
