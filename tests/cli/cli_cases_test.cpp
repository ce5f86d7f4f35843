// The command-line cases of tests/cli: each folder CASE of a group folder
// GROUP is the test GROUP.CASE, and holds a whole run of one program written
// out as files beside each other:
//
//   args       the program (porter, porter-mkrom or porter-photos) on the
//              first line, then one argument per line
//   env        optional: KEY=VALUE lines added to the environment
//   cart.conf  optional: the emulated cartridge, made as the folder cart/ and
//              given as VEKIO=emu:cart; without it porter gets VEKIO naming a
//              folder that does not exist, so that no adapter answers
//   images     optional: one image a line, "NAME ARG...", made by
//              porter-mkrom ARG... NAME before the run ("..." groups words)
//   input/     optional: files copied into the run's folder as they are
//   out, err   what the run prints on standard output and standard error
//   status     its exit status
//   trace-end  optional: the last lines of the port trace (VEKTRACE)
//   made       optional: the files the run leaves beside its inputs
//
// A missing out, err or made means "expect nothing", a missing status 0.
// Each run takes place in a fresh folder with the arguments as written; the
// path a program was started by is shown as its name, and @VERSION@ in an
// expected file stands for the build's version. A run on an emulated
// cartridge must also make no protocol violation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "version.h"

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

const char CASES_DIR[] = SOURCE_DIR "/tests/cli";

bool read_if_there(const fs::path& path, std::string& text)
{
    if (!fs::exists(path))
        return false;
    text = testsupport::read_text(path.string());
    return true;
}

std::string text_or_empty(const fs::path& path)
{
    std::string text;
    read_if_there(path, text);
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The words of an images line: split at blanks, "..." keeping blanks inside.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string photos_bin() { return PHOTOS_BIN; }

// The built program by the name it is installed under.
std::string program_path(const std::string& name)
{
    if (name == "porter")
        return testsupport::porter_bin();
    if (name == "porter-mkrom")
        return testsupport::mkrom_bin();
    if (name == "porter-photos")
        return photos_bin();
    return "";
}

std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CliCase : public testing::Test {
public:
    explicit CliCase(fs::path folder) : folder_(std::move(folder)) {}

    void TestBody() override
    {
        std::vector<std::string> args = lines_of(text_or_empty(folder_ / "args"));
        ASSERT_FALSE(args.empty()) << folder_ << " has no args file naming the program";
        const std::string name = args[0];
        const std::string path = program_path(name);
        ASSERT_NE(path, "") << folder_ << ": no program named " << name;
        args[0] = path;

        TempDir work;
        std::vector<std::string> inputs;
        if (fs::is_directory(folder_ / "input")) {
            fs::copy(folder_ / "input", work.path(), fs::copy_options::recursive);
            inputs = folder_entries(work.path());
        }
        for (const std::string& line : lines_of(text_or_empty(folder_ / "images"))) {
            std::vector<std::string> words = words_of(line);
            if (words.empty())
                continue;
            std::vector<std::string> recipe(words.begin() + 1, words.end());
            testsupport::mkrom(work, words[0], recipe);
            inputs.push_back(words[0]);
        }

        std::map<std::string, std::string> env;
        for (const std::string& line : lines_of(text_or_empty(folder_ / "env"))) {
            size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << folder_ / "env" << ": " << line;
            env[line.substr(0, equals)] = line.substr(equals + 1);
        }
        std::string conf;
        bool cart = read_if_there(folder_ / "cart.conf", conf);
        if (cart) {
            testsupport::make_cart(work.file("cart"), conf);
            inputs.push_back("cart");
        }
        if (name == "porter" && !env.count("VEKIO"))
            env["VEKIO"] = "emu:" + work.file(cart ? "cart" : "no-cartridge-here");
        std::string trace_end;
        bool traced = read_if_there(folder_ / "trace-end", trace_end);
        if (traced) {
            env["VEKTRACE"] = work.file("trace.txt");
            inputs.push_back("trace.txt");
        }

        RunResult r = testsupport::run(args, env, work.path());
        replace_all(r.out, path, name);
        replace_all(r.err, path, name);

        std::string status_text = text_or_empty(folder_ / "status");
        int status = status_text.empty() ? 0 : std::stoi(status_text);
        EXPECT_EQ(r.out, expected("out")) << folder_ / "out";
        EXPECT_EQ(r.err, expected("err")) << folder_ / "err";
        EXPECT_EQ(r.status, status) << folder_ / "status";

        if (traced) {
            std::vector<std::string> want = lines_of(trace_end);
            std::vector<std::string> got = testsupport::read_trace(work.file("trace.txt"));
            ASSERT_GE(got.size(), want.size()) << folder_ / "trace-end";
            EXPECT_EQ(std::vector<std::string>(got.end() - static_cast<long>(want.size()), got.end()), want)
                << folder_ / "trace-end";
        }
        if (cart && fs::exists(work.file("cart/report.txt"))) {
            EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(work.file("cart/report.txt"))));
        }

        std::vector<std::string> left = lines_of(text_or_empty(folder_ / "made"));
        left.insert(left.end(), inputs.begin(), inputs.end());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(folder_entries(work.path()), left) << folder_ / "made";
    }

private:
    std::string expected(const char* file) const
    {
        std::string text = text_or_empty(folder_ / file);
        replace_all(text, "@VERSION@", PORTER_VERSION);
        return text;
    }

    fs::path folder_;
};

// The folders in folder, in name order.
std::vector<fs::path> subfolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory())
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// One test per case folder, in name order.
void register_cases()
{
    for (const fs::path& group : subfolders(CASES_DIR)) {
        for (const fs::path& folder : subfolders(group)) {
            std::string suite = group.filename().string();
            std::string test = folder.filename().string();
            testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, folder.string().c_str(), 1,
                                  [folder]() -> testing::Test* { return new CliCase(folder); });
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    register_cases();
    return RUN_ALL_TESTS();
}
