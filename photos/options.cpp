// The command line of porter-photos read with getopt_long over one table of
// long options, and checked as a whole: an export or an edit, never both.
#include "photos/options.h"

#include <getopt.h>

#include <cstring>

#include "cli/long_options.h"

namespace photos {

namespace {

constexpr int SLOTS_GIVEN = 30;  // photo numbers 1-30, slots 0-29

// A whole number from low to high, in one or two decimal digits (two
// characters leave no room for a "0x" and a digit).
bool parse_number(const std::string& text, int low, int high, int& number)
{
    uint64_t value = 0;
    if (text.size() > 2 || !read_number(text, static_cast<uint64_t>(high), value) || value < uint64_t(low))
        return false;
    number = static_cast<int>(value);
    return true;
}

}  // namespace

std::string usage_text()
{
    // The scale range 1-8 is spelled out in this text, so a change to MAX_SCALE has to be repeated
    // here; the --scale error message builds its own from the constant.
    return "usage: porter-photos [--deleted] [--sheet FILE] [--scale N] [--palette grey|green]\n"
           "                     [--force] [--overwrite] SAVE [DIR]\n"
           "       porter-photos EDIT... (--output FILE [--overwrite] | --in-place)\n"
           "                     [--fit] [--dither none|ordered|diffusion] SAVE\n"
           "Writes the photos of a Pocket Camera save (porter -bsc) as DIR/photo-NN.png.\n"
           "  --deleted          also the leftovers of free slots, as DIR/free-slot-SS.png\n"
           "  --sheet FILE       a contact sheet of every photo, six to a row, as FILE\n"
           "  --scale N          each pixel as N x N pixels (1-8, default 1)\n"
           "  --palette NAME     grey (default) or green, the original handheld's shades\n"
           "  --force            go on with the slots it can in a damaged save\n"
           "  --overwrite        replace files that exist already\n"
           "Or edits the save for porter -lsc, writing no photos; the edits (each may repeat):\n"
           "  --add PICTURE      a PNG picture as a new photo, numbered after the others\n"
           "  --replace N:PICTURE  photo N's picture replaced, its number kept\n"
           "  --delete N         photo N deleted, as the camera deletes (later ones renumbered)\n"
           "  --restore SS       the leftover in free slot SS (free-slot-SS.png) listed again\n"
           "  --output FILE      where the edited save goes; --in-place: over SAVE\n"
           "  --fit              letterbox a picture in the frame (default: cover and crop)\n"
           "  --dither NAME      ordered (default, as the camera), diffusion or none\n";
}

namespace {

// An edit writes one save and no photos; an export takes none of an edit's options.
std::string check_edit_options(const Options& options, const std::vector<std::string>& exported, size_t names)
{
    const EditRequest& e = options.edit;
    // Without an edit the run is an export, and options that serve only an edit are refused rather
    // than ignored.
    if (!e.any()) {
        if (!e.output.empty() || e.in_place)
            return std::string(e.in_place ? "--in-place" : "--output") +
                   " needs an edit: --add, --replace, --delete or --restore";
        // The two given flags are needed because fit and dither hold valid defaults: "--dither
        // ordered" sets the value that is there already.
        if (e.fit_given || e.dither_given)
            return std::string(e.fit_given ? "--fit" : "--dither") + " needs a picture: --add or --replace";
        return "";
    }
    if (!exported.empty())
        return exported.front() + " is for writing photos, not for an edit";
    // names counts the save as well, so 2 means that a folder was given.
    if (names > 1)
        return "an edit writes no photos: one save, and no folder";
    // This check and the next leave exactly one destination, a file or the save itself.
    if (e.output.empty() && !e.in_place)
        return "an edit needs --output FILE, or --in-place to replace the save";
    if (!e.output.empty() && e.in_place)
        return "--output and --in-place do not go together";
    return "";
}

}  // namespace

namespace {

// The options without a letter of their own.
enum Code {
    DELETED = 256, FORCE, OVERWRITE, VERSION, SHEET, SCALE, PALETTE, ADD, REPLACE, DELETE, RESTORE, OUTPUT,
    IN_PLACE, FIT, DITHER,
};

// "-" first: the names come back in their order, among the options.
constexpr char SHORT_OPTIONS[] = "-:h";
const option LONG_OPTIONS[] = {
    {"deleted", no_argument, nullptr, DELETED},
    {"force", no_argument, nullptr, FORCE},
    {"overwrite", no_argument, nullptr, OVERWRITE},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {"sheet", required_argument, nullptr, SHEET},
    {"scale", required_argument, nullptr, SCALE},
    {"palette", required_argument, nullptr, PALETTE},
    {"add", required_argument, nullptr, ADD},
    {"replace", required_argument, nullptr, REPLACE},
    {"delete", required_argument, nullptr, DELETE},
    {"restore", required_argument, nullptr, RESTORE},
    {"output", required_argument, nullptr, OUTPUT},
    {"in-place", no_argument, nullptr, IN_PLACE},
    {"fit", no_argument, nullptr, FIT},
    {"dither", required_argument, nullptr, DITHER},
    {nullptr, 0, nullptr, 0},
};

// Options an export takes and an edit does not.
bool export_only(int code)
{
    return code == SHEET || code == DELETED || code == SCALE || code == PALETTE || code == FORCE;
}

// Takes one option that getopt_long answered with code (its value in
// value); returns "" or the line that says what is wrong with it.
std::string take_option(int code, const std::string& value, Options& options)
{
    switch (code) {
    case DELETED:
        options.deleted = true;
        break;
    case FORCE:
        options.force = true;
        break;
    case OVERWRITE:
        options.overwrite = true;
        break;
    case 'h':
        options.help = true;
        break;
    case VERSION:
        options.version = true;
        break;
    case SHEET:
        if (value.empty())
            return "--sheet needs a file name";
        options.sheet = value;
        break;
    case SCALE:
        if (!parse_number(value, 1, MAX_SCALE, options.scale))
            return "--scale takes a whole number from 1 to " + std::to_string(MAX_SCALE) + ", not '" + value + "'";
        break;
    case PALETTE:
        if (!Palette::from_name(value, options.palette))
            return "--palette is grey or green, not '" + value + "'";
        break;
    case ADD:
        if (value.empty())
            return "--add needs a picture";
        options.edit.listings.push_back({false, 0, value});
        break;
    case REPLACE: {
        size_t colon = value.find(':');
        Replacement r{0, colon == std::string::npos ? "" : value.substr(colon + 1)};
        if (colon == std::string::npos || !parse_number(value.substr(0, colon), 1, SLOTS_GIVEN, r.number) ||
            r.picture.empty())
            return "--replace takes N:PICTURE, N a photo number from 1 to 30, not '" + value + "'";
        options.edit.replacements.push_back(r);
        break;
    }
    case DELETE: {
        int number = 0;
        if (!parse_number(value, 1, SLOTS_GIVEN, number))
            return "--delete takes a photo number from 1 to 30, not '" + value + "'";
        options.edit.deletions.push_back(number);
        break;
    }
    case RESTORE: {
        int slot = 0;
        if (!parse_number(value, 0, SLOTS_GIVEN - 1, slot))
            return "--restore takes a slot number from 0 to 29, not '" + value + "'";
        options.edit.listings.push_back({true, slot, ""});
        break;
    }
    case OUTPUT:
        if (value.empty())
            return "--output needs a file name";
        // One edited save is written: a second name would silently win.
        if (!options.edit.output.empty())
            return "--output is given twice ('" + options.edit.output + "' and '" + value + "'): an edit writes one save";
        options.edit.output = value;
        break;
    case IN_PLACE:
        options.edit.in_place = true;
        break;
    case FIT:
        options.edit.fit = Fit::Letterbox;
        options.edit.fit_given = true;
        break;
    case DITHER:
        if (!dither_from_name(value, options.edit.dither))
            return "--dither is none, ordered or diffusion, not '" + value + "'";
        options.edit.dither_given = true;
        break;
    }
    return "";
}

}  // namespace

std::string parse_options(const std::vector<std::string>& args, Options& options)
{
    // getopt_long reads a program's argument vector: the program name, the
    // arguments, a null pointer.
    std::vector<std::string> words = args;
    std::vector<char*> argv{const_cast<char*>("porter-photos")};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    std::vector<std::string> names;
    std::vector<std::string> exported;  // export options given
    opterr = 0;
    optind = 0;  // a fresh scan, also for a second call in one process
    for (;;) {
        int at = optind == 0 ? 1 : optind;
        int index = -1;
        int code = getopt_long(argc, argv.data(), SHORT_OPTIONS, LONG_OPTIONS, &index);
        if (code == -1)
            break;
        if (index >= 0 && !spelled_out(argv[at], LONG_OPTIONS[index].name))
            return "unknown option " + std::string(argv[at]);
        if (code == 1) {
            names.push_back(optarg);
            continue;
        }
        if (code == ':')
            return option_name(LONG_OPTIONS, optopt) + " needs a value";
        if (code == '?') {
            // An unknown option, or a value given to a long option that takes none.
            if (optopt != 0 && std::strncmp(argv[at], "--", 2) == 0)
                return option_name(LONG_OPTIONS, optopt) + " takes no value";
            return "unknown option " + std::string(argv[at]);
        }
        if (export_only(code))
            exported.push_back(option_name(LONG_OPTIONS, code));
        std::string failure = take_option(code, optarg != nullptr ? optarg : "", options);
        if (!failure.empty())
            return failure;
    }
    // Everything after "--" is a name.
    for (int k = optind; k < argc; k++)
        names.push_back(argv[k]);
    if (options.help || options.version)
        return "";
    if (names.empty())
        return "no camera save named";
    if (names.size() > 2)
        return "too many names: one save and at most one folder";
    options.save = names[0];
    std::string failure = check_edit_options(options, exported, names.size());
    if (!failure.empty())
        return failure;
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
