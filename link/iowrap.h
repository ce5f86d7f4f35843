// Port-access layer: the only place the program touches I/O ports. The
// backend is chosen by VEKIO when access is granted (raw ports, Linux ppdev,
// or the emulated adapter); nothing above this knows which one runs.
#pragma once
#include <cstdint>

// Grants access to the ports base+1 .. base+4. On failure it holds one line
// naming the port or path, the reason and the remedy (port_failure); every
// later inportb then answers 0xFF, as an empty port does.
void set_perm(uint16_t base);
void unset_perm(uint16_t base);

// The line held by the last set_perm that failed (without "porter: " and
// the newline); empty when access was granted.
const char* port_failure();

// One file the port backend itself holds, which the run must leave alone:
// name is what the backend calls it ("rom.bin"), path where it lies.
constexpr unsigned PORT_FILE_PATH_MAX = 4096;
// With prefix set, path is a folder and a name prefix, and every file of
// that folder whose name is one of the prefix's temporary names is meant
// (the files a backend writes before they take their names).
struct port_file {
    char name[32];
    char path[PORT_FILE_PATH_MAX];
    bool prefix;
};
// The files the backend chosen by the last set_perm holds, whether or not
// it could be opened (the emulated cartridge's folder: its cart.conf,
// rom.bin, ram.bin and the files the emulator writes); none for the
// hardware. Fills at most max entries of list and returns their number.
unsigned port_own_files(port_file* list, unsigned max);

// Appends one line per port access to the file at path from now on ("W +2
// 05", "R +4 ff"); a file that cannot be opened is named on standard error
// and no trace is written. Closed with the backend.
void trace_port_to(const char* path);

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
// the trace file is closed. The entry has it run at process exit; tests
// call it directly.
void iowrap_shutdown();
