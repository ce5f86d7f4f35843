// One edit run of porter-photos: reads and checks the save, reads the
// pictures, makes the edit in memory and checks it, then writes the result
// through a temporary file that is checked again before it takes its name.
#pragma once
#include <string>
#include <vector>

#include "photos/options.h"
#include "photos/save_edit.h"
#include "photos/save_file.h"

namespace photos {

class SaveEditRun {
public:
    explicit SaveEditRun(const Options& options) : options_(options) {}
    ~SaveEditRun();
    SaveEditRun(const SaveEditRun&) = delete;
    SaveEditRun& operator=(const SaveEditRun&) = delete;

    // Everything but the writing; returns "" or the line that says why
    // nothing will be written. Lines the user should see anyway go to warnings.
    std::string prepare(std::vector<std::string>& warnings);
    // Writes the edited save; "" or the line that says what failed (then
    // nothing was written).
    std::string write();
    // The closing line: what was changed, and where it went.
    std::string summary() const;

private:
    std::string lock_save_in_place();
    std::string choose_target();

    Options options_;
    std::vector<uint8_t> before_;
    std::vector<uint8_t> after_;
    EditPlan plan_;
    SaveTarget target_;
    int save_lock_ = -1;  // the save, locked for an --in-place edit until the run ends
};

}  // namespace photos
