// The port-access backends behind iowrap. Each open routine hands its own
// one-line failure (what, why, what to do) to backend_failure and returns
// false; the backend is then not used and iowrap answers every read with 0xFF.
#pragma once
#include <cstdint>

#include "link/iowrap.h"

// Value of a read that no port answered (no backend, a refused grant, a
// failed transfer): the data lines float high, as on an empty port.
constexpr uint8_t NO_ANSWER = 0xFF;

// Holds the failure line of a backend that could not be opened (printf
// format, without the newline) until the entry asks for it (port_failure): an
// offline command needs no port and shows none of it.
void backend_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Raw I/O ports (iowrap_raw.cpp): ports base+1 .. base+4.
// True when the raw ports at base may be used. A process that holds
// CAP_SYS_RAWIO without being root may use a parallel port only: a base
// /proc/ioports lists as parport, or 0x378, 0x278 or 0x3BC. Any other base
// is refused here (its line held for port_failure) before any port is asked
// for; root keeps every base.
bool raw_base_allowed(uint16_t base);

// A test seam for the raw backend: what it would otherwise ask the system.
enum raw_privilege : uint8_t {
    RAW_PRIVILEGE_ASKED,  // ask the system (the program always does)
    RAW_PRIVILEGE_ROOT,   // as if root
    RAW_PRIVILEGE_RAWIO,  // as if not root, with CAP_SYS_RAWIO
    RAW_PRIVILEGE_NONE,   // as if not root, without it
};
struct raw_test_seam {
    const char* ioports = nullptr;  // the kernel's port table; null: /proc/ioports
    raw_privilege privilege = RAW_PRIVILEGE_ASKED;
    // Nonzero: the grant is refused with this error, and never asked of the
    // system (so that a test touches no real port).
    int grant_errno = 0;
};
void set_raw_test_seam(const raw_test_seam& replacement);
bool raw_open(uint16_t base);
void raw_close(uint16_t base);
void raw_out(uint16_t port, uint8_t value);
uint8_t raw_in(uint16_t port);

// Linux ppdev in EPP mode (iowrap_ppdev.cpp). offset is port minus base. An
// access that fails has printed its one line and returns false; a read then
// gives 0xFF.
bool ppdev_open(const char* path);
void ppdev_close();
// What the first failed access of the run was ("/dev/parport0: an EPP data
// write failed (EPP time-out)"); empty when none failed.
const char* ppdev_fault();
bool ppdev_out(unsigned offset, uint8_t value);
bool ppdev_in(unsigned offset, uint8_t& value);
// The most bytes the driver moves in one read or write call: its buffer.
constexpr uint32_t PPDEV_RUN_MAX = 1024;
// True when a run of accesses at offset can travel as one transfer (the EPP
// address and data registers).
bool ppdev_takes_runs(unsigned offset);
// A run of n EPP cycles at offset in as few transfers as the driver allows.
// moved tells how many bytes went over the wire and were answered; on a
// failure (reported, false) the cycle after them is the one that failed.
bool ppdev_out_run(unsigned offset, const uint8_t* src, uint32_t n, uint32_t& moved);
bool ppdev_in_run(unsigned offset, uint8_t* dest, uint32_t n, uint32_t& moved);

// The emulated adapter with its cartridge directory (iowrap_emu.cpp).
bool emu_open(const char* dir, uint16_t base);
void emu_close();
void emu_out(uint16_t port, uint8_t value);
uint8_t emu_in(uint16_t port);
// The own files of the cartridge folder dir, whether or not it could be
// opened; at most max, their number returned.
unsigned emu_own_files(const char* dir, port_file* list, unsigned max);
// The emulated adapter's modelled time since the run began; false when no
// emulated cartridge is open.
bool emu_modelled_time(uint64_t& ns);
