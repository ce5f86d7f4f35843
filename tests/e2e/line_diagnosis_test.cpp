// Which contact is dirty: every cartridge line held at 0 and at 1, bridged
// neighbours and an unreliable data line, on an MBC1, an MBC5 and a flash
// cartridge, through -b and -v of the image; the line porter names on
// standard error, and what the backup ends with. And the other side: no
// clean run of a real or a realistic image ever names a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using namespace testsupport;

constexpr size_t IMAGE_BYTES = 0x20000;  // 8 banks: small, and enough for every bank pattern

// A 128 KB image of the type, whose byte at 0x2000 (what a held /RD ANDs
// into the bank numbers written there) leaves some banks neither 0 nor 1.
Bytes table_image(uint8_t type)
{
    // Everything but the type is the same from one call to the next, so the tests on different
    // cartridge kinds work on like images.
    romgen::Options o;
    o.type = type;
    // Size code 2 stands for 0x8000 << 2 = 0x20000 bytes, which is 8 banks of 0x4000.
    o.rom_code = 2;
    o.title = "CONTACTS";
    Bytes img = romgen::make(o);
    // 0x05 is binary 101. ANDed into a bank number it turns 6 into 4 and 7 into 5, while 2 and 3
    // become 0 and 1, so a held /RD gives a bank pattern that differs from simply being stuck in
    // banks 0 and 1.
    img[0x2000] = 0x05;
    // Has to follow the patch above, because the byte at 0x2000 counts towards the global
    // checksum.
    romgen::fix_checksums(img);
    return img;
}

// The lines named on standard error, as "A10:1", "D2+D3", "D5~".
std::vector<std::string> named(const std::string& err)
{
    // Walks the text message by message. "porter: data line D3 (pin 25) stuck at 0: ..." gives
    // name "D3" and rest "stuck at 0: ...", and so "D3:0". A message that opens with "maybe" is
    // parsed the same way, since the search is for " line " and not for a fixed start.
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = err.find("porter: ", pos)) != std::string::npos) {
        // If the last message has no newline, end is npos; the next find from there fails and the
        // loop stops.
        size_t end = err.find('\n', pos);
        std::string line = err.substr(pos, end - pos);
        pos = end;
        // The closing line about equally good explanations repeats contacts that already had a
        // message of their own.
        if (line.rfind("porter: these ", 0) == 0)
            continue;
        // A message that lacks either marker is about something other than a contact and is passed
        // over.
        size_t at = line.find(" line ");
        size_t pin = line.find(" (pin ");
        if (at == std::string::npos || pin == std::string::npos)
            continue;
        std::string name = line.substr(at + 6, pin - at - 6);
        // Messages write /RD, while the emulator's settings and the fault names in these tests
        // write RD. Without this, the comparison with the injected fault would fail for the
        // control lines.
        if (name[0] == '/')
            name.erase(0, 1);
        // Skips the ") " that closes the pin number. From here on, the first " (pin" in rest
        // belongs to the partner of a bridge, not to the line already read.
        std::string rest = line.substr(line.find(')', pin) + 2);
        // "stuck at " is 9 characters long, so the character at index 9 is the level, 0 or 1.
        if (rest.rfind("stuck at ", 0) == 0)
            out.push_back(name + ":" + rest.substr(9, 1));
        else if (rest.rfind("bridged with ", 0) == 0) {
            // The partner's name lies between its own " line " (6 characters) and " (pin", which
            // gives "D2+D3" for D2 bridged with D3.
            size_t w = rest.find(" line ");
            out.push_back(name + "+" + rest.substr(w + 6, rest.find(" (pin") - w - 6));
        } else if (rest.rfind("unreliable", 0) == 0)
            out.push_back(name + "~");
    }
    return out;
}

// An empty list becomes "-", so comparing the result with one name also proves that nothing else
// was named.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s.empty() ? "-" : s;
}

