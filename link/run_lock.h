// One run at a time on a port or an emulated cartridge: an advisory lock
// taken before the first access and held until the process ends.
#pragma once

// Takes an exclusive lock on the open file fd without waiting. When another
// process holds it, or no lock can be taken at all, hands the backend's
// failure line (naming `what`, the holder's process id where the system
// shows it, and the remedy) to backend_failure and returns false.
bool lock_for_run(int fd, const char* what);

// The lock of the raw I/O ports at base: a file named by the base in the
// system's lock directory, held for the whole run once the ports are
// granted. False (its line held as above) when another run holds it or no
// lock file can be opened.
bool lock_raw_ports(unsigned base);
// Gives the raw ports' lock back early, when the grant was refused and the
// run will not touch the ports at all.
void unlock_raw_ports();
