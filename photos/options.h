// The command line of porter-photos.
#pragma once
#include <string>
#include <vector>

#include "photos/edit_request.h"
#include "photos/palette.h"

namespace photos {

constexpr int MAX_SCALE = 8;  // a sheet of 30 at 8 is 6592 x 5184 pixels

struct Options {
    std::string save;           // the camera save to read
    std::string dir = ".";      // where the photos go
    std::string sheet;          // --sheet FILE; empty: no contact sheet
    bool deleted = false;       // --deleted: the free slots' leftovers too
    bool force = false;         // --force: go on past a damaged photo list
    bool overwrite = false;     // --overwrite: replace existing files
    int scale = 1;              // --scale N: each pixel N x N
    Palette palette;            // --palette grey|green
    EditRequest edit;           // --add, --replace, --delete, --restore and their options
    bool help = false;          // --help
    bool version = false;       // --version
};

// Fills options from the arguments (without the program name); returns ""
// or the line that says what is wrong with them.
std::string parse_options(const std::vector<std::string>& args, Options& options);

// The usage text, ending in a newline.
std::string usage_text();

}  // namespace photos
