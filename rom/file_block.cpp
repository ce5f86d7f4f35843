// The ROM image file's size rule and the routines that move one block
// between the open file fptr and the start of mix.
#include "rom/file_block.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"

constexpr uint32_t BLOCK_8K = RAM_BANK_BYTES;       // one RAM bank
constexpr uint32_t BLOCK_16K = ROM_BANK_BYTES;      // one ROM bank
constexpr uint32_t BLOCK_32K = RAM_GROUP_BYTES;     // four RAM banks

int8_t measure_file()
{
    if (!file_name)
        return -1;
    FILE* f = std::fopen(file_name, "rb");
    if (!f)
        return -1;
    // A directory opens for reading too, but has no length as a file; its
    // seek position would be whatever the file system makes of it.
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || S_ISDIR(info.st_mode)) {
        filesize = -1;
    } else if (fseeko(f, 0, SEEK_END) != 0) {
        filesize = -1;
    } else {
        filesize = static_cast<int64_t>(ftello(f));  // -1 when the query fails
    }
    std::fclose(f);
    return 0;
}

FILE* create_output_file()
{
    if (!file_name || port_holds_file(file_name))
        return nullptr;
    return std::fopen(file_name, "w+b");
}

int rom_size_rule_ok()
{
    // Compared in 64 bits: a file of 4 GiB or more must not wrap around to a
    // small size, and -1 (not measurable) is refused before it turns huge.
    if (filesize < 0)
        return 0;
    uint64_t size = static_cast<uint64_t>(filesize);
    return size >= ROM_IMAGE_UNIT && size % ROM_IMAGE_UNIT == 0 && size <= maxfilesize;
}

// Reads n bytes into mix; a short read is reported and closes the file.
static uint8_t read_block(uint32_t n)
{
    size_t got = fptr ? std::fread(mix, 1, n, fptr) : 0;
    if (got == n)
        return 0;
    std::printf("read error!!!\a\n");
    if (fptr)
        std::fclose(fptr);
    fptr = nullptr;
    return 1;
}

uint8_t read_8k_file()
{
    return read_block(BLOCK_8K);
}

uint8_t read_16k_file()
{
    return read_block(BLOCK_16K);
}

uint8_t read_32k_file()
{
    if (read_block(BLOCK_32K) != 0)
        return 1;
    std::printf(".");
    std::fflush(stdout);
    return 0;
}

int8_t write_file_xxk(uint32_t n)
{
    // The flush makes a failing disk show at the block that caused it rather
    // than at the close, after more blocks have been claimed as written.
    bool ok = fptr && n <= MIX_SIZE && std::fwrite(mix, 1, n, fptr) == n && std::fflush(fptr) == 0;
    if (!ok) {
        if (fptr)
            std::fclose(fptr);
        fptr = nullptr;
        return -1;
    }
    std::printf(".");
    std::fflush(stdout);
    return 0;
}

int8_t close_written_file()
{
    if (!fptr)
        return -1;
    int result = std::fclose(fptr);
    fptr = nullptr;
    return result == 0 ? 0 : -1;
}

// Whether filesize keeps rule.
static bool size_rule_ok(file_size_rule rule)
{
    // filesize is -1 when the size cannot be measured; as an unsigned
    // number that breaks both RAM rules.
    uint64_t size = static_cast<uint64_t>(filesize);
    switch (rule) {
    case SIZE_ROM_IMAGE:
        return rom_size_rule_ok() != 0;
    case SIZE_RAM_BANK:
        return size == RAM_BANK_BYTES;
    case SIZE_RAM_BANKS:
        return size / RAM_BANK_BYTES <= bank_size;
    }
    return false;
}

int8_t open_measured_file(file_size_rule rule, bool show_length)
{
    if (measure_file() != 0) {
        std::printf("file not found!\a\n");
        return -1;
    }
    if (show_length)
        std::printf("file length= %lld\n", static_cast<long long>(filesize));
    if (!size_rule_ok(rule)) {
        std::printf("filesize error!\a\n");
        return -1;
    }
    fptr = std::fopen(file_name, "rb");
    if (fptr == nullptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    return 0;
}

void close_read_file()
{
    std::fclose(fptr);
    fptr = nullptr;
}
