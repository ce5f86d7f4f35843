// The command line as the entry reads it: which command letter, file name
// and RAM bank number each argument list gives. The lists that end with the
// usage text and status 2 are cases of tests/cli/porter_usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/porter.h"
#include "front/state.h"

namespace {

// argv as the process would receive it: the program name first.
struct Argv {
    explicit Argv(const std::vector<std::string>& args) : strings{"porter"}
    {
        strings.insert(strings.end(), args.begin(), args.end());
        for (auto& s : strings)
            pointers.push_back(&s[0]);
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

struct Accepted {
    std::vector<std::string> args;
    char cmd;
    const char* file;  // null: no file name
    int bank;
    bool malformed_bank = false;  // the one-bank commands refuse to run
};

void PrintTo(const Accepted& c, std::ostream* os)
{
    for (const auto& a : c.args)
        *os << a << ' ';
}

class ParseAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ParseAccepted, SetsLetterFileAndBank)
{
    const Accepted& c = GetParam();
    Argv a(c.args);
    parse_args(a.argc(), a.argv());
    EXPECT_EQ(cmd, static_cast<uint8_t>(c.cmd));
    if (c.file)
        EXPECT_STREQ(file_name, c.file);
    else
        EXPECT_EQ(file_name, nullptr);
    EXPECT_EQ(sram_bank_num, c.bank);
    EXPECT_EQ(sram_bank_malformed, c.malformed_bank);
}

INSTANTIATE_TEST_SUITE_P(
    OptionTable, ParseAccepted,
    testing::Values(
        // Every row of the option table.
        Accepted{{"game.gb"}, 'w', "game.gb", 0},
        Accepted{{"-l", "game.gb"}, 'w', "game.gb", 0},
        Accepted{{"-lsa", "save.sav"}, 'L', "save.sav", 0},
        Accepted{{"-lsc", "cam.sav"}, 'Y', "cam.sav", 0},
        Accepted{{"-ls3", "b3.sav"}, 'l', "b3.sav", 3},
        Accepted{{"-b", "out.gb"}, 'b', "out.gb", 0},
        Accepted{{"-ba", "out.gb"}, 'B', "out.gb", 0},
        Accepted{{"-bsa", "save.sav"}, 'R', "save.sav", 0},
        Accepted{{"-bsc", "cam.sav"}, 'X', "cam.sav", 0},
        Accepted{{"-bs5", "b5.sav"}, 'r', "b5.sav", 5},
        Accepted{{"-ts"}, 't', nullptr, 0},
        Accepted{{"-tsf"}, 'T', nullptr, 0},
        Accepted{{"-ta", "game.gb"}, 'A', "game.gb", 0},
        Accepted{{"-c", "game.gb"}, 'c', "game.gb", 0},
        Accepted{{"-e"}, 'e', nullptr, 0},
        Accepted{{"-i"}, 'i', nullptr, 0},
        Accepted{{"-v", "game.gb"}, 'v', "game.gb", 0},
        Accepted{{"-u", "game.gb"}, 'u', "game.gb", 0},
        Accepted{{"game.gb", "-u", "-l"}, 'u', "game.gb", 0},
        // Bank numbers: one or two digits and nothing more; anything else
        // sets the letter, leaves the number alone and marks it as no bank.
        Accepted{{"-ls12"}, 'l', nullptr, 12},
        Accepted{{"-ls07"}, 'l', nullptr, 7},
        Accepted{{"-ls1x"}, 'l', nullptr, 0, true},
        Accepted{{"-ls123"}, 'l', nullptr, 0, true},
        Accepted{{"-ls015"}, 'l', nullptr, 0, true},
        Accepted{{"-lsq"}, 'l', nullptr, 0, true},
        Accepted{{"-lsb"}, 'l', nullptr, 0, true},
        Accepted{{"-ls-1"}, 'l', nullptr, 0, true},
        Accepted{{"-lsa5"}, 'l', nullptr, 0, true},
        Accepted{{"-bs99"}, 'r', nullptr, 99},
        Accepted{{"-bs0"}, 'r', nullptr, 0},
        Accepted{{"-bsab"}, 'r', nullptr, 0, true},
        Accepted{{"-bs7", "-bsq"}, 'r', nullptr, 7, true},
        Accepted{{"-bsq", "-bs7"}, 'r', nullptr, 7},
        Accepted{{"-ls4", "-bs2"}, 'r', nullptr, 2},
        // Later options overwrite earlier ones; -l keeps what came before.
        Accepted{{"-e", "-l", "file"}, 'e', "file", 0},
        Accepted{{"-l", "-e"}, 'e', nullptr, 0},
        Accepted{{"game.gb", "-b"}, 'b', "game.gb", 0},
        Accepted{{"-b", "-v", "-i", "-c", "x"}, 'c', "x", 0}));

}  // namespace
