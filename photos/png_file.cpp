// Writes a picture as a PNG file through a hidden temporary file that is
// renamed into place only when whole (png_file.h).
#include "photos/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "photos/file_path.h"
#include "photos/temp_names.h"

namespace photos {

namespace {

// Encodes the picture into an open stream; "" or libpng's reason.
std::string encode(FILE* f, const Picture& picture, const Palette& palette)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    int ok;
    if (palette.greyscale()) {
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> grey(picture.shades().size());
        for (size_t k = 0; k < grey.size(); k++)
            grey[k] = palette.colour(picture.shades()[k]).r;
        ok = png_image_write_to_stdio(&image, f, 0, grey.data(), 0, nullptr);
    } else {
        // Each pixel is its shade's index into a four-entry palette.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 4;
        uint8_t colours[4 * 3];
        for (uint8_t shade = 0; shade < 4; shade++) {
            Rgb c = palette.colour(shade);
            colours[3 * shade] = c.r;
            colours[3 * shade + 1] = c.g;
            colours[3 * shade + 2] = c.b;
        }
        ok = png_image_write_to_stdio(&image, f, 0, picture.shades().data(), 0, colours);
    }
    std::string reason = ok ? "" : image.message;
    png_image_free(&image);
    return reason;
}

}  // namespace

PendingPng::PendingPng(std::string path) : path_(std::move(path)) {}

PendingPng::PendingPng(PendingPng&& other) noexcept : path_(std::move(other.path_)), temp_(std::move(other.temp_))
{
    other.temp_.clear();
}

PendingPng::~PendingPng() { discard(); }

void PendingPng::discard()
{
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
}

std::string PendingPng::write(const Picture& picture, const Palette& palette)
{
    // A short name of its own: a target name of 255 bytes still fits.
    std::string pattern = temp_pattern(folder_of(path_));
    std::vector<char> temp_name(pattern.begin(), pattern.end());
    temp_name.push_back('\0');
    int fd = mkstemp(temp_name.data());
    if (fd < 0)
        return "cannot write " + path_ + ": " + std::strerror(errno);
    temp_ = temp_name.data();

    std::string failure;
    errno = 0;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        failure = std::strerror(errno);
        close(fd);
    } else {
        failure = encode(f, picture, palette);
        // libpng says only "Write Error"; the stream knows why.
        if (!failure.empty() && std::ferror(f) && errno != 0)
            failure = std::strerror(errno);
        // On the disk before its name is: a crash never leaves an empty file.
        if (failure.empty() && (std::fflush(f) != 0 || fsync(fileno(f)) != 0))
            failure = std::strerror(errno);
        // mkstemp makes the file private; give it what any new file gets.
        if (failure.empty() && fchmod(fileno(f), new_file_mode()) != 0)
            failure = std::strerror(errno);
        if (std::fclose(f) != 0 && failure.empty())
            failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        discard();
        return "cannot write " + path_ + ": " + failure;
    }
    return "";
}

std::string PendingPng::place(bool overwrite)
{
    if (temp_.empty())
        return "cannot write " + path_ + ": nothing was written";
    if (overwrite) {
        if (std::rename(temp_.c_str(), path_.c_str()) != 0)
            return "cannot write " + path_ + ": " + std::strerror(errno);
        temp_.clear();
        return "";
    }
    // A hard link puts the file in place only where nothing is yet, so a file
    // that appeared since the caller looked is still never replaced.
    if (link(temp_.c_str(), path_.c_str()) == 0) {
        discard();
        return "";
    }
    int link_errno = errno;
    if (link_errno == EEXIST)
        return path_ + " exists already; --overwrite replaces it";
    // Folders without hard links (FAT on a memory card): look, then rename.
    if (link_errno == EPERM || link_errno == EOPNOTSUPP || link_errno == ENOSYS) {
        struct stat st;
        if (lstat(path_.c_str(), &st) == 0)
            return path_ + " exists already; --overwrite replaces it";
        if (std::rename(temp_.c_str(), path_.c_str()) == 0) {
            temp_.clear();
            return "";
        }
        link_errno = errno;
    }
    return "cannot write " + path_ + ": " + std::strerror(link_errno);
}

}  // namespace photos
