// Each progress mark ("w" a bank programmed, "v" a bank compared, "r" a bank
// read) reaches standard output before the work it announces, so a user
// watching a slow port sees which bank is being worked on. The run's standard
// output and its port trace go to one file, appended in the order they are
// written: a mark that is held back shows up after its bank's traffic.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

using namespace imagetest;
using testsupport::TempDir;

namespace {

struct ProgressCase {
    const char* name;
    const char* kind;
    std::vector<std::string> args;  // "%s" stands for the image file
    bool image_in_cart;             // the cartridge already holds the image
    std::string marks;              // the progress marks the run prints, in order
};

const ProgressCase cases[] = {
    {"write_macronix", "flash-16m", {"%s"}, false, "wvwvvv"},
    {"write_winbond", "flash-4m", {"%s"}, false, "wvwvvv"},
    {"verify", "mbc5", {"-v", "%s"}, true, "vv"},
    {"backup", "mbc5", {"-b", "%s.backup"}, true, "rvrv"},
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

// Console lines that end a run of progress marks.
const char* const CLOSING[] = {"write cart ok", "verify cart ok", "Backup Rom success"};

struct Mark {
    char mark;
    size_t data_writes_before;  // "W +4" trace lines before it
    size_t data_reads_before;   // "R +4" trace lines before it
};

bool is_trace_line(const std::string& s, size_t at)
{
    // "W +4 3f\n": eight bytes, always whole, as the trace is written in
    // blocks of whole lines.
    if (at + 8 > s.size())
        return false;
    return (s[at] == 'W' || s[at] == 'R') && s[at + 1] == ' ' && s[at + 2] == '+' && s[at + 4] == ' ' &&
           std::isxdigit(static_cast<unsigned char>(s[at + 5])) &&
           std::isxdigit(static_cast<unsigned char>(s[at + 6])) && s[at + 7] == '\n';
}

// Splits the shared file into the console text and, for each progress mark
// in it, how much traffic had been written before it.
std::vector<Mark> marks_in(const std::string& both, std::string& console)
{
    std::vector<Mark> marks;
    std::vector<size_t> writes_at, reads_at;  // counts before each console byte
    size_t writes = 0, reads = 0;
    for (size_t at = 0; at < both.size();) {
        if (is_trace_line(both, at)) {
            if (both.compare(at, 4, "W +4") == 0)
                ++writes;
            if (both.compare(at, 4, "R +4") == 0)
                ++reads;
            at += 8;
            continue;
        }
        console += both[at++];
        writes_at.push_back(writes);
        reads_at.push_back(reads);
    }
    // The marks are the run of w, v, r (and "." or "X") that starts a
    // console line or stands before one of the closing messages.
    size_t line = 0;
    while (line < console.size()) {
        size_t end = console.find('\n', line);
        if (end == std::string::npos)
            end = console.size();
        std::string text = console.substr(line, end - line);
        size_t marks_end = end;
        for (const char* c : CLOSING) {
            std::string m = c;
            if (text.size() >= m.size() && text.compare(text.size() - m.size(), m.size(), m) == 0)
                marks_end = end - m.size();
        }
        bool closing = console.find_first_not_of("wvr.X", line) >= marks_end;
        if (closing)
            for (size_t k = line; k < marks_end; ++k)
                if (console[k] == 'w' || console[k] == 'v' || console[k] == 'r')
                    marks.push_back({console[k], writes_at[k], reads_at[k]});
        line = end + 1;
    }
    return marks;
}

class Progress : public testing::TestWithParam<ProgressCase> {};

}  // namespace

TEST_P(Progress, EachMarkComesBeforeTheWorkOfItsBank)
{
    const ProgressCase& c = GetParam();
    TempDir dir;
    Bytes image = synthetic(2 * BANK, 0x19);
    std::string image_file = dir.file("image.gb");
    testsupport::write_file(image_file, image);
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf(c.kind), c.image_in_cart ? image : Bytes{});

    std::string both = dir.file("both.txt");
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >>\"$VEKTRACE\"", testsupport::porter_bin()};
    for (std::string a : c.args) {
        size_t at = a.find("%s");
        if (at != std::string::npos)
            a.replace(at, 2, image_file);
        argv.push_back(a);
    }
    RunResult r = testsupport::run(argv, {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}, {"VEKTRACE", both}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)), "");

    std::string console;
    std::vector<Mark> marks = marks_in(testsupport::read_text(both), console);
    std::string seen;
    for (const Mark& m : marks)
        seen += m.mark;
    ASSERT_EQ(seen, c.marks) << console;

    // Between a mark and the next one lies the work of its bank: 16 KB of
    // data writes after a "w", 16 KB of data reads after a "v" or an "r".
    // The trace reaches the file in blocks of 512 lines, so a count may be
    // short by up to one block.
    const size_t at_least = BANK - 512;
    for (size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(std::string("mark ") + std::to_string(k) + " '" + marks[k].mark + "'");
        size_t writes_next = k + 1 < marks.size() ? marks[k + 1].data_writes_before : SIZE_MAX;
        size_t reads_next = k + 1 < marks.size() ? marks[k + 1].data_reads_before : SIZE_MAX;
        if (marks[k].mark == 'w')
            EXPECT_GE(writes_next - marks[k].data_writes_before, at_least);
        else
            EXPECT_GE(reads_next - marks[k].data_reads_before, at_least);
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, Progress, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ProgressCase>& p) { return std::string(p.param.name); });
