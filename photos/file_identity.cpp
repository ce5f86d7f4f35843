// Tells whether two paths name one file (file_identity.h).
#include "photos/file_identity.h"

#include <sys/stat.h>

#include "photos/file_path.h"

namespace photos {

FileIdentity identify(const std::string& path)
{
    FileIdentity id;
    struct stat st;
    // stat follows links, so a symlink gets the device and inode of the file it leads to.
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    // With the folder known by its inode, "out/a.png" and "./out/a.png" match before the file is
    // made.
    if (stat(folder_of(path).c_str(), &st) == 0) {
        id.folder_known = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.name = name_of(path);
        return id;
    }
    id.name = path;
    return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    // Past this test both were filled in the same way, so a folder's inode is never compared with
    // a file's.
    if (a.exists != b.exists || a.folder_known != b.folder_known)
        return false;
    if (a.exists)
        return a.dev == b.dev && a.ino == b.ino;
    if (a.folder_known)
        return a.dev == b.dev && a.ino == b.ino && a.name == b.name;
    return a.name == b.name;
}

}  // namespace photos
