// Holds back the signals that end a run from the terminal or a service
// manager (SIGINT, SIGTERM, SIGHUP) while the files of a run are being
// written, so that Ctrl-C never leaves a hidden temporary file or half the
// photos behind: a signal that comes meanwhile takes effect, with its usual
// action, once every file of the run is whole or removed.
#pragma once
#include <signal.h>

namespace photos {

class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();  // gives the signals back; one that came is delivered now
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
    bool held_ = false;
};

}  // namespace photos
