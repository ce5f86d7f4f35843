// A porter run in the background, held at a fixed point of its port traffic
// while the test acts: its trace is a FIFO read here line by line, so the
// run cannot get further ahead than the pipe and its trace buffer hold
// (about a thousand accesses) until the action is done.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"

namespace testsupport {

// Where to act. With a mode: at the nth write of that value (two hex digits)
// to the adapter's mode register. Without: before the trace is opened at
// all, once the run holds a file lock (its run lock); the run then waits in
// the opening of its trace.
struct HoldPoint {
    std::string mode;
    int nth = 1;
};

class HeldRun {
public:
    // Runs porter with args in dir (the working directory, also where the
    // FIFO is made) with env plus VEKTRACE; action gets the run's pid.
    HeldRun(const std::vector<std::string>& args, std::map<std::string, std::string> env,
            const std::string& dir, HoldPoint at, std::function<void(pid_t)> action);
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Reads the trace to its end and waits for the run.
    RunResult finish();
    bool acted() const { return acted_; }
    // Every trace line, valid after finish.
    const std::vector<std::string>& trace() const { return lines_; }

private:
    void read_trace();
    void wait_for_lock();

    std::string fifo_, out_, err_;
    HoldPoint at_;
    std::function<void(pid_t)> action_;
    pid_t pid_ = -1;
    std::thread reader_;
    std::vector<std::string> lines_;
    bool acted_ = false;
    bool finished_ = false;
};

}  // namespace testsupport
