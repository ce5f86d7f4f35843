// Replacing a file whole: the new contents go to a temporary file beside it,
// are flushed to the disk and only then take the file's name, so that the
// name never holds anything but the old file or the whole new one.
//
// One policy for every program of the project:
// - through a symbolic link, the file it names is the one replaced;
// - a file that is there must be a regular file its owner lets be written,
//   and it keeps its permissions; a new one gets what any new file gets
//   (0666 less the umask);
// - where the caller asks for a new file, a file of that name that appears
//   meanwhile is never replaced;
// - the file, and then its folder, are flushed to the disk;
// - the temporary files are named PREFIX followed by six letters or digits
//   in the file's folder (short, so a name of any length that the folder
//   takes still works). A run holds the folder with a shared lock while its
//   temporary file is there; one that can hold the folder alone clears the
//   files of its own prefix that a killed run left.
#pragma once
#include <limits.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

// How a replacement may treat what is at its name (flags, combined with |).
constexpr unsigned REPLACE_EXISTING = 0;         // a file there is replaced
constexpr unsigned REPLACE_ONLY_NEW = 1u << 0;   // refused when a file is there, now or when placing
constexpr unsigned REPLACE_IN_HELD_FOLDER = 1u << 1;  // the caller holds the folder for its run: stale
                                                      // temporary files are cleared without the lock

// What a file was when a program read it, to see that it is still that file.
struct file_state {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec modified;
};

// Fills state from the file at path (links followed). 0 or errno.
int read_file_state(const char* path, file_state* state);
// True when a and b are one file with the same size and modification time.
bool is_same_file_state(const file_state* a, const file_state* b);

// One replacement on its way.
struct file_replacement {
    char target[PATH_MAX];  // the file replaced or made (links followed)
    char temp[PATH_MAX];    // the temporary file; empty when none is pending
    int fd;                 // the temporary file, open for writing; -1 once closed
    int folder_fd;          // the target's folder, locked while fd is pending; -1 when not
    unsigned rule;
    bool check_unchanged;   // placed only while the target is still as expected
    file_state expected;
};

// Makes the temporary file for path, open for writing in r->fd. prefix names
// the program's temporary files (".porter-"). unchanged_since, when not null,
// is the file as the caller read it: the replacement is refused
// (FILE_CHANGED) when the file at the name is no longer that file, now or
// when it is placed. Returns 0, or errno / FILE_NOT_REGULAR /
// FILE_READ_ONLY / FILE_NAME_TOO_LONG / EEXIST (REPLACE_ONLY_NEW) with
// nothing made.
int begin_replacing_file(file_replacement* r, const char* path, const char* prefix, unsigned rule,
                         const file_state* unchanged_since);

// Whether path could be replaced under rule, as begin_replacing_file sees
// it, without making anything: 0 or the code it would give.
int check_file_replaceable(const char* path, unsigned rule);

// Flushes and closes the temporary file and gives it the target's name,
// then flushes the folder. Returns 0, or the code of what failed (FILE_APPEARED,
// FILE_CHANGED, errno); on failure the temporary file is removed and the
// target is as it was.
int finish_replacing_file(file_replacement* r);

// Drops a pending replacement: the temporary file is closed and removed.
// Safe to call again, and after finish.
void abandon_replacing_file(file_replacement* r);

// The whole replacement of path by n bytes of data; 0 or the code.
int replace_file_with(const char* path, const void* data, size_t n, const char* prefix, unsigned rule);

// True when name (without a folder) is one the prefix's temporary files get.
bool is_temp_file_name(const char* name, const char* prefix);
