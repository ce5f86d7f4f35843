#include "photos/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "photos/file_path.h"

namespace photos {

namespace {

// The permissions a newly created file gets here: 0666 less the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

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

std::string write_png(const std::string& path, const Picture& picture, const Palette& palette, bool overwrite)
{
    std::string folder = folder_of(path);
    std::string temp = folder + "/." + name_of(path) + ".XXXXXX";
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    int fd = mkstemp(temp_name.data());
    if (fd < 0)
        return "cannot write in " + folder + ": " + std::strerror(errno);
    temp = temp_name.data();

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
        if (failure.empty() && (std::fflush(f) != 0 || fsync(fileno(f)) != 0))
            failure = std::strerror(errno);
        // mkstemp makes the file private; give it what any new file gets.
        if (failure.empty() && fchmod(fileno(f), new_file_mode()) != 0)
            failure = std::strerror(errno);
        if (std::fclose(f) != 0 && failure.empty())
            failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        unlink(temp.c_str());
        return "cannot write " + path + ": " + failure;
    }

    if (overwrite) {
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            failure = std::strerror(errno);
            unlink(temp.c_str());
            return "cannot write " + path + ": " + failure;
        }
        return "";
    }
    // A hard link puts the file in place only where nothing is yet, so a file
    // that appeared since the caller looked is still never replaced.
    if (link(temp.c_str(), path.c_str()) == 0) {
        unlink(temp.c_str());
        return "";
    }
    int link_errno = errno;
    if (link_errno == EEXIST) {
        unlink(temp.c_str());
        return path + " exists already; --overwrite replaces it";
    }
    // Folders without hard links (FAT on a memory card): look, then rename.
    struct stat st;
    if (link_errno == EPERM || link_errno == EOPNOTSUPP || link_errno == ENOSYS) {
        if (lstat(path.c_str(), &st) == 0) {
            unlink(temp.c_str());
            return path + " exists already; --overwrite replaces it";
        }
        if (std::rename(temp.c_str(), path.c_str()) == 0)
            return "";
        link_errno = errno;
    }
    unlink(temp.c_str());
    return "cannot write " + path + ": " + std::strerror(link_errno);
}

}  // namespace photos
