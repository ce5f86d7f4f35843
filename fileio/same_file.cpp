// Whether two paths name one file, by the file and not by its spelling.
#include "fileio/same_file.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstring>

#include "fileio/path_parts.h"

bool is_same_file(const char* a, const char* b)
{
    struct stat sa;
    struct stat sb;
    bool a_exists = stat(a, &sa) == 0;
    bool b_exists = stat(b, &sb) == 0;
    if (a_exists || b_exists)
        return a_exists && b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char folder_a[PATH_MAX];
    char folder_b[PATH_MAX];
    const char* name_a;
    const char* name_b;
    if (split_path(a, folder_a, sizeof folder_a, &name_a) != 0 ||
        split_path(b, folder_b, sizeof folder_b, &name_b) != 0 || std::strcmp(name_a, name_b) != 0)
        return false;
    return stat(folder_a, &sa) == 0 && stat(folder_b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
