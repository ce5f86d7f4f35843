// The folder and the name of a path, without allocating.
#pragma once
#include <cstddef>

// Copies the folder part of path into folder ("." when the path has no
// slash, "/" for a file in the root) and points name at the part after the
// last slash. Returns 0, or -1 when the folder does not fit in size bytes.
int split_path(const char* path, char* folder, size_t size, const char** name);
