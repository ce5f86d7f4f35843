// What the file-safety routines report: an errno value, or one of the
// refusals of their own below (all above every errno value).
#pragma once
#include <sys/types.h>

constexpr int FILE_NOT_REGULAR = 0x10001;  // a FIFO, a device, a folder, a socket
constexpr int FILE_READ_ONLY = 0x10002;    // its owner made it read-only
constexpr int FILE_APPEARED = 0x10003;     // a new file was asked for, and one of that name came meanwhile
constexpr int FILE_CHANGED = 0x10004;      // another program changed or replaced it meanwhile
constexpr int FILE_NAME_TOO_LONG = 0x10005;  // the name is longer than its folder takes

// The reason for a code of these routines, for a message ("it is read-only",
// or strerror's text).
const char* file_failure_text(int code);

// What a file that is not a regular file is ("a FIFO", "a device", ...).
const char* file_kind_text(mode_t mode);
