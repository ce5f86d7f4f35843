// Opens the emulated adapter in this process as the entry opens a port:
// VEKIO names the cartridge directory, VEKTRACE the trace file (none when
// trace_path is empty), then access is granted at the usual base 0x378 and
// the five port addresses are derived. The adapter is not started.
#pragma once
#include <cstdlib>
#include <string>

#include "front/run_policy.h"
#include "front/state.h"
#include "link/iowrap.h"

inline void open_emulated_port(const std::string& cart_dir, const std::string& trace_path)
{
    setenv("VEKIO", ("emu:" + cart_dir).c_str(), 1);
    if (trace_path.empty())
        unsetenv("VEKTRACE");
    else
        setenv("VEKTRACE", trace_path.c_str(), 1);
    open_port_for_run(DEFAULT_PORT, nullptr);
    port = DEFAULT_PORT;
    port_8 = port;
    port_9 = port + 1;
    port_a = port + 2;
    port_b = port + 3;
    port_c = port + 4;
}
