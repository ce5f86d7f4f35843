/*
 * Starts porter with its trace going into a FIFO and has a reader thread run the test's action at
 * the chosen point. The FIFO is made first, then the process is started, then the thread, so that
 * pid_ is set before the action can use it. finish drains the trace before it waits for the
 * process, which could otherwise block on a full pipe.
 */
#include "tests/support/held_run.h"

#include <unistd.h>

#include <fstream>

namespace testsupport {

HeldRun::HeldRun(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                 const std::string& dir, HoldPoint at, std::function<void(pid_t)> action)
    : reader_(dir + "/trace.fifo"), out_(dir + "/held.out"), err_(dir + "/held.err")
{
    env["VEKTRACE"] = reader_.fifo();
    std::vector<std::string> argv{porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = start(argv, env, dir, out_, err_);
    // Taken now because at is moved from in the next statement.
    const bool before_trace = at.mode.empty();
    reader_.start(std::move(at), [this, before_trace, action = std::move(action)] {
        if (before_trace)
            wait_for_lock();
        action(pid_);
    });
}

HeldRun::~HeldRun()
{
    if (!finished_)
        finish();
}

// Waits until the system's lock table shows a lock held by the run.
void HeldRun::wait_for_lock()
{
    // The spaces keep pid 12 from matching 123; "->" marks a lock still being waited for.
    const std::string pid = " " + std::to_string(pid_) + " ";
    for (;;) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("FLOCK") != std::string::npos && line.find("->") == std::string::npos &&
                line.find(pid) != std::string::npos)
                return;
        usleep(1000);
    }
}

RunResult HeldRun::finish()
{
    finished_ = true;
    reader_.join();
    RunResult r = testsupport::finish(pid_, out_, err_);
    unlink(reader_.fifo().c_str());
    return r;
}

}  // namespace testsupport
