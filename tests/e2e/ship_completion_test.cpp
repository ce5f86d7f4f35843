// The bash completion of porter, porter-photos and porter-dat, as the shell calls it:
// the words of the command line in, the candidates out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/completion.h"

using namespace testsupport;

namespace {

const std::string PORTER_SCRIPT = std::string(SOURCE_DIR) + "/package/porter.bash-completion";
const std::string PHOTOS_SCRIPT = std::string(SOURCE_DIR) + "/package/porter-photos.bash-completion";

using Words = std::vector<std::string>;

// -bsN or -lsN for the banks from `from` to 15, with the prefix given.
Words banks(const std::string& prefix, int from, int to)
{
    Words out;
    for (int n = from; n <= to; n++)
        out.push_back(prefix + std::to_string(n));
    return out;
}

Words join(Words a, const Words& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// A folder with two files and a folder whose names start alike.
struct Files {
    TempDir dir;
    Files()
    {
        write_text(dir.file("game.gb"), "");
        write_text(dir.file("camera.sav"), "");
        std::filesystem::create_directory(dir.file("gamedir"));
    }
};

struct Case {
    Words line;      // the words typed, the last one being completed
    Words expected;  // the candidates, in any order
};

}  // namespace

TEST(Completion, PorterOptionsBankFormsAndFiles)
{
    Files files;
    const Words all_files{"camera.sav", "game.gb", "gamedir"};
    const Case cases[] = {
        {{"porter", "-b"}, join({"-b", "-ba", "-bsa", "-bsc"}, banks("-bs", 0, 15))},
        {{"porter", "-bs1"}, join({"-bs1"}, banks("-bs1", 0, 5))},
        {{"porter", "-ls"}, join({"-lsa", "-lsc"}, banks("-ls", 0, 15))},
        {{"porter", "-t"}, {"-ta", "-ts", "-tsf"}},
        {{"porter", "-c"}, {"-c"}},
        {{"porter", "--"}, {"--help", "--version"}},
        {{"porter", "-b", "--"}, {}},  // they stand alone
        {{"porter", "ga"}, {"game.gb", "gamedir"}},
        {{"porter", "-b", ""}, all_files},
        {{"porter", "-lsa", "c"}, {"camera.sav"}},
        {{"porter", "-u"}, {"-u"}},
        {{"porter", "-e", "-u", "g"}, {"game.gb", "gamedir"}},  // -u takes the image
        {{"porter", "-e", ""}, {}},             // -e, -i, -ts and -tsf take no file
        {{"porter", "-ts", ""}, {}},
        {{"porter", "-e", "-l", ""}, {}},       // -l keeps -e
        {{"porter", "-i", "-v", ""}, all_files}, // a later option replaces an earlier one
        {{"porter", "game.gb", ""}, {}},        // one file at most
        {{"porter", "-b", "game.gb", "-"}, join({"-b", "-ba", "-bsa", "-bsc", "-c", "-e", "-i", "-l", "-lsa", "-lsc",
                                                  "-ta", "-ts", "-tsf", "-u", "-v"},
                                                 join(banks("-bs", 0, 15), banks("-ls", 0, 15)))},
    };
    for (const Case& c : cases) {
        CompletionResult r = complete_line(PORTER_SCRIPT, c.line, files.dir.path());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.candidates, join(c.expected, {})) << ::testing::PrintToString(c.line);
    }
}

