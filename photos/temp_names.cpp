// Makes the hidden temporary file names of porter-photos and clears those
// a killed run left behind (temp_names.h).
#include "photos/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace photos {

namespace {

constexpr const char* TEMP_PREFIX = ".porter-photos-";
constexpr size_t TEMP_RANDOM = 6;  // the XXXXXX mkstemp fills in

bool is_random_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Removes the regular files of the temporary pattern in the open folder.
void remove_stale(int folder_fd)
{
    // closedir closes the descriptor it was given, so a duplicate is listed. The lock survives
    // because fd_ still refers to the same open folder.
    int list_fd = dup(folder_fd);
    if (list_fd < 0)
        return;
    DIR* dir = fdopendir(list_fd);
    if (!dir) {
        close(list_fd);
        return;
    }
    // Names are collected first, so the folder does not change while it is being listed.
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        struct stat st;
        if (is_temp_name(name) && fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale)
        unlinkat(folder_fd, name.c_str(), 0);
}

}  // namespace

mode_t new_file_mode()
{
    // umask can be read only by setting it, so the old value is put back at once. With 022 the
    // result is 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string temp_pattern(const std::string& folder) { return folder + "/" + TEMP_PREFIX + "XXXXXX"; }

bool is_temp_name(const std::string& name)
{
    size_t prefix = std::strlen(TEMP_PREFIX);
    if (name.size() != prefix + TEMP_RANDOM || name.compare(0, prefix, TEMP_PREFIX) != 0)
        return false;
    for (size_t k = prefix; k < name.size(); k++)
        if (!is_random_letter(name[k]))
            return false;
    return true;
}

FolderLock::FolderLock(const std::string& folder)
{
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
        remove_stale(fd_);
    // Held shared from here on, so that a run starting meanwhile leaves this
    // run's temporary files alone.
    flock(fd_, LOCK_SH);
}

// The source gets -1 so that its destructor does not close the descriptor, which would drop the
// lock.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        close(fd_);
}

}  // namespace photos
