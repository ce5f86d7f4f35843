// A porter run in the background, held at a fixed point of its port traffic
// while the test acts: its trace is a FIFO read by a TraceReader.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tests/support/trace_reader.h"

namespace testsupport {

class HeldRun {
public:
    // Runs porter with args in dir (the working directory, also where the
    // FIFO is made) with env plus VEKTRACE; action gets the run's pid. A
    // HoldPoint without a mode acts once the run holds a file lock (its run
    // lock), before its trace is opened.
    HeldRun(const std::vector<std::string>& args, std::map<std::string, std::string> env,
            const std::string& dir, HoldPoint at, std::function<void(pid_t)> action);
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Reads the trace to its end and waits for the run.
    RunResult finish();
    bool acted() const { return reader_.acted(); }
    // Every trace line, valid after finish.
    const std::vector<std::string>& trace() const { return reader_.lines(); }

private:
    void wait_for_lock();

    TraceReader reader_;
    std::string out_, err_;
    pid_t pid_ = -1;
    bool finished_ = false;
};

}  // namespace testsupport