TEST(Completion, PorterPhotosOptionsValuesSaveAndFolder)
{
    Files files;
    const Words all_files{"camera.sav", "game.gb", "gamedir"};
    const Case cases[] = {
        {{"porter-photos", "--s"}, {"--scale", "--sheet"}},
        {{"porter-photos", "--"}, {"--add", "--deleted", "--delete", "--dither", "--fit", "--force", "--help",
                                   "--in-place", "--output", "--overwrite", "--palette", "--replace", "--restore",
                                   "--scale", "--sheet", "--version"}},
        {{"porter-photos", "--d"}, {"--deleted", "--delete", "--dither"}},
        {{"porter-photos", "--palette", ""}, {"green", "grey"}},
        {{"porter-photos", "--palette", "="}, {"green", "grey"}},  // --palette=
        {{"porter-photos", "--palette", "=", "gr"}, {"green", "grey"}},
        {{"porter-photos", "--scale", ""}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {{"porter-photos", "--sheet", "ga"}, {"game.gb", "gamedir"}},
        {{"porter-photos", ""}, all_files},                             // the save
        {{"porter-photos", "camera.sav", ""}, {"gamedir"}},             // the folder
        {{"porter-photos", "--sheet", "s.png", "camera.sav", ""}, {"gamedir"}},
        {{"porter-photos", "--sheet", "=", "s.png", "camera.sav", ""}, {"gamedir"}},
        {{"porter-photos", "--scale", "2", "--deleted", "c"}, {"camera.sav"}},
        {{"porter-photos", "camera.sav", "gamedir", ""}, {}},           // nothing more
        {{"porter-photos", "--", "-x.sav", ""}, {"gamedir"}},           // after -- a name
        // The edits: pictures, photo and slot numbers, the output file; an
        // edit takes the save alone, no folder.
        {{"porter-photos", "--add", "g"}, {"game.gb", "gamedir"}},
        {{"porter-photos", "--output", "=", "c"}, {"camera.sav"}},
        {{"porter-photos", "--delete", "3"}, {"3", "30"}},
        {{"porter-photos", "--restore", "2"}, {"2", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}},
        {{"porter-photos", "--dither", ""}, {"diffusion", "none", "ordered"}},
        {{"porter-photos", "--replace", "1"}, {"1:", "10:", "11:", "12:", "13:", "14:", "15:", "16:", "17:", "18:",
                                               "19:"}},
        {{"porter-photos", "--replace", "3", ":"}, all_files},           // --replace 3:
        {{"porter-photos", "--replace", "3", ":", "ga"}, {"game.gb", "gamedir"}},
        {{"porter-photos", "--replace", "=", "3", ":", "c"}, {"camera.sav"}},
        {{"porter-photos", "--replace", "3", ":", "game.gb", "--in-place", ""}, all_files},  // the save
        {{"porter-photos", "--add", "game.gb", "--output", "o.sav", "camera.sav", ""}, {}},  // no folder
        {{"porter-photos", "--delete", "=", "4", "--in-place", "camera.sav", ""}, {}},
    };
    for (const Case& c : cases) {
        CompletionResult r = complete_line(PHOTOS_SCRIPT, c.line, files.dir.path());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.candidates, join(c.expected, {})) << ::testing::PrintToString(c.line);
    }
}

TEST(Completion, PorterDatOptionsThenTwoFiles)
{
    const std::string script = std::string(SOURCE_DIR) + "/package/porter-dat.bash-completion";
    Files files;
    const Words all_files{"camera.sav", "game.gb", "gamedir"};
    const Case cases[] = {
        {{"porter-dat", "--"}, {"--from", "--help", "--size", "--version"}},
        {{"porter-dat", "--s"}, {"--size"}},
        {{"porter-dat", "--size", ""}, {}},
        {{"porter-dat", ""}, all_files},                                  // the DAT
        {{"porter-dat", "gb.dat", "g"}, {"game.gb", "gamedir"}},          // the dump
        {{"porter-dat", "--size", "32768", "gb.dat", "c"}, {"camera.sav"}},
        {{"porter-dat", "--size", "=", "32768", "gb.dat", "c"}, {"camera.sav"}},
        {{"porter-dat", "gb.dat", "game.gb", ""}, {}},                    // nothing more
        {{"porter-dat", "--", "-x.dat", ""}, all_files},
    };
    for (const Case& c : cases) {
        CompletionResult r = complete_line(script, c.line, files.dir.path());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.candidates, join(c.expected, {})) << ::testing::PrintToString(c.line);
    }
}
