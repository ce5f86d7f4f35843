#include "tests/support/held_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

HeldRun::HeldRun(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                 const std::string& dir, HoldPoint at, std::function<void(pid_t)> action)
    : fifo_(dir + "/trace.fifo"), out_(dir + "/held.out"), err_(dir + "/held.err"), at_(std::move(at)),
      action_(std::move(action))
{
    if (mkfifo(fifo_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + fifo_);
    env["VEKTRACE"] = fifo_;
    std::vector<std::string> argv{porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = start(argv, env, dir, out_, err_);
    reader_ = std::thread([this] { read_trace(); });
}

HeldRun::~HeldRun()
{
    if (!finished_)
        finish();
}

// Waits until the system's lock table shows a lock held by the run.
void HeldRun::wait_for_lock()
{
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

void HeldRun::read_trace()
{
    if (at_.mode.empty()) {
        wait_for_lock();
        action_(pid_);
        acted_ = true;
    }
    int fd = open(fifo_.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fcntl(fd, F_SETPIPE_SZ, 4096);  // the smallest pipe holds the run back soonest
    char chunk[512];
    std::string line;
    bool mode_selected = false;
    int seen = 0;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        for (ssize_t n = 0; n < got; ++n) {
            if (chunk[n] != '\n') {
                line += chunk[n];
                continue;
            }
            if (line.compare(0, 5, "W +3 ") == 0)
                mode_selected = line == "W +3 02";
            else if (mode_selected && line == "W +4 " + at_.mode && ++seen == at_.nth && !acted_) {
                action_(pid_);
                acted_ = true;
            }
            lines_.push_back(line);
            line.clear();
        }
    }
    close(fd);
}

RunResult HeldRun::finish()
{
    finished_ = true;
    reader_.join();
    RunResult r = testsupport::finish(pid_, out_, err_);
    unlink(fifo_.c_str());
    return r;
}

}  // namespace testsupport
