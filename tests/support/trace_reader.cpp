#include "tests/support/trace_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

TraceReader::TraceReader(std::string fifo) : fifo_(std::move(fifo))
{
    if (mkfifo(fifo_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + fifo_);
}

void TraceReader::start(HoldPoint at, std::function<void()> action)
{
    at_ = std::move(at);
    action_ = std::move(action);
    thread_ = std::thread([this] { run(); });
}

void TraceReader::join()
{
    if (thread_.joinable())
        thread_.join();
}

void TraceReader::run()
{
    if (at_.mode.empty()) {
        action_();
        acted_ = true;
    }
    int fd = open(fifo_.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fcntl(fd, F_SETPIPE_SZ, 4096);  // the smallest pipe holds the writer back soonest
    // Plain reads, not a stdio stream: capturing standard output flushes
    // every open stream, and would wait for one locked in a blocking read.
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
                action_();
                acted_ = true;
            }
            lines_.push_back(line);
            line.clear();
        }
    }
    close(fd);
}

}  // namespace testsupport