// Calls case_k(k) for k = 0 .. n-1, a few at a time side by side: each case
// runs porter in a folder of its own, so they share nothing.
template <class Case>
void side_by_side(size_t n, Case case_k)
{
    // hardware_concurrency() may return 0 when the count is unknown; the outer max still leaves
    // one worker, and the inner min stops at eight.
    const size_t workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            // The atomic increment hands each index to one worker. Every worker takes one number
            // at or past n before it stops, so next ends above n, which does no harm.
            for (size_t k; (k = next++) < n;)
                case_k(k);
        });
    // The threads hold references to next, n and case_k, so they must all have ended before this
    // function returns.
    for (std::thread& t : pool)
        t.join();
}

// One row of the test matrix: name is the cartridge kind given to conf(), type the header byte
// given to table_image(). A flash cartridge is told apart by its name alone.
struct Kind {
    const char* name;
    uint8_t type;
};

class LineTable : public testing::TestWithParam<Kind> {};

// Lines held at a level that no ROM read or bank write passes through
// leave the cartridge's ROM reading right: nothing to name.
bool reaches_rom(const std::string& fault)
{
    // ROM addresses run from 0x0000 to 0x7FFF, so A15 is 0 in each of them and holding it there
    // changes nothing. /CS selects cartridge RAM, so neither level matters to the ROM. WR:1 is not
    // in the list because a bank write needs /WR to go low.
    return fault != "A15:0" && fault != "WR:0" && fault != "CS:0" && fault != "CS:1";
}

TEST_P(LineTable, EveryLineHeldAtEachLevelIsNamedByBackupAndVerify)
{
    const Kind kind = GetParam();
    TempDir dir;
    const Bytes img = table_image(kind.type);
    write_file(dir.file("image.gb"), img);
    // On a flash kind the image is padded with 0xFF to the chip's capacity, as if written into an
    // erased chip. img stays unpadded, as it is what the backup must equal.
    const bool flash = std::string(kind.name).rfind("flash", 0) == 0;
    Bytes rom = img;
    if (flash)
        rom.resize(WINBOND_BYTES, 0xFF);

    // 16 address lines, 8 data lines and 3 control lines at two levels each make 54 faults,
    // written in the form that stuck_lines takes and named() returns.
    std::vector<std::string> faults;
    for (int k = 0; k < 16; ++k)
        for (int level = 0; level < 2; ++level)
            faults.push_back("A" + std::to_string(k) + ":" + std::to_string(level));
    for (int k = 0; k < 8; ++k)
        for (int level = 0; level < 2; ++level)
            faults.push_back("D" + std::to_string(k) + ":" + std::to_string(level));
    for (const char* c : {"WR", "RD", "CS"})
        for (int level = 0; level < 2; ++level)
            faults.push_back(std::string(c) + ":" + std::to_string(level));

    // Sized before the threads start, so each case writes its own element without a lock and the
    // printed table keeps the order of faults whichever case ends first.
    std::vector<std::string> rows(faults.size());
    side_by_side(faults.size(), [&](size_t i) {
        const std::string& fault = faults[i];
        // Drops the colon from the folder name. The last character is the level, so names stay
        // distinct: A1:0 gives cart-A10 and A10:0 gives cart-A100.
        const std::string cart = dir.file("cart-" + fault.substr(0, fault.find(':')) + fault.substr(fault.size() - 1));
        make_cart(cart, conf(kind.name, "stuck_lines = " + fault + "\n"), rom);
        RunResult b = run_on({"-b", cart + "/backup.gb"}, cart);
        RunResult v = run_on({"-v", dir.file("image.gb")}, cart);
        // The exit status stays 0 although a contact is named, because VEKSTATUS is not set here;
        // the DAT test below sets it to "result" and gets 4.
        EXPECT_EQ(b.status, 0) << fault << b.err;
        EXPECT_EQ(v.status, 0) << fault << v.err;
        const std::vector<std::string> by_b = named(b.err), by_v = named(v.err);
        rows[i] = fault + " -b: " + joined(by_b) + "  -v: " + joined(by_v) + "\n";
        // These faults must go unnoticed in full: no line named, a backup equal to the image and a
        // verify that passes.
        if (!reaches_rom(fault)) {
            EXPECT_TRUE(by_b.empty() && by_v.empty()) << fault << b.err << v.err;
            EXPECT_NE(b.out.find("Backup Rom success\n"), std::string::npos) << fault << b.out;
            EXPECT_EQ(read_file(cart + "/backup.gb"), img) << fault;
            EXPECT_NE(v.out.find("verify cart ok\n"), std::string::npos) << fault << v.out;
            return;
        }
        // The injected fault has to be among those named, but need not be alone, since different
        // faults can read alike: A15:1 and RD:1 both turn every byte into 0xff. The limit of 3
        // keeps porter from passing by naming nearly everything.
        for (const auto& [cmd, found] : {std::pair{"-b", by_b}, std::pair{"-v", by_v}}) {
            EXPECT_NE(std::find(found.begin(), found.end(), fault), found.end())
                << kind.name << " " << fault << " " << cmd << " named " << joined(found);
            EXPECT_LE(found.size(), 3u) << fault << " " << cmd;
        }
        EXPECT_NE(v.out.find("verify cart error at bank="), std::string::npos) << fault << v.out;
        // A backup that got past the header never ends in success.
        EXPECT_EQ(b.out.find("Backup Rom success"), std::string::npos) << fault << b.out;
        // The file exists once the header was accepted. A fault that spoils the header ends the
        // backup earlier, with no file and no verdict about the dump to look for.
        if (testsupport::file_exists(cart + "/backup.gb")) {
            EXPECT_NE(b.out.find("Backup Rom uncertain: the dump shows a faulty contact ("), std::string::npos)
                << fault << b.out;
        }
    });
    std::string table;
    for (const std::string& row : rows)
        table += row;
    // Puts the table into gtest's XML or JSON report as well, so the result for each fault can be
    // read even when the test passes.
    RecordProperty("named", table);
    std::printf("%s", (std::string(kind.name) + ":\n" + table).c_str());
}

