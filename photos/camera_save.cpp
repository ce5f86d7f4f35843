// A camera save read from its file: the photo list's two copies and each
// slot's picture.
#include "photos/camera_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "photos/tile_decoder.h"

namespace photos {

std::string CameraSave::load(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return path + ": " + std::strerror(errno);
    // One byte more than a save holds tells a longer file from a save.
    std::vector<uint8_t> data(SAVE_SIZE + 1);
    size_t got = std::fread(data.data(), 1, data.size(), f);
    bool failed = std::ferror(f) != 0;
    // Kept before fclose, which may change errno.
    int read_errno = errno;
    std::fclose(f);
    if (failed)
        return path + ": " + std::strerror(read_errno);
    if (got != SAVE_SIZE) {
        std::string size = got > SAVE_SIZE ? "more than 131072 bytes" : std::to_string(got) + " bytes";
        return path + ": " + size + ", not a camera save (one holds exactly 131072 bytes)";
    }
    data.resize(SAVE_SIZE);
    ram_ = std::move(data);
    return "";
}

StateVector CameraSave::vector_at(size_t offset) const
{
    StateVector v{};
    for (int slot = 0; slot < SLOTS; slot++)
        v[static_cast<size_t>(slot)] = ram_[offset + static_cast<size_t>(slot)];
    return v;
}

Picture CameraSave::photo(int slot) const
{
    // Slot 29 starts at 0x1F000 and ends exactly at the save's end, 0x20000.
    return decode_tiles(&ram_[FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(slot)], PHOTO_TILES_ACROSS,
                        PHOTO_TILES_DOWN);
}

bool CameraSave::holds_picture(int slot) const
{
    auto first = ram_.begin() + static_cast<long>(FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(slot));
    auto last = first + PHOTO_TILES_ACROSS * PHOTO_TILES_DOWN * 16;  // 16 bytes a tile
    return std::any_of(first, last, [first](uint8_t b) { return b != *first; });
}

}  // namespace photos
