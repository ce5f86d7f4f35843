// Writes an edited save through a temporary file that is read back and
// checked before it takes the save's name.
#include "photos/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/failure.h"
#include "fileio/write_all.h"

namespace photos {

namespace {

// The file as it is on the disk now, opened anew.
std::string read_back(const char* path, std::vector<uint8_t>& bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any byte has arrived; that is no failure, so the
        // same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept before close, which may set errno itself and so hide why the read failed.
            int read_errno = errno;
            close(fd);
            return std::strerror(read_errno);
        }
        if (n == 0)
            break;
        // A read may give fewer bytes than the chunk holds, so only the n that arrived are
        // appended.
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return "";
}

}  // namespace

// The text ends without a full stop because write_save appends "; nothing was written" to it.
std::string cannot_replace(const std::string& path, int code)
{
    switch (code) {
    case EEXIST:
    case FILE_APPEARED:
        return path + " exists already; --overwrite replaces it";
    case FILE_READ_ONLY:
        return "cannot write " + path +
               ": it is read-only, and porter-photos does not replace a read-only file (make it writable "
               "or name another file)";
    case FILE_CHANGED:
        return "cannot write " + path + ": another program changed it while it was being edited; run the edit again";
    default:
        return "cannot write " + path + ": " + file_failure_text(code);
    }
}

std::string write_save(const SaveTarget& target, const std::vector<uint8_t>& bytes,
                       const std::function<std::string(const std::vector<uint8_t>&)>& check)
{
    file_replacement r;
    // Without check_unchanged a null pointer is passed, so read_as has no effect even if it was
    // filled in.
    int code = begin_replacing_file(&r, target.path.c_str(), TEMP_PREFIX,
                                    target.replace ? REPLACE_EXISTING : REPLACE_ONLY_NEW,
                                    target.check_unchanged ? &target.read_as : nullptr);
    if (code != 0)
        return cannot_replace(target.path, code) + "; nothing was written";
    code = write_all(r.fd, bytes.data(), bytes.size());
    if (code != 0) {
        // From a successful begin onwards, each way out goes through abandon or finish; a plain
        // return here would leave the temporary file in the folder.
        abandon_replacing_file(&r);
        return "cannot write " + target.path + ": " + file_failure_text(code) + "; nothing was written";
    }

    std::vector<uint8_t> written;
    // read_back appends to the vector it is given, so written has to start empty for the
    // comparison to hold.
    std::string failure = read_back(r.temp, written);
    if (failure.empty() && written != bytes)
        failure = "the file read back differs from what was written";
    // The caller's check runs only on bytes already known to equal those passed in, so what it
    // reports concerns the edited save's content and not a bad write.
    if (failure.empty())
        failure = check(written);
    if (!failure.empty()) {
        abandon_replacing_file(&r);
        return "cannot write " + target.path + ": the check after writing failed (" + failure +
               "); nothing was written";
    }

    code = finish_replacing_file(&r);
    if (code != 0)
        return cannot_replace(target.path, code) + "; nothing was written";
    return "";
}

}  // namespace photos