TEST_P(LineTable, BridgedNeighboursAndAnUnreliableLine)
{
    const Kind kind = GetParam();
    TempDir dir;
    const Bytes img = table_image(kind.type);
    write_file(dir.file("image.gb"), img);
    Bytes rom = img;
    if (std::string(kind.name).rfind("flash", 0) == 0)
        rom.resize(WINBOND_BYTES, 0xFF);
    // Unlike in the stuck-line table, the answer must be exact here: the pair and nothing beside
    // it, from both commands.
    for (const char* pair : {"D2+D3", "D6+D7", "A4+A5", "A9+A10", "A12+A13"}) {
        const std::string cart = dir.file(std::string("cart-") + pair);
        make_cart(cart, conf(kind.name, std::string("bridged_lines = ") + pair + "\n"), rom);
        RunResult b = run_on({"-b", cart + "/backup.gb"}, cart);
        RunResult v = run_on({"-v", dir.file("image.gb")}, cart);
        EXPECT_EQ(joined(named(b.err)), pair) << b.err;
        EXPECT_EQ(joined(named(v.err)), pair) << v.err;
    }
    // An unreliable line shows up as readings that disagree, so the backup must also report the
    // bytes that differed, on standard output.
    const std::string cart = dir.file("cart-D5");
    make_cart(cart, conf(kind.name, "unreliable_lines = D5\n"), rom);
    RunResult b = run_on({"-b", cart + "/backup.gb"}, cart);
    EXPECT_EQ(joined(named(b.err)), "D5~") << b.err;
    EXPECT_NE(b.err.find("data line D5 (pin 27) unreliable: it reads differently between readings: clean "
                         "the cartridge's contacts and the adapter's slot, then back up again\n"),
              std::string::npos)
        << b.err;
    EXPECT_NE(b.out.find("read differently twice (marked X); make the backup again\a\n"), std::string::npos) << b.out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineTable,
                         testing::Values(Kind{"mbc1", 0x01}, Kind{"mbc5", 0x19}, Kind{"flash-4m", 0x19}),
                         [](const testing::TestParamInfo<Kind>& i) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "flash-4m" becomes "flash4m".
                             std::string n = i.param.name;
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

TEST(LineDiagnosisRun, TheMessagesAsAUserSeesThem)
{
    TempDir dir;
    const Bytes img = table_image(0x19);
    make_cart(dir.file("cart"), conf("mbc5", "stuck_lines = D3:0\n"), img);
    RunResult r = run_on({"-b", dir.file("b.gb")}, dir.file("cart"));
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)),
              "porter: data line D3 (pin 25) stuck at 0: it reads 0 in every byte: clean the cartridge's "
              "contacts and the adapter's slot, then back up again\n");
    // D3 held at 0 alters the header bytes themselves, so the backup is refused before an output
    // file is created.
    EXPECT_FALSE(testsupport::file_exists(dir.file("b.gb")));

    // The header at 0x100-0x14F has address bit 9 (0x200) clear, so A9 held at 0 leaves it intact.
    // The backup therefore runs to the end, and the fault shows in the data alone.
    make_cart(dir.file("cart"), conf("mbc5", "stuck_lines = A9:0\n"), img);
    r = run_on({"-b", dir.file("b.gb")}, dir.file("cart"));
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)),
              "porter: address line A9 (pin 15) stuck at 0: bytes whose addresses differ only in A9 read "
              "the same: clean the cartridge's contacts and the adapter's slot, then back up again\n");
    const std::string closing =
        "Backup Rom uncertain: the dump shows a faulty contact (A9 stuck at 0); clean the contacts and "
        "make the backup again\a\n";
    // Guards the subtraction below: with shorter output it would wrap around and substr would
    // throw instead of giving a readable failure.
    ASSERT_GE(r.out.size(), closing.size());
    EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
    // The dump itself says the same offline, and its size stayed whole.
    EXPECT_EQ(read_file(dir.file("b.gb")).size(), img.size());
    // The empty cartridge folder shows that this verdict comes from the file's contents alone.
    RunResult c = run_on({"-c", dir.file("b.gb")}, "");
    EXPECT_EQ(c.err,
              "porter: address line A9 (pin 15) stuck at 0: bytes whose addresses differ only in A9 read "
              "the same: clean the cartridge's contacts and the adapter's slot, then back the cartridge up "
              "again (this file was read through a bad contact)\n");

    // Several lines alike: each named, then one line that says so.
    make_cart(dir.file("cart"), conf("mbc5", "stuck_lines = A15:1\n"), img);
    write_file(dir.file("img.gb"), img);
    r = run_on({"-v", dir.file("img.gb")}, dir.file("cart"));
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)),
              "porter: maybe address line A15 (pin 21) stuck at 1: every ROM read lands outside the ROM, "
              "every byte is 0xff\n"
              "porter: maybe read line /RD (pin 4) stuck at 1: nothing answers a read, every byte is 0xff\n"
              "porter: these 2 lines explain what was read equally well (A15 stuck at 1 or /RD stuck at 1): "
              "check that a cartridge is in the slot; if one is, clean the cartridge's contacts and the "
              "adapter's slot, then verify again\n");
}

