#include "tests/photos/camera_fixture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace phototest {

Shades pattern(int seed)
{
    Shades s{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT)};
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (uint8_t& p : s.pixels) {
        // xorshift: every tile and pixel gets its own value
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p = static_cast<uint8_t>(state >> 30);
    }
    s.pixels[0] = 3;
    s.pixels[WIDTH - 1] = 1;
    s.pixels[(HEIGHT - 1) * WIDTH] = 2;
    s.pixels[HEIGHT * WIDTH - 1] = 3;
    return s;
}

SaveBuilder::SaveBuilder() : ram_(SAVE_SIZE, 0)
{
    // The camera's own data in bank 0: something other than zeros.
    for (size_t k = 0; k < 0x2000; k++)
        ram_[k] = static_cast<uint8_t>(k * 7 + 1);
    for (int slot = 0; slot < SLOTS; slot++) {
        pictures_.push_back({});
        set_picture(slot, pattern(100 + slot));
        set_state_byte(slot, FREE);
        set_copy_byte(slot, FREE);
        // Thumbnail and metadata after the picture: not part of the photo.
        size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
        for (size_t k = 0xE00; k < 0x1000; k++)
            ram_[base + k] = static_cast<uint8_t>(0xA5 ^ k ^ static_cast<size_t>(slot));
    }
}

void SaveBuilder::set_picture(int slot, const Shades& picture)
{
    pictures_[static_cast<size_t>(slot)] = picture;
    size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            size_t tile = static_cast<size_t>((y / 8) * 16 + x / 8);
            size_t row = base + tile * 16 + static_cast<size_t>(y % 8) * 2;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            uint8_t shade = picture.at(x, y);
            ram_[row] = static_cast<uint8_t>((ram_[row] & ~bit) | ((shade & 1) ? bit : 0));
            ram_[row + 1] = static_cast<uint8_t>((ram_[row + 1] & ~bit) | ((shade & 2) ? bit : 0));
        }
}

void SaveBuilder::list(int slot, int number)
{
    set_state_byte(slot, static_cast<uint8_t>(number - 1));
    set_copy_byte(slot, static_cast<uint8_t>(number - 1));
}

Png read_png(const std::string& path)
{
    Png png;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        png.error = image.message;
        return png;
    }
    png.palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.greyscale = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
        png.error = image.message;
        png_image_free(&image);
        return png;
    }
    png.ok = true;
    return png;
}

Shades shades_of(const Png& png, const std::string& palette)
{
    static const uint8_t grey[4][3] = {{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}};
    static const uint8_t green[4][3] = {{0x9B, 0xBC, 0x0F}, {0x8B, 0xAC, 0x0F}, {0x30, 0x62, 0x30}, {0x0F, 0x38, 0x0F}};
    const uint8_t(*colours)[3] = palette == "green" ? green : grey;
    Shades s{png.width, png.height, std::vector<uint8_t>(static_cast<size_t>(png.width * png.height), 0xFF)};
    for (size_t k = 0; k < s.pixels.size() && 3 * k + 2 < png.rgb.size(); k++)
        for (uint8_t shade = 0; shade < 4; shade++)
            if (std::equal(colours[shade], colours[shade] + 3, png.rgb.begin() + static_cast<long>(3 * k)))
                s.pixels[k] = shade;
    return s;
}

Shades enlarged(const Shades& shades, int factor)
{
    Shades big{shades.width * factor, shades.height * factor, {}};
    for (int y = 0; y < big.height; y++)
        for (int x = 0; x < big.width; x++)
            big.pixels.push_back(shades.at(x / factor, y / factor));
    return big;
}

std::vector<std::string> list_dir(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string photos_bin() { return PHOTOS_BIN; }

testsupport::RunResult run_photos(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{photos_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, {}, cwd);
}

}  // namespace phototest
