// Holds back and then lets through the signals that end a run while its
// files are written (held_signals.h).
#include "photos/held_signals.h"

namespace photos {

HeldSignals::HeldSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    held_ = sigprocmask(SIG_BLOCK, &ending, &before_) == 0;
}

HeldSignals::~HeldSignals()
{
    if (held_)
        sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace photos
