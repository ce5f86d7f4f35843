/*
 * Turns the argument list into an Options, or into one line that says why it cannot. parse_options
 * walks the arguments once, sorting them into names and options and checking each value as it
 * comes; rules that span several options wait until the walk is over, most of them in
 * check_edit_options. A non-empty return means failure, and options may be partly filled by then.
 */
#include "photos/options.h"

namespace photos {

namespace {

constexpr int SLOTS_GIVEN = 30;  // photo numbers 1-30, slots 0-29

// One or two decimal digits.
bool parse_two_digits(const std::string& text, int& value)
{
    // The length cap also rules out overflow. A sign or a blank fails the digit test below, so
    // "-1" is refused, while "07" reads as 7.
    if (text.empty() || text.size() > 2)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool parse_scale(const std::string& text, int& scale)
{
    // Parsed into a local because parse_two_digits leaves what it has read behind when it fails
    // ("4x" leaves 4); scale changes only on success.
    int value = 0;
    if (!parse_two_digits(text, value) || value < 1 || value > MAX_SCALE)
        return false;
    scale = value;
    return true;
}

// A whole number from low to high, one or two digits.
bool parse_number(const std::string& text, int low, int high, int& number)
{
    // As in parse_scale, number stays as it was unless the whole text is good and in range.
    int value = 0;
    if (!parse_two_digits(text, value) || value < low || value > high)
        return false;
    number = value;
    return true;
}

// Options an export takes and an edit does not.
bool export_only(const std::string& name)
{
    // --overwrite is not among these, as an edit with --output takes it too.
    return name == "--sheet" || name == "--deleted" || name == "--scale" || name == "--palette" || name == "--force";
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

std::string parse_options(const std::vector<std::string>& args, Options& options)
{
    std::vector<std::string> names;
    std::vector<std::string> exported;  // export options given
    bool options_end = false;
    for (size_t k = 0; k < args.size(); k++) {
        const std::string& arg = args[k];
        // A lone "-" and an empty argument are too short for an option and count as names. After
        // "--" everything is a name, even a second "--", so a save called "-x.sav" can be given.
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
        // Only the first "=" splits, so "--add=a=b.png" has the value "a=b.png". An argument with
        // a single dash is not split.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        // A new option with a value has to be listed here as well as in the chain below; otherwise
        // its "=value" form is refused and a separate value is read as a name.
        bool takes_value = name == "--sheet" || name == "--scale" || name == "--palette" || name == "--add" ||
                           name == "--replace" || name == "--delete" || name == "--restore" ||
                           name == "--output" || name == "--dither";
        if (takes_value && !has_value) {
            if (k + 1 == args.size())
                return name + " needs a value";
            // The next argument is taken whatever it looks like, so "--sheet --force" names a file
            // "--force". Moving k on keeps the loop from reading it a second time.
            value = args[++k];
        } else if (!takes_value && has_value) {
            return name + " takes no value";
        }

        // Kept by name because the values cannot tell: "--scale 1" equals the default, yet is
        // still refused beside an edit.
        if (export_only(name))
            exported.push_back(name);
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
            // "--sheet=" counts as having a value, so an empty one gets this far.
            if (value.empty())
                return "--sheet needs a file name";
            options.sheet = value;
        } else if (name == "--scale") {
            if (!parse_scale(value, options.scale))
                return "--scale takes a whole number from 1 to " + std::to_string(MAX_SCALE) + ", not '" + value + "'";
        } else if (name == "--palette") {
            if (!Palette::from_name(value, options.palette))
                return "--palette is grey or green, not '" + value + "'";
        } else if (name == "--add") {
            if (value.empty())
                return "--add needs a picture";
            // Adds and restores go into one list, which keeps their order relative to each other.
            options.edit.listings.push_back({false, 0, value});
        } else if (name == "--replace") {
            size_t colon = value.find(':');
            // The first colon splits, so "3:a:b.png" is photo 3 and "a:b.png". With no colon, npos
            // + 1 would wrap to 0 and substr would return the whole value, hence the test.
            Replacement r{0, colon == std::string::npos ? "" : value.substr(colon + 1)};
            if (colon == std::string::npos || !parse_number(value.substr(0, colon), 1, SLOTS_GIVEN, r.number) ||
                r.picture.empty())
                return "--replace takes N:PICTURE, N a photo number from 1 to 30, not '" + value + "'";
            options.edit.replacements.push_back(r);
        } else if (name == "--delete") {
            int number = 0;
            if (!parse_number(value, 1, SLOTS_GIVEN, number))
                return "--delete takes a photo number from 1 to 30, not '" + value + "'";
            options.edit.deletions.push_back(number);
        } else if (name == "--restore") {
            int slot = 0;
            // Slots count from 0 and photo numbers from 1, so the range is 0-29 here.
            if (!parse_number(value, 0, SLOTS_GIVEN - 1, slot))
                return "--restore takes a slot number from 0 to 29, not '" + value + "'";
            options.edit.listings.push_back({true, slot, ""});
        } else if (name == "--output") {
            if (value.empty())
                return "--output needs a file name";
            // When given twice the last one wins, unlike the edits, which add up.
            options.edit.output = value;
        } else if (name == "--in-place") {
            options.edit.in_place = true;
        } else if (name == "--fit") {
            options.edit.fit = Fit::Letterbox;
            options.edit.fit_given = true;
        } else if (name == "--dither") {
            if (!dither_from_name(value, options.edit.dither))
                return "--dither is none, ordered or diffusion, not '" + value + "'";
            options.edit.dither_given = true;
        } else {
            return "unknown option " + arg;
        }
    }
    // Help and version need no save, so they skip the checks on names and edits; a bad option
    // anywhere on the line has already returned its error.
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
    // An edit with two names was refused above, so the second name here is an export's folder.
    if (names.size() == 2) {
        if (names[1].empty())
            return "the folder name is empty";
        // Trailing slashes are dropped until one character is left, so the root stays "/".
        options.dir = names[1];
        // "out/" names the folder out; its files are out/photo-01.png, not out//...
        while (options.dir.size() > 1 && options.dir.back() == '/')
            options.dir.pop_back();
    }
    return "";
}

}  // namespace photos
