// Writing all of a buffer to a file descriptor.
#pragma once
#include <sys/types.h>

#include <cstddef>

// Writes all n bytes at the descriptor's position, going on after a signal
// and after a short write. Returns 0, or the errno of the write that failed
// (EIO when a write moved nothing).
int write_all(int fd, const void* data, size_t n);
