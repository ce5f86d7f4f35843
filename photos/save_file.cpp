// Writes an edited save through a temporary file that is read back and
// checked before it is renamed into place (save_file.h).
#include "photos/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "photos/file_path.h"
#include "photos/temp_names.h"

namespace photos {

namespace {

std::string write_all(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? std::strerror(errno) : "nothing could be written";
        done += static_cast<size_t>(n);
    }
    return "";
}

// The file as it is on the disk now, opened anew.
std::string read_back(const std::string& path, std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int read_errno = errno;
            close(fd);
            return std::strerror(read_errno);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return "";
}

// Gives the temporary file the target's name; "" or the reason.
std::string place(const std::string& temp, const SaveTarget& target)
{
    if (target.replace)
        return std::rename(temp.c_str(), target.path.c_str()) == 0 ? "" : std::strerror(errno);
    // A hard link never replaces a file that appeared since the run looked.
    if (link(temp.c_str(), target.path.c_str()) == 0) {
        unlink(temp.c_str());
        return "";
    }
    if (errno == EEXIST)
        return "it exists already (--overwrite replaces it)";
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return std::strerror(errno);
    // Folders without hard links: look, then rename.
    struct stat st;
    if (lstat(target.path.c_str(), &st) == 0)
        return "it exists already (--overwrite replaces it)";
    return std::rename(temp.c_str(), target.path.c_str()) == 0 ? "" : std::strerror(errno);
}

}  // namespace

std::string write_save(const SaveTarget& target, const std::vector<uint8_t>& bytes,
                       const std::function<std::string(const std::vector<uint8_t>&)>& check)
{
    std::string folder = folder_of(target.path);
    FolderLock lock(folder);
    std::string pattern = temp_pattern(folder);
    std::vector<char> temp_name(pattern.begin(), pattern.end());
    temp_name.push_back('\0');
    int fd = mkstemp(temp_name.data());
    if (fd < 0)
        return "cannot write " + target.path + ": " + std::strerror(errno);
    std::string temp = temp_name.data();

    std::string failure = write_all(fd, bytes);
    // On the disk before it has its name: a crash never leaves a short save.
    if (failure.empty() && fsync(fd) != 0)
        failure = std::strerror(errno);
    if (failure.empty() && fchmod(fd, target.mode) != 0)
        failure = std::strerror(errno);
    if (close(fd) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (!failure.empty()) {
        unlink(temp.c_str());
        return "cannot write " + target.path + ": " + failure + "; nothing was written";
    }

    std::vector<uint8_t> written;
    failure = read_back(temp, written);
    if (failure.empty() && written != bytes)
        failure = "the file read back differs from what was written";
    if (failure.empty())
        failure = check(written);
    if (!failure.empty()) {
        unlink(temp.c_str());
        return "cannot write " + target.path + ": the check after writing failed (" + failure +
               "); nothing was written";
    }

    failure = place(temp, target);
    if (!failure.empty()) {
        unlink(temp.c_str());
        return "cannot write " + target.path + ": " + failure + "; nothing was written";
    }
    // The new name on the disk too.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

}  // namespace photos
