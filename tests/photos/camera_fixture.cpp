#include "tests/photos/camera_fixture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace phototest {

Shades pattern(int seed)
{
    Shades s{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT)};
    // One is added so that seed 0 does not start from state 0, which xorshift can never leave. The
    // multiplier is odd, so only seed -1 gives that state.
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
    // The push_back comes first because set_picture assigns to an existing element of pictures_.
    // The state bytes lie inside bank 0, so they must be set after the fill above.
    for (int slot = 0; slot < SLOTS; slot++) {
        pictures_.push_back({});
        set_picture(slot, pattern(100 + slot));
        set_state_byte(slot, FREE);
        set_copy_byte(slot, FREE);
        // Thumbnail and metadata after the picture: not part of the photo.
        size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
        // The picture takes 224 tiles of 16 bytes, 0xE00 in all, and this fills the rest of the
        // slot. The slot number makes the slots differ: offset 0xE01 holds 0xA4 in slot 0 and 0xA7
        // in slot 3.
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
            // Tiles run 16 to a line, with 16 bytes each and two bytes per pixel row. Pixel (9,
            // 10) is in tile 17, its bytes start at base + 0x114 and its bit is 0x40. Shade 2
            // clears that bit in the first byte and sets it in the second.
            size_t tile = static_cast<size_t>((y / 8) * 16 + x / 8);
            size_t row = base + tile * 16 + static_cast<size_t>(y % 8) * 2;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            uint8_t shade = picture.at(x, y);
            ram_[row] = static_cast<uint8_t>((ram_[row] & ~bit) | ((shade & 1) ? bit : 0));
            ram_[row + 1] = static_cast<uint8_t>((ram_[row + 1] & ~bit) | ((shade & 2) ? bit : 0));
        }
}

// Stores number - 1, so photo 1 is the byte 0. The check bytes are left as they were, so a save
// that must verify needs a seal afterwards.
void SaveBuilder::list(int slot, int number)
{
    set_state_byte(slot, static_cast<uint8_t>(number - 1));
    set_copy_byte(slot, static_cast<uint8_t>(number - 1));
}

// The parts follow each other without gaps: 0x11B2 + 30 is 0x11D0 for the magic, the check bytes
// come five bytes later at 0x11D5, and the copy starts two bytes after that.
Block vector_block() { return {0x11B2, 30, 0x11D0, 0x11D5, 0x11D7}; }
Block album_block() { return {0x1000, 0xD2, 0x10D2, 0x10D7, 0}; }
Block owner_block() { return {0x2FB8, 0x12, 0x2FCA, 0x2FCF, 0}; }
Block info_block(int slot)
{
    size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
    return {base + 0xF00, 0x55, base + 0xF55, base + 0xF5A, base + 0xF5C};
}

std::pair<uint8_t, uint8_t> check_pair(const Bytes& bytes, size_t from, size_t length)
{
    // Only the low eight bits of the sum are kept. For a list with no photos, thirty bytes of 0xFF
    // bring 47 to 7697, or 0x1E11, which gives 0x11; the even number of equal bytes cancels in the
    // exclusive-or and leaves 0x15.
    unsigned sum = 0x2F, x = 0x15;
    for (size_t k = from; k < from + length; k++) {
        sum += bytes[k];
        x ^= bytes[k];
    }
    return {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(x)};
}

// Looks at the first copy only; camera_keeps compares the second one itself, for the list. Offsets
// are used unchecked, so the bytes must reach the end of the block.
bool block_ok(const Bytes& bytes, const Block& b)
{
    auto c = check_pair(bytes, b.data, b.length);
    return std::memcmp(&bytes[b.magic], "Magic", 5) == 0 && bytes[b.check] == c.first && bytes[b.check + 1] == c.second;
}

void seal(Bytes& bytes, const Block& b)
{
    std::memcpy(&bytes[b.magic], "Magic", 5);
    auto c = check_pair(bytes, b.data, b.length);
    bytes[b.check] = c.first;
    bytes[b.check + 1] = c.second;
    // The copy is made last because it takes in the magic and the check bytes written just above.
    if (b.copy)
        std::copy(bytes.begin() + static_cast<long>(b.data), bytes.begin() + static_cast<long>(b.check + 2),
                  bytes.begin() + static_cast<long>(b.copy));
}

void CameraKept::seal_all()
{
    Bytes& r = ram();
    seal(r, album_block());
    seal(r, owner_block());
    for (int slot = 0; slot < SLOTS; slot++)
        seal(r, info_block(slot));
    seal(r, vector_block());
}

testing::AssertionResult camera_keeps(const Bytes& save)
{
    // The size comes first because the checks below read at fixed offsets, up to slot 29's.
    if (save.size() != SAVE_SIZE)
        return testing::AssertionFailure() << "the save is " << save.size() << " bytes";
    if (!block_ok(save, vector_block()))
        return testing::AssertionFailure() << "the list does not verify";
    if (!block_ok(save, album_block()))
        return testing::AssertionFailure() << "the album data do not verify";
    if (!block_ok(save, owner_block()))
        return testing::AssertionFailure() << "the owner block does not verify";
    Block v = vector_block();
    if (!std::equal(save.begin() + static_cast<long>(v.data), save.begin() + static_cast<long>(v.check + 2),
                    save.begin() + static_cast<long>(v.copy)))
        return testing::AssertionFailure() << "the list's copy differs";
    for (int slot = 0; slot < SLOTS; slot++)
        if (save[0x11B2 + static_cast<size_t>(slot)] != FREE && !block_ok(save, info_block(slot)))
            return testing::AssertionFailure() << "slot " << slot << "'s information does not verify";
    return testing::AssertionSuccess();
}

