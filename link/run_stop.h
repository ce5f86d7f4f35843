// The stop flag of the port layer. The entry's signal handler raises it;
// the port layer looks at it between two accesses, never inside one, and
// hands the run back to the entry there, in normal context. How a run then
// ends (its line, its status) is the entry's decision: the port layer never
// ends the process itself.
#pragma once
#include <signal.h>

// The signal that asks the run to stop; 0 for none.
extern volatile sig_atomic_t port_stop_signal;
// True while the entry ends the run: accesses then neither look at the flag
// nor end the run after a failure.
extern bool port_run_ending;

// True once a stop signal arrived and the run is not yet being ended.
inline bool stop_pending() { return port_stop_signal != 0 && !port_run_ending; }
// True while a run is being ended.
inline bool run_stopping() { return port_run_ending; }

// Defined by the entry. Called by the port layer between two accesses once
// the flag is up; never returns.
[[noreturn]] void end_run_on_stop_signal();
// Defined by the entry. Called by the port layer after an access that
// failed: fault says what failed and why ("/dev/parport0: an EPP data write
// failed (EPP time-out)"), empty when the backend said nothing; never
// returns.
[[noreturn]] void end_run_on_port_failure(const char* fault);
