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

#include "fileio/failure.h"
#include "fileio/input_file.h"
#include "fileio/replace_file.h"
#include "flash/chips.h"
#include "front/state.h"
#include "front/run_policy.h"
#include "link/adapter.h"

constexpr uint32_t BLOCK_8K = RAM_BANK_BYTES;       // one RAM bank
constexpr uint32_t BLOCK_16K = ROM_BANK_BYTES;      // one ROM bank
constexpr uint32_t BLOCK_32K = RAM_GROUP_BYTES;     // four RAM banks

// Why the last measure_file failed: errno's value or FILE_NOT_REGULAR,
// with the file's type; for the line beside "file not found!".
static int measure_failure;
static mode_t measured_mode;

int8_t measure_file()
{
    measure_failure = 0;
    if (!file_name)
        return -1;
    int fd = open_input_file(file_name, &measure_failure, &measured_mode);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) {
            measure_failure = errno;
            close(fd);
        }
        return -1;
    }
    // A folder opens for reading too, but has no length as a file; its
    // seek position would be whatever the file system makes of it.
    if (S_ISDIR(measured_mode)) {
        filesize = -1;
    } else if (fseeko(f, 0, SEEK_END) != 0) {
        filesize = -1;
    } else {
        filesize = static_cast<int64_t>(ftello(f));  // -1 when the query fails
    }
    std::fclose(f);
    return 0;
}

// The line on standard error beside "file not found!": which file, why, and
// what to do. Nothing when there is no file name.
static void say_why_not_found()
{
    if (!file_name)
        return;
    if (measure_failure == FILE_NOT_REGULAR)
        std::fprintf(stderr,
                     "porter: %s is %s, not a regular file; porter reads only a regular file "
                     "(copy it into one first)\n",
                     file_name, file_kind_text(measured_mode));
    else
        std::fprintf(stderr, "porter: cannot open %s: %s; check the name and its permissions\n", file_name,
                     file_failure_text(measure_failure));
}

// The output of a backup or save. A regular file, or one not there yet, is
// written under a temporary name in its own folder and takes its name only
// once every byte is written, flushed to the disk and closed: until then a
// file of that name stays exactly as it was, and a run that fails (a full
// disk, a stop signal) leaves no partial file under it. Anything else (a
// pipe, a FIFO, a terminal, /dev/stdout) is written directly.
static file_replacement output;     // the pending replacement; output.temp empty when none
static bool output_existed;         // a file of that name was there before the run
static char output_note[PATH_MAX + 128];  // what a stop now leaves


// Removes a temporary file left pending at exit: a run stopped by a signal
// or a failed port access ends through exit, between two port accesses.
static void remove_pending_output()
{
    if (output.temp[0])
        abandon_replacing_file(&output);
}

// The pending temporary file is dropped after a failure, and the run says
// that the output was left alone; code is why it could not be put in place
// (0: a block or the close failed, which the run has said).
static void say_output_left(int code)
{
    if (code != 0 && output_existed)
        std::fprintf(stderr, "porter: %s was not replaced (%s): it is as it was before the run\n",
                     file_name, file_failure_text(code));
    else if (code != 0)
        std::fprintf(stderr, "porter: nothing was written to %s (%s)\n", file_name, file_failure_text(code));
    else if (output_existed)
        std::fprintf(stderr, "porter: %s was not replaced: it is as it was before the run\n",
                     file_name);
    else
        std::fprintf(stderr, "porter: nothing was written to %s\n", file_name);
}

