// Reads a PNG file through libpng into a grey picture (png_reader.h).
#include "photos/png_reader.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace photos {

namespace {

// Loads the whole file into memory, has libpng decode it to grey and alpha bytes, and blends those
// over white into the caller's picture. The byte limit is applied while reading, and the pixel
// limit as soon as the header is known, before the decoding buffer is allocated. The caller's
// picture is touched only after the last step that can return a failure line, so a refused file
// leaves it as it was.
constexpr size_t SIGNATURE_SIZE = 8;  // a PNG file begins with these 8 bytes

// The whole file; a pipe or a process substitution works as well as a file.
std::string read_whole(const std::string& path, std::vector<unsigned char>& data)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return path + ": " + std::strerror(errno);
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
        // Tested after each chunk, so an endless pipe is stopped at most one chunk past the limit.
        if (data.size() > MAX_PICTURE_BYTES) {
            std::fclose(f);
            return path + ": more than " + std::to_string(MAX_PICTURE_BYTES) + " bytes, more than a picture may have";
        }
    }
    bool failed = std::ferror(f) != 0;
    // fclose may change errno, so the value left by the read is kept first.
    int read_errno = errno;
    std::fclose(f);
    if (failed)
        return path + ": " + std::strerror(read_errno);
    return "";
}

}  // namespace

std::string read_picture(const std::string& path, GreyImage& image)
{
    std::vector<unsigned char> data;
    std::string failure = read_whole(path, data);
    if (!failure.empty())
        return failure;
    if (data.size() < SIGNATURE_SIZE || png_sig_cmp(data.data(), 0, SIGNATURE_SIZE) != 0)
        return path + ": not a PNG picture";

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
        return path + ": a damaged PNG picture (" + png.message + ")";
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass the limit.
    long long pixels = static_cast<long long>(png.width) * static_cast<long long>(png.height);
    if (pixels > MAX_PICTURE_PIXELS) {
        png_image_free(&png);
        return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
               " pixels, more than the " + std::to_string(MAX_PICTURE_PIXELS) + " a picture may have";
    }
    // Grey and alpha, 8 bits each: libpng turns colour into luminance.
    png.format = PNG_FORMAT_GA;
    // The size depends on png.format, which must be set before this; at two bytes a pixel, a 3 x 2
    // picture takes 12.
    std::vector<unsigned char> ga(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, ga.data(), 0, nullptr)) {
        std::string reason = png.message;
        png_image_free(&png);
        return path + ": a damaged PNG picture (" + reason + ")";
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.light.resize(static_cast<size_t>(pixels));
    for (size_t k = 0; k < image.light.size(); k++) {
        // Grey 100 with alpha 51 (0.2) gives 20 plus 0.8 of WHITE_LIGHT.
        float grey = ga[2 * k], alpha = ga[2 * k + 1] / 255.0f;
        image.light[k] = grey * alpha + WHITE_LIGHT * (1.0f - alpha);
    }
    return "";
}

}  // namespace photos
