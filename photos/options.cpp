#include "photos/options.h"

namespace photos {

namespace {

bool parse_scale(const std::string& text, int& scale)
{
    if (text.empty() || text.size() > 2)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > MAX_SCALE)
        return false;
    scale = value;
    return true;
}

}  // namespace

std::string usage_text()
{
    return "usage: porter-photos [--deleted] [--sheet FILE] [--scale N] [--palette grey|green]\n"
           "                     [--force] [--overwrite] SAVE [DIR]\n"
           "Writes the photos of a Pocket Camera save (porter -bsc) as DIR/photo-NN.png.\n"
           "  --deleted          also the leftovers of free slots, as DIR/free-slot-SS.png\n"
           "  --sheet FILE       a contact sheet of every photo, six to a row, as FILE\n"
           "  --scale N          each pixel as N x N pixels (1-8, default 1)\n"
           "  --palette NAME     grey (default) or green, the original handheld's shades\n"
           "  --force            go on with the slots it can in a damaged save\n"
           "  --overwrite        replace files that exist already\n";
}

std::string parse_options(const std::vector<std::string>& args, Options& options)
{
    std::vector<std::string> names;
    bool options_end = false;
    for (size_t k = 0; k < args.size(); k++) {
        const std::string& arg = args[k];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // --name=value or --name value for the options that take a value.
        std::string name = arg, value;
        bool has_value = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        bool takes_value = name == "--sheet" || name == "--scale" || name == "--palette";
        if (takes_value && !has_value) {
            if (k + 1 == args.size())
                return name + " needs a value";
            value = args[++k];
        } else if (!takes_value && has_value) {
            return name + " takes no value";
        }

        if (name == "--deleted") {
            options.deleted = true;
        } else if (name == "--force") {
            options.force = true;
        } else if (name == "--overwrite") {
            options.overwrite = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--sheet") {
            if (value.empty())
                return "--sheet needs a file name";
            options.sheet = value;
        } else if (name == "--scale") {
            if (!parse_scale(value, options.scale))
                return "--scale takes a whole number from 1 to " + std::to_string(MAX_SCALE) + ", not '" + value + "'";
        } else if (name == "--palette") {
            if (!Palette::from_name(value, options.palette))
                return "--palette is grey or green, not '" + value + "'";
        } else {
            return "unknown option " + arg;
        }
    }
    if (options.help || options.version)
        return "";
    if (names.empty())
        return "no camera save named";
    if (names.size() > 2)
        return "too many names: one save and at most one folder";
    options.save = names[0];
    if (names.size() == 2) {
        if (names[1].empty())
            return "the folder name is empty";
        options.dir = names[1];
        // "out/" names the folder out; its files are out/photo-01.png, not out//...
        while (options.dir.size() > 1 && options.dir.back() == '/')
            options.dir.pop_back();
    }
    return "";
}

}  // namespace photos
