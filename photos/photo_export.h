// One run of porter-photos: reads the save, decides which files to write,
// checks that it may, and writes them.
#pragma once
#include <string>
#include <vector>

#include "photos/camera_save.h"
#include "photos/options.h"
#include "photos/photo_list.h"
#include "photos/picture.h"

namespace photos {

class PhotoExport {
public:
    explicit PhotoExport(const Options& options) : options_(options) {}

    // Reads the save and plans every file; makes DIR when it is missing.
    // Returns "" or the line that says why nothing will be written; lines
    // the user should see anyway (a damaged list under --force, copies that
    // differ) are added to warnings.
    std::string prepare(std::vector<std::string>& warnings);

    // Writes the planned files in camera order, with progress, and only when
    // all are complete gives them their names; returns "" or the line that
    // says what failed. A failed write leaves no new file, and removes the
    // folders prepare made.
    std::string write();

    // The closing line: how many photos were written and where.
    std::string summary() const;

private:
    struct Planned {
        std::string path;
        Picture picture;  // at scale 1
    };

    void plan(const CameraSave& save, const PhotoList& list);
    std::string check_targets() const;
    std::string make_folder();
    std::string write_files();
    void remove_made_folders();

    Options options_;
    std::vector<Planned> files_;
    std::vector<std::string> made_folders_;  // by this run, the outermost first
    int photo_count_ = 0;
    int free_count_ = 0;
    bool sheet_ = false;
};

}  // namespace photos
