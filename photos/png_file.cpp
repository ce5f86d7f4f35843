// Writes a picture as a PNG file through a hidden temporary file that is
// renamed into place only when whole (png_file.h).
#include "photos/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "photos/save_file.h"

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

PendingPng::PendingPng(std::string path, bool overwrite) : path_(std::move(path)), overwrite_(overwrite)
{
    replacement_.fd = -1;
    replacement_.folder_fd = -1;
}

PendingPng::PendingPng(PendingPng&& other) noexcept
    : path_(std::move(other.path_)), overwrite_(other.overwrite_), replacement_(other.replacement_)
{
    other.replacement_.temp[0] = '\0';
    other.replacement_.fd = -1;
    other.replacement_.folder_fd = -1;
}

PendingPng::~PendingPng() { abandon_replacing_file(&replacement_); }

std::string PendingPng::write(const Picture& picture, const Palette& palette)
{
    int code = begin_replacing_file(&replacement_, path_.c_str(), TEMP_PREFIX,
                                    overwrite_ ? REPLACE_EXISTING : REPLACE_ONLY_NEW, nullptr);
    if (code != 0)
        return cannot_replace(path_, code);

    // libpng writes through a stream on a copy of the descriptor; the
    // replacement flushes and closes its own.
    std::string failure;
    errno = 0;
    int stream_fd = dup(replacement_.fd);
    FILE* f = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
    if (!f) {
        failure = std::strerror(errno);
        if (stream_fd >= 0)
            close(stream_fd);
    } else {
        failure = encode(f, picture, palette);
        // libpng says only "Write Error"; the stream knows why.
        if (!failure.empty() && std::ferror(f) && errno != 0)
            failure = std::strerror(errno);
        if (failure.empty() && std::fflush(f) != 0)
            failure = std::strerror(errno);
        if (std::fclose(f) != 0 && failure.empty())
            failure = std::strerror(errno);
        // On the disk before any file of the run takes its name: a full disk
        // shows here, while nothing is placed yet.
        if (failure.empty() && fsync(replacement_.fd) != 0)
            failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        abandon_replacing_file(&replacement_);
        return "cannot write " + path_ + ": " + failure;
    }
    return "";
}

std::string PendingPng::place()
{
    if (!replacement_.temp[0])
        return "cannot write " + path_ + ": nothing was written";
    int code = finish_replacing_file(&replacement_);
    return code == 0 ? "" : cannot_replace(path_, code);
}

}  // namespace photos