testing::AssertionResult only_changed(const Bytes& before, const Bytes& after, const std::vector<int>& slots)
{
    if (before.size() != after.size())
        return testing::AssertionFailure() << "sizes differ";
    for (size_t k = 0; k < before.size(); k++) {
        if (before[k] == after[k] || (k >= 0x11B2 && k < 0x11FC))
            continue;
        bool in_slot = false;
        for (int slot : slots) {
            size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
            // 0xFB8 takes in the picture, the thumbnail and both copies of the information. The
            // last 0x48 bytes must stay the same even in a slot that is named.
            in_slot = in_slot || (k >= base && k < base + 0xFB8);
        }
        if (!in_slot)
            return testing::AssertionFailure() << "byte 0x" << std::hex << k << " changed";
    }
    return testing::AssertionSuccess();
}

std::vector<uint8_t> state_vector(const Bytes& save) { return {save.begin() + 0x11B2, save.begin() + 0x11B2 + 30}; }

namespace {

// Undoes the packing of set_picture for widths that are multiples of 8, with width / 8 tiles to a
// line: 16 for a photo, 4 for a thumbnail. In a thumbnail, pixel (9, 10) is in tile 5, 84 bytes
// in.
Shades decode(const Bytes& save, size_t at, int width, int height)
{
    Shades s{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t row = at + static_cast<size_t>((y / 8) * (width / 8) + x / 8) * 16 + static_cast<size_t>(y % 8) * 2;
            int bit = 7 - x % 8;
            s.pixels[static_cast<size_t>(y * width + x)] =
                static_cast<uint8_t>(((save[row] >> bit) & 1) | (((save[row + 1] >> bit) & 1) << 1));
        }
    return s;
}

// ASSERT_TRUE returns from this helper only, not from the calling test. The first 0 keeps 16-bit
// data at 16 bits, and the second means rows packed without gaps.
void write_image(const std::string& path, png_image& image, const void* pixels, const void* colormap)
{
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap)) << image.message;
    png_image_free(&image);
}

}  // namespace

Shades stored_picture(const Bytes& save, int slot)
{
    return decode(save, 0x2000 + 0x1000 * static_cast<size_t>(slot), WIDTH, HEIGHT);
}

Shades stored_thumbnail(const Bytes& save, int slot)
{
    return decode(save, 0x2000 + 0x1000 * static_cast<size_t>(slot) + 0xE00, 32, 32);
}

void write_png(const std::string& path, const Shades& shades, const std::string& kind)
{
    static const uint8_t light[4] = {255, 170, 85, 0};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shades.width);
    image.height = static_cast<png_uint_32>(shades.height);
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    if (kind == "grey") {
        image.format = PNG_FORMAT_GRAY;
        for (uint8_t p : shades.pixels)
            bytes.push_back(light[p]);
        write_image(path, image, bytes.data(), nullptr);
    } else if (kind == "rgb") {
        image.format = PNG_FORMAT_RGB;
        for (uint8_t p : shades.pixels)
            bytes.insert(bytes.end(), 3, light[p]);
        write_image(path, image, bytes.data(), nullptr);
    } else if (kind == "palette") {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 4;
        uint8_t colours[12];
        for (int k = 0; k < 4; k++)
            colours[3 * k] = colours[3 * k + 1] = colours[3 * k + 2] = light[k];
        write_image(path, image, shades.pixels.data(), colours);
    } else if (kind == "grey16-alpha") {
        // Linear 16-bit values: the sRGB light levels decoded.
        image.format = PNG_FORMAT_LINEAR_Y_ALPHA;
        for (uint8_t p : shades.pixels) {
            double v = light[p] / 255.0;
            // The sRGB curve is undone because libpng takes this format as linear light. Shade 2
            // has level 85, a third of full, which becomes about 0.0908 and is stored as 5953.
            double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            words.push_back(static_cast<uint16_t>(linear * 65535 + 0.5));
            words.push_back(65535);
        }
        write_image(path, image, words.data(), nullptr);
    } else if (kind == "rgba") {
        image.format = PNG_FORMAT_RGBA;
        for (uint8_t p : shades.pixels) {
            // Shades 0 and 3 both get colour 0, so only the alpha, 0 against 255, tells them
            // apart.
            uint8_t v = p == 0 ? 0 : light[p];
            bytes.insert(bytes.end(), {v, v, v, static_cast<uint8_t>(p == 0 ? 0 : 255)});
        }
        write_image(path, image, bytes.data(), nullptr);
    } else {
        FAIL() << "no PNG kind " << kind;
    }
}

void write_flat_png(const std::string& path, int width, int height, uint8_t light)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height), light);
    write_image(path, image, bytes.data(), nullptr);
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
    // These flags describe the file only until the format is set to RGB below. That in turn must
    // happen before PNG_IMAGE_SIZE, which computes the buffer size from the format.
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
    // The second condition keeps the three-byte comparison inside rgb if it is shorter than the
    // dimensions call for.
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
    // Directory iteration has no fixed order, and tests compare the result with exact lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string photos_bin() { return PHOTOS_BIN; }

// The blocks are not sealed, so camera_keeps would reject this save.
SaveBuilder two_photos()
{
    SaveBuilder save;
    save.list(3, 1);
    save.list(8, 2);
    return save;
}

testsupport::RunResult run_photos_limited(int kb, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/bin/bash", "-c",
                                  "ulimit -f " + std::to_string(kb) + "; exec \"$0\" \"$@\"",
                                  photos_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv);
}

testsupport::RunResult run_photos(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{photos_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, {}, cwd);
}

}  // namespace phototest
