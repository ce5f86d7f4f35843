// Port-access layer: the only place the program touches I/O ports. The
// backend is chosen by VEKIO when access is granted (raw ports, Linux ppdev,
// or the emulated adapter); nothing above this knows which one runs.
#pragma once
#include <cstdint>

// Grants access to the ports base+1 .. base+4. On failure it holds one line
// naming the port or path, the reason and the remedy for report_port_failure;
// every later inportb then answers 0xFF, as an empty port does.
void set_perm(uint16_t base);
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

// Closes the backend: the emulator writes its cartridge files and report,
// the trace file is closed. Runs at process exit; tests call it directly.
void iowrap_shutdown();
