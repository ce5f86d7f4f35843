// Whether two paths name one file, by the file and not by its spelling.
#pragma once

// True when a and b are one file: the same device and inode where either is
// there (links followed), or, when neither is there yet, the same name in
// the same folder (the file both would make). Prints nothing.
bool is_same_file(const char* a, const char* b);
