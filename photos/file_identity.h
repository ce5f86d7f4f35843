// Whether two paths name one file: the same device and inode where the file
// exists, else the same folder and name, as a file about to be made.
#pragma once
#include <sys/types.h>

#include <string>

namespace photos {

struct FileIdentity {
    bool exists = false;  // dev and ino are the file's own (links followed)
    dev_t dev = 0;        // else the folder's, with the name
    ino_t ino = 0;
    bool folder_known = false;  // false: neither exists; the path is compared as written
    std::string name;           // the name in its folder, or the whole path
};

FileIdentity identify(const std::string& path);
bool same_file(const FileIdentity& a, const FileIdentity& b);

}  // namespace photos
