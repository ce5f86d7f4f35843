// The ROM image file's size rule and the routines that move one block
// between the open file fptr and the start of mix.
#include "rom/file_block.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "link/run_stop.h"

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

// The output of a backup or save. A regular file, or one not there yet, is
// written under a temporary name in its own folder and takes its name only
// once every byte is written, flushed to the disk and closed: until then a
// file of that name stays exactly as it was, and a run that fails (a full
// disk, a stop signal) leaves no partial file under it. Anything else (a
// pipe, a FIFO, a terminal, /dev/stdout) is written directly.
static char output_name[PATH_MAX];  // the file the temporary one replaces
static char output_temp[PATH_MAX];  // the temporary file; empty when none is pending
static bool output_existed;         // a file of that name was there before the run
static char output_note[PATH_MAX + 128];  // what a stop now leaves

// Temporary name in the output's folder: short, so that it fits wherever
// the output's own name does.
constexpr char TEMP_NAME[] = ".porter-XXXXXX";
// Permissions of a new output before the umask, as any created file gets.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 07777;

// Removes a temporary file left pending at exit: a run stopped by a signal
// or a failed port access ends through exit, between two port accesses.
static void remove_pending_output()
{
    if (output_temp[0])
        unlink(output_temp);
    output_temp[0] = '\0';
}

// The pending temporary file is dropped after a failure, and the run says
// that the output was left alone.
static void discard_output()
{
    if (!output_temp[0])
        return;
    remove_pending_output();
    if (output_existed)
        std::fprintf(stderr, "porter: %s was not replaced: it is as it was before the run\n",
                     file_name);
    else
        std::fprintf(stderr, "porter: nothing was written to %s\n", file_name);
}

// What a stop from now on leaves, with what to do about it.
static void note_output(const char* format)
{
    int n = std::snprintf(output_note, sizeof output_note, format, file_name);
    bool backup = cmd == CMD_BACKUP || cmd == CMD_BACKUP_FULL;
    if (n >= 0 && static_cast<size_t>(n) < sizeof output_note)
        std::snprintf(output_note + n, sizeof output_note - static_cast<size_t>(n), "; %s",
                      backup ? "back up again" : "save again");
    set_stop_note(stop_note_doing(), output_note);
}

// An output that is not a regular file: opened for writing only, so a FIFO
// waits for its reader and the bytes go to that reader.
static FILE* open_output_directly()
{
    note_output("what reached %s is incomplete");
    return std::fopen(file_name, "wb");
}

// The folder of path, with a slash, and the temporary name in it.
static bool make_temp_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (folder + sizeof TEMP_NAME > sizeof output_temp)
        return false;
    std::memcpy(output_temp, path, folder);
    std::memcpy(output_temp + folder, TEMP_NAME, sizeof TEMP_NAME);
    return true;
}

FILE* create_output_file()
{
    static bool cleanup_registered;
    output_temp[0] = '\0';
    if (!file_name || port_holds_file(file_name))
        return nullptr;
    struct stat target;
    struct stat link;
    output_existed = stat(file_name, &target) == 0;
    if (output_existed && !S_ISREG(target.st_mode))
        return open_output_directly();
    // A file its owner made read-only is not replaced behind its back.
    if (output_existed && access(file_name, W_OK) != 0)
        return nullptr;
    bool is_link = lstat(file_name, &link) == 0 && S_ISLNK(link.st_mode);
    if (is_link && !output_existed)
        return open_output_directly();  // a link to a file yet to be made: made there
    // Through a symbolic link, the file it names is the one replaced.
    if (is_link) {
        if (!realpath(file_name, output_name))
            return nullptr;
    } else if (std::strlen(file_name) < sizeof output_name) {
        std::strcpy(output_name, file_name);
    } else {
        return nullptr;
    }
    if (!make_temp_name(output_name))
        return nullptr;
    int fd = mkostemp(output_temp, O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "porter: cannot make a new file beside %s (%s); nothing was written\n",
                     file_name, std::strerror(errno));
        output_temp[0] = '\0';
        return nullptr;
    }
    if (!cleanup_registered) {
        std::atexit(remove_pending_output);
        cleanup_registered = true;
    }
    // The permissions a file of that name has, or would get when created.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, output_existed ? target.st_mode & PERMISSION_BITS : NEW_FILE_MODE & ~mask);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        remove_pending_output();
        return nullptr;
    }
    note_output(output_existed ? "%s was not replaced: it is as it was before the run"
                               : "nothing was written to %s");
    return f;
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
        discard_output();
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
    // A replacement must be on the disk before it takes the old file's name.
    bool ok = std::fflush(fptr) == 0;
    if (ok && output_temp[0])
        ok = fsync(fileno(fptr)) == 0;
    ok = std::fclose(fptr) == 0 && ok;
    fptr = nullptr;
    if (!output_temp[0])
        return ok ? 0 : -1;
    if (ok && rename(output_temp, output_name) == 0) {
        output_temp[0] = '\0';
        return 0;
    }
    discard_output();
    return -1;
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

void drop_written_file()
{
    if (fptr)
        std::fclose(fptr);
    fptr = nullptr;
    remove_pending_output();
}
