// Progress on standard error while files are written, shown only when
// standard error is a terminal, so that logs and pipes get the last line alone.
#pragma once
#include <string>

namespace photos {

class Progress {
public:
    explicit Progress(int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows that file `name`, the next of the total, is being written.
    void step(const std::string& name);
    // Clears the progress line; the destructor does it too.
    void finish();

private:
    int total_;
    int done_ = 0;
    bool shown_;
    bool on_line_ = false;
};

}  // namespace photos
