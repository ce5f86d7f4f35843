// Opening a file that a command reads, refusing anything but a regular file
// without waiting on it: a FIFO would hold the run in its open or its reads,
// a device would be read as an image.
#pragma once
#include <sys/types.h>

// Opens path for reading. Returns a descriptor (close-on-exec, blocking),
// or -1 with *code set to errno's value or FILE_NOT_REGULAR; *mode is the
// file's type and permissions where it could be looked at (0 otherwise).
// A folder opens, as it does for reading: the caller measures it as having
// no length. Nothing is printed.
int open_input_file(const char* path, int* code, mode_t* mode);
