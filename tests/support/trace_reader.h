// A trace FIFO read line by line on a thread of its own, which runs an action
// once at a fixed point of the port traffic. While the action runs nothing is
// read, so the writer cannot get further ahead than the pipe and its trace
// buffer hold (about a thousand accesses) until the action is done.
#pragma once
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Where to act. With a mode: at the nth write of that value (two hex digits)
// to the adapter's mode register. Without: before the trace is opened at
// all; the writer then waits in the opening of its trace.
struct HoldPoint {
    std::string mode;
    int nth = 1;
};

class TraceReader {
public:
    // Makes the FIFO at fifo (throws when it cannot).
    explicit TraceReader(std::string fifo);
    ~TraceReader() { join(); }
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    // Starts reading; action runs once, on the reading thread, at `at`.
    void start(HoldPoint at, std::function<void()> action);
    // Waits until the writer has closed the trace and all of it is read.
    void join();

    const std::string& fifo() const { return fifo_; }
    bool acted() const { return acted_; }
    // Every trace line, valid after join.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void run();

    std::string fifo_;
    HoldPoint at_;
    std::function<void()> action_;
    std::thread thread_;
    std::vector<std::string> lines_;
    bool acted_ = false;
};

}  // namespace testsupport
