// make demo's script run as the Makefile runs it, in a temporary folder
// whose name holds a space and a quote: every command it shows pastes into
// a shell as the words it ran, it says what the files it compares are, and
// it removes its folder at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

using namespace testsupport;

namespace {

// The words a shell makes of line: bash itself reads it.
std::vector<std::string> words_of(const std::string& line)
{
    RunResult r = run({"/bin/bash", "-c", "words() { printf '%s\\0' \"$@\"; }; words " + line});
    std::vector<std::string> words;
    std::string word;
    for (char c : r.out) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

}  // namespace

TEST(Demo, EachCommandPastesAsShownAndTheFolderGoes)
{
    TempDir tmp;
    std::string odd = tmp.file("a b's");
    std::filesystem::create_directory(odd);
    RunResult r = run({"/bin/bash", std::string(SOURCE_DIR) + "/tools/demo.sh", BUILD_DIR}, {{"TMPDIR", odd}},
                      SOURCE_DIR);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(odd)) << "the demo's folder is left";

    std::string folder = odd + "/porter-demo-";
    EXPECT_NE(r.out.find("The demo works in " + folder), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", which it removes at the end.\n"), std::string::npos);
    EXPECT_NE(r.out.find("Removing the demo's folder " + folder), std::string::npos);
    for (const char* said : {"Comparing demo.gb (the image written) with header.gb (the -b backup):\n",
                             "Comparing demo.gb (the image written) with full.gb (the -ba backup of the whole chip):\n",
                             "Comparing rest.bin (the -ba backup past the image's 524288 bytes) with erased.bin "
                             "(1572864 bytes of 0xff, an erased chip):\n"})
        EXPECT_NE(r.out.find(said), std::string::npos) << said;

    // Each command shown, read back by a shell: the title stays one word,
    // and every path into the folder keeps its space and its quote.
    std::istringstream lines(r.out);
    std::string line;
    size_t shown = 0;
    bool title_seen = false;
    while (std::getline(lines, line)) {
        if (line.rfind("$ ", 0) != 0)
            continue;
        shown++;
        std::string command = line.substr(2);
        size_t pipe = command.find(" | ");
        if (pipe != std::string::npos)
            command = command.substr(pipe + 3);
        size_t redirect = command.find(" > ");
        if (redirect != std::string::npos)
            command = command.substr(0, redirect) + " " + command.substr(redirect + 3);
        std::vector<std::string> words = words_of(command);
        ASSERT_FALSE(words.empty()) << line;
        for (const std::string& w : words) {
            if (w.find("porter-demo-") != std::string::npos) {
                EXPECT_TRUE(w.rfind(odd, 0) == 0 || w.rfind("VEKIO=emu:" + odd, 0) == 0) << line << " -> " << w;
            }
            if (w == "PORTER DEMO")
                title_seen = true;
        }
        EXPECT_TRUE(words[0] == "export" || words[0] == "cmp" || words[0] == "tr" || words[0] == "tail" ||
                    std::filesystem::exists(words[0]))
            << line;
    }
    EXPECT_GE(shown, 10u) << r.out;
    EXPECT_TRUE(title_seen);
}
