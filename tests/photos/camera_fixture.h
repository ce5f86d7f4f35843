// Camera saves made by the tests, the PNG files porter-photos writes read
// back through libpng, and a way to run the built porter-photos.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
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

protected:
    Bytes& mutable_bytes() { return ram_; }

private:
    Bytes ram_;
    std::vector<Shades> pictures_;
};

// A protected block of the save, as the camera checks it: data bytes, the
// five bytes "Magic", two check bytes, and where an exact copy of all three
// lies (0: none).
struct Block {
    size_t data, length, magic, check, copy;
};
Block vector_block();
Block album_block();
Block owner_block();
Block info_block(int slot);

// The two check bytes of `length` bytes from `from`: 0x2F plus their sum,
// and 0x15 exclusive-or them.
std::pair<uint8_t, uint8_t> check_pair(const Bytes& bytes, size_t from, size_t length);
// "Magic" in place and the check bytes right.
bool block_ok(const Bytes& bytes, const Block& b);
// Writes "Magic", the check bytes and the copy.
void seal(Bytes& bytes, const Block& b);

// A save the camera keeps: the builder's photos and leftovers, with every
// protected block (the list, the album data, the owner block, each slot's
// information) valid. Changes made after seal() need another seal().
class CameraKept : public SaveBuilder {
public:
    // Seals every block; the builder's list as set.
    void seal_all();
    Bytes& ram() { return mutable_bytes(); }
};

// The camera keeps the save: the list, the album data, the owner block and
// every listed slot's information verify, and the list's copy equals it.
testing::AssertionResult camera_keeps(const Bytes& save);
// Every byte of after equals before's, except in the given slots (up to
// slot 0's owner block at 0xFB8) and the list with its copy (0x11B2-0x11FB).
testing::AssertionResult only_changed(const Bytes& before, const Bytes& after, const std::vector<int>& slots);
// The list's 30 bytes.
std::vector<uint8_t> state_vector(const Bytes& save);

// The 4-shade picture stored in slot (0-29), and the 32 x 32 thumbnail.
Shades stored_picture(const Bytes& save, int slot);
Shades stored_thumbnail(const Bytes& save, int slot);

// Writes shades (0 white .. 3 black, as 255, 170, 85, 0) as a PNG file:
// "grey" 8 bit, "rgb", "palette", "grey16-alpha" (16-bit grey, opaque),
// "rgba" (pixels of shade 0 fully transparent black, which must read as white).
void write_png(const std::string& path, const Shades& shades, const std::string& kind = "grey");
// A picture of one light value (0 black .. 255 white) everywhere.
void write_flat_png(const std::string& path, int width, int height, uint8_t light);

// A save listing slot 3 as photo 1 and slot 8 as photo 2, the rest free.
SaveBuilder two_photos();

// Runs the built porter-photos with its files limited to kb kilobytes, and
// SIGXFSZ left at its default action (which ends a process): porter-photos
// ignores it itself, so a write past the limit fails with "File too large".
testsupport::RunResult run_photos_limited(int kb, const std::vector<std::string>& args);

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
