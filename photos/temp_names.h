// The hidden temporary files porter-photos writes before it gives a file its
// name, and the clearing of those a killed run left behind.
//
// Every temporary file is named .porter-photos-XXXXXX (six random letters) in
// the folder of the file it becomes: short, so that a target name of up to 255
// bytes still works, and of one pattern, so that the tool's own leftovers are
// told from every other file. A run holds a shared lock on each folder it
// writes into while its temporary files are there; a run that can take the
// folder's lock alone knows that no other run is writing there, and removes
// the leftovers of the pattern it finds.
#pragma once
#include <sys/types.h>

#include <string>

namespace photos {

// The mkstemp pattern of a temporary file in folder.
std::string temp_pattern(const std::string& folder);

// The permissions a newly created file gets here: 0666 less the umask. A
// temporary file is private until it is given them.
mode_t new_file_mode();

// True for a name the tool gives its temporary files.
bool is_temp_name(const std::string& name);

// The lock of one folder for the life of the object; taking it removes the
// stale temporary files of earlier runs when no other run holds the folder.
// A folder that cannot be opened or locked is written all the same, without
// the clearing.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;

private:
    int fd_ = -1;
};

}  // namespace photos