static void discard_output(int code)
{
    if (!output.temp[0])
        return;
    remove_pending_output();
    say_output_left(code);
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

// The line on standard error beside "open error !!!" for an output that
// cannot be written: which file, why, and what to do.
static void say_cannot_write(int code)
{
    const char* remedy = "check the name and the folder's permissions";
    if (code == FILE_READ_ONLY)
        remedy = "porter does not replace a read-only file: make it writable or name another file";
    else if (code == FILE_NAME_TOO_LONG || code == ENAMETOOLONG)
        remedy = "name a shorter file";
    else if (code == ENOENT && !file_name[0])
        remedy = "name the output file";
    std::fprintf(stderr, "porter: cannot write %s: %s; %s\n", file_name[0] ? file_name : "''",
                 file_failure_text(code), remedy);
}

// An output that is not a regular file: opened for writing only, so a FIFO
// waits for its reader and the bytes go to that reader.
static FILE* open_output_directly()
{
    note_output("what reached %s is incomplete");
    FILE* f = std::fopen(file_name, "wb");
    // An open that a stop signal cut short (a FIFO waiting for its reader)
    // is told by the stop's own line.
    if (!f && !(errno == EINTR && stop_signal_arrived()))
        say_cannot_write(errno);
    return f;
}

FILE* create_output_file()
{
    static bool cleanup_registered;
    output.temp[0] = '\0';
    output.fd = -1;
    output.folder_fd = -1;
    if (!file_name || refuse_guarded_output(file_name))
        return nullptr;
    struct stat target;
    output_existed = stat(file_name, &target) == 0;
    if (output_existed && !S_ISREG(target.st_mode))
        return open_output_directly();
    // A file that appears during the run is not replaced by it.
    int code = begin_replacing_file(&output, file_name, PORTER_TEMP_PREFIX,
                                    output_existed ? REPLACE_EXISTING : REPLACE_ONLY_NEW, nullptr);
    if (code != 0) {
        say_cannot_write(code);
        return nullptr;
    }
    if (!cleanup_registered) {
        std::atexit(remove_pending_output);
        cleanup_registered = true;
    }
    // The stream writes through a copy of the descriptor, which the
    // replacement keeps to flush and close the file itself.
    int stream_fd = dup(output.fd);
    FILE* f = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
    if (!f) {
        code = errno;
        if (stream_fd >= 0)
            close(stream_fd);
        remove_pending_output();
        say_cannot_write(code);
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
        discard_output(0);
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
    bool ok = std::fflush(fptr) == 0;
    ok = std::fclose(fptr) == 0 && ok;
    fptr = nullptr;
    if (!output.temp[0])
        return ok ? 0 : -1;
    // The replacement flushes the file to the disk before it takes the old
    // file's name.
    if (!ok) {
        discard_output(0);
        return -1;
    }
    int code = finish_replacing_file(&output);
    if (code == 0)
        return 0;
    // The temporary file is gone already; the run says why.
    say_output_left(code);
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

// The standard error line beside "filesize error!": the file's size, what
// this cartridge or chip takes, and the rule.
static void say_size_rule(file_size_rule rule)
{
    if (filesize < 0) {
        std::fprintf(stderr, "porter: %s has no size that can be measured: it is not a file to read\n",
                     file_name);
        return;
    }
    unsigned long long size = static_cast<unsigned long long>(filesize);
    const flash_chip* chip = chip_of(eeprom_type);
    switch (rule) {
    case SIZE_ROM_IMAGE:
        if (chip)
            std::fprintf(stderr,
                         "porter: %s is %llu bytes; a ROM image for this cartridge's %s %s chip is whole "
                         "32 KB blocks, at most %lu bytes\n",
                         file_name, size, chip->name, chip->size_text, static_cast<unsigned long>(maxfilesize));
        else
            std::fprintf(stderr,
                         "porter: %s is %llu bytes; a ROM image is whole 32 KB blocks, at most %lu bytes "
                         "(the largest ROM a header declares)\n",
                         file_name, size, static_cast<unsigned long>(maxfilesize));
        return;
    case SIZE_RAM_BANK:
        std::fprintf(stderr, "porter: %s is %llu bytes; a one-bank save file is exactly %lu bytes\n", file_name,
                     size, static_cast<unsigned long>(RAM_BANK_BYTES));
        return;
    case SIZE_RAM_BANKS:
        std::fprintf(stderr,
                     "porter: %s is %llu bytes; this cartridge's RAM takes whole 8 KB banks, at most %lu "
                     "bytes (%lu banks)\n",
                     file_name, size, static_cast<unsigned long>(bank_size * RAM_BANK_BYTES),
                     static_cast<unsigned long>(bank_size));
        return;
    }
}

int8_t open_measured_file(file_size_rule rule, bool show_length)
{
    if (measure_file() != 0) {
        std::printf("file not found!\a\n");
        say_why_not_found();
        return -1;
    }
    if (show_length)
        std::printf("file length= %lld\n", static_cast<long long>(filesize));
    if (!size_rule_ok(rule)) {
        std::printf("filesize error!\a\n");
        say_size_rule(rule);
        return -1;
    }
    return open_input_again();
}

int8_t open_input_again()
{
    int code = 0;
    mode_t mode = 0;
    int fd = file_name ? open_input_file(file_name, &code, &mode) : -1;
    fptr = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fptr == nullptr) {
        if (fd >= 0) {
            code = errno;
            close(fd);
        }
        std::printf("open error !!!\a\n");
        if (file_name && code == FILE_NOT_REGULAR)
            std::fprintf(stderr, "porter: %s is now %s, not a regular file; name the image file itself\n",
                         file_name, file_kind_text(mode));
        else if (file_name)
            std::fprintf(stderr, "porter: cannot open %s again: %s; check that no other program moves or changes it\n",
                         file_name, file_failure_text(code));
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
