// The progress line on a terminal while files are written (progress.h).
#include "photos/progress.h"

#include <unistd.h>

#include <cstdio>

namespace photos {

Progress::Progress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { finish(); }

void Progress::step(const std::string& name)
{
    done_++;
    if (!shown_)
        return;
    // \r and the erase-line sequence keep it to one line that is redrawn.
    std::fprintf(stderr, "\r\033[K%d/%d %s", done_, total_, name.c_str());
    std::fflush(stderr);
    on_line_ = true;
}

void Progress::finish()
{
    if (!on_line_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    on_line_ = false;
}

}  // namespace photos
