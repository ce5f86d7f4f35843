// The files a command names that it cannot use: an input that is not a
// regular file is refused at once (a FIFO is never waited on), an output
// name that can never be made is refused before the cartridge is read, a
// read-only output is never replaced, and every "file not found!" and
// "open error !!!" has one line on standard error beside it naming the
// file, the reason and what to do. Standard output keeps its text.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

namespace filereasons {

using namespace imagetest;
using testsupport::TempDir;

// A flash cartridge with RAM, for every command that reads a file; a
// ceiling on the run's time, so that a run that waits on a FIFO fails the
// test instead of holding it.
RunResult run_bounded(const std::vector<std::string>& args, const std::string& cart)
{
    std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "60", testsupport::porter_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{{"VEKPORT", "378"}};
    if (!cart.empty())
        env["VEKIO"] = "emu:" + cart;
    return testsupport::run(argv, env);
}

struct InputCase {
    std::vector<std::string> args;  // "%f" is the input
    bool offline;                   // -c: no cartridge
};

const std::vector<InputCase> INPUT_COMMANDS = {
    {{"-c", "%f"}, true},  {{"-v", "%f"}, false},   {{"%f"}, false},   {{"-l", "%f"}, false},
    {{"-u", "%f"}, false}, {{"-lsa", "%f"}, false}, {{"-ls0", "%f"}, false}, {{"-ta", "%f"}, false},
};

std::vector<std::string> with_file(std::vector<std::string> args, const std::string& path)
{
    for (std::string& a : args)
        if (a == "%f")
            a = path;
    return args;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// A FIFO, a device and a missing file as the input of every command that
// reads one: "file not found!" at once, and one line that says why.
TEST(FileReasons, AnInputThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, conf("flash-16m"));
    std::string fifo = tmp.file("image.gb");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Input {
        std::string path;
        std::string says;
    };
    const std::vector<Input> inputs = {
        {fifo, "porter: " + fifo + " is a FIFO, not a regular file; porter reads only a regular file "
               "(copy it into one first)\n"},
        {"/dev/zero", "porter: /dev/zero is a device, not a regular file; porter reads only a regular file "
                      "(copy it into one first)\n"},
        {tmp.file("none.gb"), "porter: cannot open " + tmp.file("none.gb") +
                                  ": No such file or directory; check the name and its permissions\n"},
    };
    for (const Input& in : inputs) {
        for (const InputCase& c : INPUT_COMMANDS) {
            std::vector<std::string> args = with_file(c.args, in.path);
            SCOPED_TRACE(joined(args));
            RunResult r = run_bounded(args, c.offline ? "" : cart);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("file not found!\a\n"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("file length="), std::string::npos) << r.out;
            EXPECT_EQ(r.err, in.says);
        }
    }
}

// An output name that can never be made is refused before a bank is read,
// with the reason; so is a read-only file, which keeps its bytes.
TEST(FileReasons, AnOutputThatCannotBeWrittenIsRefusedBeforeTheCartridgeIsRead)
{
    TempDir tmp;
    std::string cart = tmp.file("cart");
    testsupport::make_cart(cart, "cartridge = mbc5\nram_banks = 4\n", synthetic(0x40000, 0x1B));
    std::string kept = tmp.file("kept.sav");
    testsupport::write_file(kept, Bytes(100, 0x42));
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    std::string long_name = tmp.file(std::string(300, 'n') + ".gb");
    struct Case {
        std::string option;
        std::string path;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"-b", "", "porter: cannot write '': No such file or directory; name the output file\n"},
        {"-bsa", "", "porter: cannot write '': No such file or directory; name the output file\n"},
        {"-b", long_name,
         "porter: cannot write " + long_name + ": File name too long; name a shorter file\n"},
        {"-b", tmp.file("no/such/folder.gb"),
         "porter: cannot write " + tmp.file("no/such/folder.gb") +
             ": No such file or directory; check the name and the folder's permissions\n"},
        {"-b", kept,
         "porter: cannot write " + kept + ": it is read-only; porter does not replace a read-only file: "
                                          "make it writable or name another file\n"},
        {"-bsa", kept,
         "porter: cannot write " + kept + ": it is read-only; porter does not replace a read-only file: "
                                          "make it writable or name another file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " '" + c.path + "'");
        RunResult r = run_on({c.option, c.path}, cart);
        EXPECT_EQ(r.status, 0) << r.err;
        // Not a bank read: no progress mark, no closing line of a backup.
        size_t at = r.out.find("open error !!!");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at), "open error !!!\a\n") << r.out;
        EXPECT_EQ(r.out.find("rv"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{});
    }
    EXPECT_EQ(testsupport::read_file(kept), Bytes(100, 0x42));
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace filereasons