// A fail bit in the flash chip's status that the next reads contradict is
// a bad data line; one the chip keeps answering is the chip's own failure.
TEST(LineDiagnosisRun, AFlashStatusFailureThatALineExplains)
{
    TempDir dir;
    const Bytes img = table_image(0x19);
    write_file(dir.file("image.gb"), img);
    // Both runs print "Fail in erase!!!", so standard error is what tells them apart: D5 is named
    // in the first, and nothing in the second.
    make_cart(dir.file("cart"), conf("flash-16m", "unreliable_lines = D5\n"));
    RunResult r = run_on({dir.file("image.gb")}, dir.file("cart"));
    EXPECT_NE(r.out.find("Fail in erase!!!\a\nerase error!!!\a\n"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)),
              "porter: data line D5 (pin 27) unreliable: it reads differently between readings: clean the "
              "cartridge's contacts and the adapter's slot, then run the command again\n");
    make_cart(dir.file("cart"), conf("flash-16m", "status_fail = erase\n"));
    r = run_on({dir.file("image.gb")}, dir.file("cart"));
    EXPECT_NE(r.out.find("Fail in erase!!!\a\n"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::without_summary(testsupport::without_notes(r.err)), "");
}

// The common reflected CRC-32, bit by bit: start with all ones, polynomial 0xEDB88320, complement
// at the end. It has to match the variant used in DAT files, or the entry built below would not be
// found.
uint32_t crc32_of(const Bytes& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(LineDiagnosisRun, ADumpTheDatListsIsNeverCalledFaulty)
{
    // A cartridge whose own contents look like a held A9 (its halves are
    // copies) and whose global checksum is wrong, as on some real games.
    Bytes img = table_image(0x19);
    img[0x14F] ^= 0x01;
    // Copies each block with address bit 9 clear over the one 0x200 above it: byte 0x350 takes the
    // value of 0x150. Sources are never overwritten, so working in place is sound, and the header,
    // including the altered 0x14F, keeps its values.
    for (size_t n = 0; n < img.size(); ++n)
        if (n & 0x200)
            img[n] = img[n & ~size_t(0x200)];
    TempDir dir;
    make_cart(dir.file("cart"), conf("mbc5"), img);
    // The control run: without a DAT this image must raise the alarm, or the silence expected
    // further down would prove nothing.
    RunResult plain = run_on({"-b", dir.file("b.gb")}, dir.file("cart"));
    EXPECT_NE(plain.err.find("address line A9 (pin 15)"), std::string::npos) << plain.err;

    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", crc32_of(img));
    // The entry carries the size and CRC of the image as it now stands, so img must not change
    // after this point.
    write_text(dir.file("game.dat"), "clrmamepro ( name \"T\" )\ngame ( name \"Halves\" rom ( name h.gb size " +
                                         std::to_string(img.size()) + " crc " + crc + " ) )\n");
    RunResult listed = run_on({"-b", dir.file("b.gb")}, dir.file("cart"), {{"VEKDAT", dir.file("game.dat")}});
    EXPECT_EQ(testsupport::without_summary(listed.err), "");
    EXPECT_NE(listed.out.find("Backup Rom success\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("match: \"Halves\""), std::string::npos) << listed.out;
    RunResult checked = run_on({"-c", dir.file("b.gb")}, "", {{"VEKDAT", dir.file("game.dat")}});
    EXPECT_EQ(checked.err, "");

    // A DAT that does not list it: the verdict that waited for the DAT
    // comes after its lines, and the backup ends uncertain.
    write_text(dir.file("other.dat"), "clrmamepro ( name \"T\" )\ngame ( name \"Other\" rom ( name o.gb size 32768 "
                                      "crc 12345678 ) )\n");
    RunResult unlisted = run_on({"-b", dir.file("b.gb")}, dir.file("cart"), {{"VEKDAT", dir.file("other.dat")}});
    EXPECT_NE(unlisted.err.find("address line A9 (pin 15)"), std::string::npos) << unlisted.err;
    size_t no_match = unlisted.out.find("no match in ");
    size_t verdict = unlisted.out.find("Backup Rom uncertain: the dump shows a faulty contact (A9 stuck at 0)");
    ASSERT_NE(no_match, std::string::npos) << unlisted.out;
    ASSERT_NE(verdict, std::string::npos) << unlisted.out;
    // Compares positions in the output, which proves the order as well as the presence of both
    // lines.
    EXPECT_LT(no_match, verdict) << unlisted.out;
    EXPECT_EQ(unlisted.out.find("Backup Rom success"), std::string::npos) << unlisted.out;
    RunResult unlisted_status = run_on({"-b", dir.file("b.gb")}, dir.file("cart"),
                                       {{"VEKDAT", dir.file("other.dat")}, {"VEKSTATUS", "result"}});
    EXPECT_EQ(unlisted_status.status, 4);
    RunResult checked_unlisted = run_on({"-c", dir.file("b.gb")}, "", {{"VEKDAT", dir.file("other.dat")}});
    EXPECT_NE(checked_unlisted.err.find("address line A9 (pin 15)"), std::string::npos) << checked_unlisted.err;
}

// Images that look like real cartridges: code-like bytes, tables, long
// runs of 0xFF or 0x00 padding, banks that repeat as on multi-game
// cartridges; some with a global checksum that is wrong, as on some real
// games.
std::vector<Bytes> corpus()
{
    // The fixed seed makes every run test the same images. One more or one fewer draw anywhere
    // below changes all the images after it.
    std::mt19937 random(28);
    std::vector<Bytes> images;
    const uint8_t opcodes[] = {0x3E, 0x21, 0xCD, 0xC3, 0x18, 0x20, 0x28, 0xC9, 0xE0, 0xF0, 0xEA, 0xFA,
                               0x01, 0x11, 0x77, 0x7E, 0x23, 0x2A, 0x22, 0xAF, 0xFE, 0xB7, 0x05, 0x0D};
    for (uint8_t type : {uint8_t(0x01), uint8_t(0x19), uint8_t(0x00)})
        for (uint8_t code : {uint8_t(0), uint8_t(1), uint8_t(3)}) {
            // Type 0x00 goes with size code 0 alone, the other two with codes 1 and 3. That makes
            // 5 combinations, and with 3 styles and 2 checksum states 30 images of 2, 4 or 16
            // banks.
            if ((type == 0x00) != (code == 0))
                continue;
            for (int style = 0; style < 3; ++style)
                for (bool bad_sum : {false, true}) {
                    romgen::Options o;
                    o.type = type;
                    o.rom_code = code;
                    o.title = "CORPUS";
                    Bytes img = romgen::make(o);
                    const size_t banks = img.size() / BANK;
                    for (size_t b = 0; b < banks; ++b) {
                        uint8_t* bank = img.data() + b * BANK;
                        // Style 1 pads with 0x00, the others with 0xFF. Bank 0 keeps its first
                        // 0x150 bytes, which hold the header that romgen made.
                        std::fill(bank + (b == 0 ? 0x150 : 0), bank + BANK, style == 1 ? 0x00 : 0xFF);
                        // In style 2 the upper half repeats the lower: with 16 banks, bank 8
                        // becomes a copy of bank 0, header included. The source bank is already
                        // filled, as banks are built in rising order, and the continue keeps the
                        // bank number below from spoiling the copy.
                        if (style == 2 && b >= banks / 2 && banks >= 4) {
                            std::copy(bank - (banks / 2) * BANK, bank - (banks / 2) * BANK + BANK, bank);
                            continue;
                        }
                        size_t used = std::vector<size_t>{512, 2048, 6000, 12000}[random() % 4];
                        for (size_t n = (b == 0 ? 0x150 : 1); n < used; ++n)
                            bank[n] = random() % 10 < 6 ? opcodes[random() % sizeof opcodes] : uint8_t(random());
                        // With the largest used, 12000, there are still 16384 - 12000 - 256 = 4128
                        // places to choose from, so the modulus is never 0 and the table stays
                        // inside the bank.
                        size_t table = used + random() % (BANK - used - 256);
                        // n * 7 wraps at 256, but 7 is odd, so that table also holds each byte
                        // value once, in another order.
                        for (size_t n = 0; n < 256; ++n)
                            bank[table + n] = uint8_t(style == 0 ? n : n * 7);
                        if (b != 0)
                            bank[0] = uint8_t(b);
                    }
                    // The checksums are made right first and then spoiled on purpose; the other
                    // way round the fault would be repaired.
                    romgen::fix_checksums(img);
                    if (bad_sum)
                        img[0x14F] ^= 0x5A;
                    images.push_back(img);
                }
        }
    return images;
}

const char* kind_of(uint8_t type)
{
    switch (type) {
    case 0x00: return "rom";
    case 0x01: case 0x02: case 0x03: return "mbc1";
    case 0x05: case 0x06: return "mbc2";
    case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: return "mbc3";
    // Type 0x19 of the generated images ends up here, as does any type not listed above.
    default: return "mbc5";
    }
}

// Runs every command that reads a whole image on every cartridge kind the
// image fits, on -c of the image and of every backup; counts the runs and
// fails on any that names a line or does not end cleanly.
void expect_no_alarm(const Bytes& img, const std::string& name, int& runs)
{
    TempDir dir;
    write_file(dir.file("image.gb"), img);
    auto clean = [&runs, &name](const RunResult& r, const std::string& what) {
        ++runs;
        // Every message that names a contact contains " line " with both spaces, so one search
        // covers all kinds of fault.
        EXPECT_EQ(r.err.find(" line "), std::string::npos) << name << " " << what << "\n" << r.err;
        EXPECT_EQ(r.out.find("uncertain"), std::string::npos) << name << " " << what << "\n" << r.out;
    };
    clean(run_on({"-c", dir.file("image.gb")}, ""), "-c");
    struct Cart {
        std::string kind;
        Bytes rom;
    };
    // The image's own kind comes first, followed by two fillings of each flash chip that is large
    // enough.
    std::vector<Cart> carts = {{kind_of(img[0x147]), img}};
    for (size_t chip : {WINBOND_BYTES, MACRONIX_BYTES}) {
        if (img.size() > chip)
            continue;
        const std::string kind = chip == WINBOND_BYTES ? "flash-4m" : "flash-16m";
        Bytes erased = img, mirrored;
        erased.resize(chip, 0xFF);
        // Repeats the image until the chip is full, for example eight copies of 64 KB in 512 KB.
        // The result has the chip's exact size when the image size divides it, as powers of two
        // do. Such repeats resemble a held upper address line and must still raise no alarm.
        while (mirrored.size() < chip)
            mirrored.insert(mirrored.end(), img.begin(), img.end());
        carts.push_back({kind, erased});
        carts.push_back({kind, mirrored});
    }
    int n = 0;
    for (const Cart& c : carts) {
        const std::string cart = dir.file("cart" + std::to_string(n++));
        make_cart(cart, conf(c.kind), c.rom);
        RunResult b = run_on({"-b", cart + "/b.gb"}, cart);
        clean(b, c.kind + " -b");
        EXPECT_NE(b.out.find("Backup Rom success\n"), std::string::npos) << name << " " << c.kind << b.out;
        clean(run_on({"-c", cart + "/b.gb"}, ""), c.kind + " -c of -b");
        RunResult v = run_on({"-v", dir.file("image.gb")}, cart);
        clean(v, c.kind + " -v");
        EXPECT_NE(v.out.find("verify cart ok\n"), std::string::npos) << name << " " << c.kind << v.out;
        // On other cartridges -ba goes by the header just as -b does. On flash it dumps the whole
        // chip, so the padding or the repeated copies end up in the file that -c then judges.
        if (c.kind.rfind("flash", 0) == 0) {
            RunResult ba = run_on({"-ba", cart + "/ba.gb"}, cart);
            clean(ba, c.kind + " -ba");
            EXPECT_NE(ba.out.find("Backup Rom success\n"), std::string::npos) << name << ba.out;
            clean(run_on({"-c", cart + "/ba.gb"}, ""), c.kind + " -c of -ba");
        }
    }
}

// expect_no_alarm over every image, a few images at a time side by side;
// the runs made, in all.
int expect_no_alarm_on_each(const std::vector<std::pair<Bytes, std::string>>& images)
{
    // Atomic because several workers add to it. The counter inside each case is local to that case
    // and needs no such care.
    std::atomic<int> total{0};
    side_by_side(images.size(), [&](size_t k) {
        int runs = 0;
        expect_no_alarm(images[k].first, images[k].second, runs);
        total += runs;
    });
    return total;
}

TEST(NoFalseAlarm, RealisticImagesOnEveryCartridgeTheyFit)
{
    std::vector<std::pair<Bytes, std::string>> images;
    // The vector that corpus() returns lives until the loop ends, so its images can be moved out
    // instead of copied.
    for (Bytes& img : corpus())
        images.emplace_back(std::move(img), "corpus image " + std::to_string(images.size()));
    // An image that fits both chips gives 24 runs: one -c, three on its own kind and five on each
    // of four flash fillings. The 30 generated images make 720.
    int runs = expect_no_alarm_on_each(images);
    RecordProperty("clean_runs", runs);
    std::printf("%d clean runs of %zu generated images\n", runs, images.size());
}

// A verify against another game's image differs in every way: no one line
// explains it, so none is named.
TEST(NoFalseAlarm, AVerifyAgainstAnotherImageNamesNoLine)
{
    std::vector<Bytes> images = corpus();
    TempDir dir;
    int runs = 0;
    for (size_t k = 0; k + 1 < images.size(); ++k) {
        // Only neighbours of equal size and type are compared, so the verify gets past the size
        // and mapper differences and fails on contents.
        if (images[k].size() != images[k + 1].size() || images[k][0x147] != images[k + 1][0x147])
            continue;
        const std::string cart = dir.file("cart" + std::to_string(k));
        make_cart(cart, conf(kind_of(images[k][0x147])), images[k]);
        write_file(dir.file("other.gb"), images[k + 1]);
        RunResult r = run_on({"-v", dir.file("other.gb")}, cart);
        ++runs;
        EXPECT_NE(r.out.find("verify cart error at bank="), std::string::npos) << k << r.out;
        EXPECT_EQ(r.err.find(" line "), std::string::npos) << k << "\n" << r.err;
    }
    // Keeps the test from passing with every pair skipped. The corpus has 5 groups of 6 like
    // images, which gives 25 pairs.
    EXPECT_GT(runs, 10);
}

TEST(NoFalseAlarm, RealImagesOnEveryCartridgeTheyFit)
{
    SKIP_WITHOUT_REAL_IMAGES();
    std::vector<std::pair<Bytes, std::string>> images;
    for (const char* name : {"mooneye/mbc1_rom_512kb.gb", "mooneye/mbc1_rom_4Mb.gb", "mooneye/mbc1_rom_8Mb.gb",
                             "mooneye/mbc1_rom_16Mb.gb", "mooneye/mbc1_multicart_rom_8Mb.gb",
                             "mooneye/mbc1_ram_256kb.gb", "mooneye/mbc2_rom_512kb.gb", "mooneye/mbc5_rom_512kb.gb",
                             "mooneye/mbc5_rom_4Mb.gb", "mooneye/mbc5_rom_16Mb.gb", "rtc3test/rtc3test.gb"}) {
        Bytes img = real_image(name);
        // An image that failed to load would otherwise be run as an empty file, and the failures
        // would not say why.
        ASSERT_FALSE(img.empty()) << name;
        images.emplace_back(std::move(img), name);
    }
    int runs = expect_no_alarm_on_each(images);
    RecordProperty("clean_runs", runs);
    std::printf("%d clean runs of the real images\n", runs);
}

}  // namespace
