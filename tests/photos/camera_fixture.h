// Camera saves made by the tests, the PNG files porter-photos writes read
// back through libpng, and a way to run the built porter-photos.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace phototest {

using testsupport::Bytes;

constexpr int WIDTH = 128;  // a photo is 128 x 112 pixels
constexpr int HEIGHT = 112;
constexpr size_t SAVE_SIZE = 0x20000;
constexpr int SLOTS = 30;
constexpr uint8_t FREE = 0xFF;

// A picture as shades 0 (lightest) to 3 (darkest), row by row.
struct Shades {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Shades& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// A 128 x 112 pattern that differs in every tile and every pixel of a tile
// from one seed to the next, holds every shade, and has its four corners at
// shades 3, 1, 2 and 3 (top left, top right, bottom left, bottom right), so
// that a mistake in the tile order, the bit order or the bit planes shows.
Shades pattern(int seed);

// A 131,072-byte save: every slot filled with pattern(100 + slot) and listed
// free in both copies of the state vector, until a test says otherwise.
class SaveBuilder {
public:
    SaveBuilder();
    // Puts a picture into a slot (0-29) in the camera's tile format.
    void set_picture(int slot, const Shades& picture);
    // Lists a slot as photo `number` (1-30) in both copies of the vector.
    void list(int slot, int number);
    // Sets one byte of the first copy, or of the second, of the vector.
    void set_state_byte(int slot, uint8_t value) { ram_[0x11B2 + static_cast<size_t>(slot)] = value; }
    void set_copy_byte(int slot, uint8_t value) { ram_[0x11D7 + static_cast<size_t>(slot)] = value; }
    // The picture the builder put in a slot.
    const Shades& picture(int slot) const { return pictures_[static_cast<size_t>(slot)]; }
    const Bytes& bytes() const { return ram_; }
    void write(const std::string& path) const { testsupport::write_file(path, ram_); }

private:
    Bytes ram_;
    std::vector<Shades> pictures_;
};

// A PNG file decoded by libpng.
struct Png {
    bool ok = false;
    std::string error;
    bool palette = false;    // stored with a colour map
    bool greyscale = false;  // stored as greyscale
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, row by row
};
Png read_png(const std::string& path);

// The shades of a decoded picture in the grey palette (white, light grey,
// dark grey, black) or the green one; a colour of neither gives 0xFF.
Shades shades_of(const Png& png, const std::string& palette = "grey");

// shades with every pixel enlarged to factor x factor.
Shades enlarged(const Shades& shades, int factor);

// Names in a folder, sorted (hidden ones too).
std::vector<std::string> list_dir(const std::string& dir);

// Runs the built porter-photos.
testsupport::RunResult run_photos(const std::vector<std::string>& args, const std::string& cwd = "");
std::string photos_bin();

}  // namespace phototest
