// VEKDAT run as a user runs it: after -c, -b, -ba, a write and -u,
// the dump's size, CRC32 and SHA-1 and the DAT's verdict. The DATs are
// written here, in both forms, for images made with mkrom; every expected
// line is written out, the sums taken from gzip's CRC32 and sha1sum.
// Each command runs once without VEKDAT and once with it: the second run
// must print all the first printed, end the same way and leave the same
// files, and what it adds is what is checked.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

// mkrom's default image: 32 KB, "PORTER TEST", type 0, ROM size code 0.
constexpr char IMAGE_CRC[] = "8cac1307";
constexpr char IMAGE_SHA1[] = "c2b9606703e336e1b4cc2f3c3572075c4bae3ac1";
const std::string IMAGE_SUMS = "CRC32 8cac1307, SHA-1 c2b9606703e336e1b4cc2f3c3572075c4bae3ac1";
// The first line for a file: its name, its size and its sums.
std::string dump_line(const std::string& file, const std::string& size_and_sums)
{
    return "dump: \"" + file + "\", " + size_and_sums + "\n";
}
std::string image_dump(const std::string& file)
{
    return dump_line(file, "32768 bytes, " + IMAGE_SUMS);
}
// What a match on an entry without a SHA-1 adds.
const std::string CRC32_ONLY = " (the DAT gives no SHA-1 for it: only the size and CRC32 were compared)";
// A SHA-1 that no image here has.
constexpr char OTHER_SHA1[] = "0123456789abcdef0123456789abcdef01234567";

const std::string DAT_TITLE = "Test - Game Boy (20261220-000000)";
const std::string NO_MATCH = "no match in " + DAT_TITLE + ": a bad dump, or a game the DAT lacks\n";

std::string matched(const std::string& game, const std::string& kind = "a good dump")
{
    return "match: \"" + game + "\" in " + DAT_TITLE + ", " + kind + "\n";
}
std::string matched_by_crc32(const std::string& game)
{
    return matched(game, "a good dump" + CRC32_ONLY);
}

struct Entry {
    std::string game;
    std::string size;
    std::string crc;
    std::string sha1;    // "" for none
    std::string status;  // "" or "baddump"
};

const Entry OTHER_GAME = {"Other Game (Japan)", "65536", "DEADBEEF", OTHER_SHA1, ""};
const Entry THE_GAME = {"Porter Test (World)", "32768", "8CAC1307", IMAGE_SHA1, ""};

enum class Form { xml, text };
const char* form_name(Form form) { return form == Form::xml ? "xml" : "text"; }

std::string xml_dat(const std::vector<Entry>& entries)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
        "<datafile>\n"
        "\t<header>\n"
        "\t\t<name>Test - Game Boy</name>\n"
        "\t\t<description>Test - Game Boy</description>\n"
        "\t\t<version>20261220-000000</version>\n"
        "\t</header>\n";
    for (const Entry& e : entries) {
        text += "\t<game name=\"" + e.game + "\">\n\t\t<description>" + e.game + "</description>\n";
        text += "\t\t<rom name=\"" + e.game + ".gb\" size=\"" + e.size + "\" crc=\"" + e.crc +
                "\" md5=\"00000000000000000000000000000000\"";
        if (!e.sha1.empty())
            text += " sha1=\"" + e.sha1 + "\"";
        if (!e.status.empty())
            text += " status=\"" + e.status + "\"";
        text += "/>\n\t</game>\n";
    }
    return text + "</datafile>\n";
}

std::string text_dat(const std::vector<Entry>& entries)
{
    std::string text =
        "clrmamepro (\n"
        "\tname \"Test - Game Boy\"\n"
        "\tdescription \"Test - Game Boy\"\n"
        "\tversion 20261220-000000\n"
        ")\n";
    for (const Entry& e : entries) {
        text += "\ngame (\n\tname \"" + e.game + "\"\n\tdescription \"" + e.game + "\"\n";
        text += "\trom ( name \"" + e.game + ".gb\" size " + e.size + " crc " + e.crc +
                " md5 00000000000000000000000000000000";
        if (!e.sha1.empty())
            text += " sha1 " + e.sha1;
        if (!e.status.empty())
            text += " flags " + e.status;
        text += " )\n)\n";
    }
    return text;
}

std::string dat_text(Form form, const std::vector<Entry>& entries)
{
    return form == Form::xml ? xml_dat(entries) : text_dat(entries);
}

// What a run with VEKDAT printed beyond the same run without it.
struct Added {
    std::string out;
    std::string err;
};

// Runs porter without and then with VEKDAT=dat. The second run must print
// everything the first did, first, and end with the same status; when
// `made` names a file, both runs must leave the same bytes in it.
Added added_by_dat(const std::vector<std::string>& args, const std::string& cart, const std::string& dat,
                   const std::string& made = "")
{
    RunResult plain = run_on(args, cart);
    Bytes plain_file = made.empty() ? Bytes() : testsupport::read_file(made);
    RunResult with = run_on(args, cart, {{"VEKDAT", dat}});
    Added added;
    EXPECT_EQ(with.status, plain.status);
    EXPECT_EQ(with.out.substr(0, plain.out.size()), plain.out);
    EXPECT_EQ(with.err.substr(0, plain.err.size()), plain.err);
    if (!made.empty()) {
        EXPECT_TRUE(testsupport::read_file(made) == plain_file) << made << " differs";
    }
    if (with.out.size() >= plain.out.size())
        added.out = with.out.substr(plain.out.size());
    if (with.err.size() >= plain.err.size())
        added.err = with.err.substr(plain.err.size());
    return added;
}

// -c needs no adapter: the emulated slot named does not exist.
Added added_to_check(const TempDir& dir, const std::string& image, const std::string& dat)
{
    return added_by_dat({"-c", image}, dir.file("no-cartridge-here"), dat);
}

using testsupport::mkrom;

TEST(DatVerdict, CheckedImageInBothForms)
{
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string verdict;
    };
    const Entry imposter = {"Imposter (World)", "32768", "8cac1307", OTHER_SHA1, ""};
    const std::vector<Case> cases = {
        {"a match, CRC32 in upper case", {OTHER_GAME, THE_GAME}, matched("Porter Test (World)")},
        {"a match where the DAT gives no SHA-1: the verdict says so",
         {{"Porter Test (World)", "32768", IMAGE_CRC, "", ""}},
         matched_by_crc32("Porter Test (World)")},
        {"a known bad dump",
         {{"Porter Test (World) [b]", "32768", IMAGE_CRC, IMAGE_SHA1, "baddump"}},
         matched("Porter Test (World) [b]", "a known bad dump")},
        {"a CRC32 match whose SHA-1 differs",
         {OTHER_GAME, imposter},
         "no match: \"Imposter (World)\" in " + DAT_TITLE + " has this size and CRC32 but another SHA-1\n"},
        {"the match wins over an earlier SHA-1 conflict", {imposter, THE_GAME}, matched("Porter Test (World)")},
        {"the CRC32 and SHA-1 at another size", {{"Longer (World)", "65536", IMAGE_CRC, IMAGE_SHA1, ""}}, NO_MATCH},
        {"no match", {OTHER_GAME}, NO_MATCH},
    };
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    for (Form form : {Form::xml, Form::text}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form_name(form)) + ": " + c.name);
            std::string dat = dir.file("test.dat");
            testsupport::write_text(dat, dat_text(form, c.entries));
            Added added = added_to_check(dir, image, dat);
            EXPECT_EQ(added.out, image_dump(image) + c.verdict);
            EXPECT_EQ(added.err, "");
        }
    }
}

TEST(DatVerdict, OtherWaysTheFormsAreWritten)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("gb.dat");
    const std::string title = "T (2)";
    struct Case {
        const char* name;
        std::string content;
        std::string verdict;
    };
    const std::vector<Case> cases = {
        {"text: machine blocks, a lone baddump, other blocks and their roms skipped",
         "clrmamepro ( name \"T\" version 2 category ( x y ) )\n"
         "resource ( name \"bios\" rom ( name b.bin size 32768 crc 8cac1307 ) )\n"
         "machine ( name \"Porter Test\" rom ( name p.gb size 32768 crc 0x8CAC1307 baddump ) )\n",
         "match: \"Porter Test\" in " + title + ", a known bad dump" + CRC32_ONLY + "\n"},
        {"text: status nodump has no sums and is no fault",
         "clrmamepro ( name T version 2 )\ngame ( name \"Missing\" rom ( name m.gb size 32768 status nodump ) )\n"
         "game ( name \"Porter Test\" rom ( name p.gb size 32768 crc 8cac1307 ) )\n",
         "match: \"Porter Test\" in " + title + ", a good dump" + CRC32_ONLY + "\n"},
        {"xml: machine elements, a byte-order mark, roms outside a game skipped",
         "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n"
         "<header><name>T</name><version>2</version><rom name=\"h\" size=\"32768\" crc=\"8cac1307\"/></header>\n"
         "<machine name=\"Porter Test\"><rom name=\"p.gb\" size=\"32768\" crc=\"8cac1307\"/></machine>\n</datafile>\n",
         "match: \"Porter Test\" in " + title + ", a good dump" + CRC32_ONLY + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_text(dat, c.content);
        Added added = added_to_check(dir, image, dat);
        EXPECT_EQ(added.out, image_dump(image) + c.verdict);
        EXPECT_EQ(added.err, "");
    }
}

TEST(DatVerdict, WriteAndBothBackupsOnAFlashCartridge)
{
    // A 32 KB image written into the 2 MB Macronix-type chip, which is
    // erased first: -ba reads the image and 2 MB - 32 KB of 0xFF.
    const std::string full_sums = "2097152 bytes, CRC32 dc56da40, SHA-1 0c071204f0141c32230aa18f6792def93052f3fa";
    const std::string full_rest =
        "first 32768 bytes, the size the header declares: " + IMAGE_SUMS + "\n";
    for (Form form : {Form::xml, Form::text}) {
        SCOPED_TRACE(form_name(form));
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf("flash-16m"));
        std::string image = mkrom(dir, "image.gb");
        std::string dat = dir.file("gb.dat");
        testsupport::write_text(dat, dat_text(form, {OTHER_GAME, THE_GAME}));

        Added write = added_by_dat({image}, cart, dat);
        EXPECT_EQ(write.out, image_dump(image) + matched("Porter Test (World)"));
        EXPECT_EQ(write.err, "");
        Added update = added_by_dat({"-u", image}, cart, dat);
        EXPECT_EQ(update.out, image_dump(image) + matched("Porter Test (World)"));
        EXPECT_EQ(update.err, "");

        Added by_header = added_by_dat({"-b", dir.file("b.gb")}, cart, dat, dir.file("b.gb"));
        EXPECT_EQ(by_header.out, image_dump(dir.file("b.gb")) + matched("Porter Test (World)"));
        EXPECT_EQ(by_header.err, "");
        EXPECT_TRUE(testsupport::read_file(dir.file("b.gb")) == testsupport::read_file(image));

        Added full = added_by_dat({"-ba", dir.file("ba.gb")}, cart, dat, dir.file("ba.gb"));
        EXPECT_EQ(full.out, dump_line(dir.file("ba.gb"), full_sums) + full_rest +
                                "match of the first 32768 bytes: \"Porter Test (World)\" in " + DAT_TITLE +
                                ", a good dump\n"
                                "the image ends at 32768 bytes, the rest is erased (0xff): keep the first 32768 bytes\n");
        EXPECT_EQ(full.err, "");

        // Not in the DAT: still where the image ends.
        testsupport::write_text(dat, dat_text(form, {OTHER_GAME}));
        Added unknown = added_by_dat({"-ba", dir.file("ba.gb")}, cart, dat, dir.file("ba.gb"));
        EXPECT_EQ(unknown.out, dump_line(dir.file("ba.gb"), full_sums) + full_rest + NO_MATCH +
                                   "the image ends at 32768 bytes, the rest is erased (0xff): keep the first 32768 bytes\n");
    }
}

TEST(DatVerdict, BackupThatRepeatsItsImage)
{
    // 4 copies of the 32 KB image, as a cartridge whose bank numbers wrap
    // reads back past its ROM: the header declares 32 KB.
    TempDir dir;
    Bytes one = testsupport::read_file(mkrom(dir, "image.gb"));
    Bytes four;
    for (int n = 0; n < 4; ++n)
        four.insert(four.end(), one.begin(), one.end());
    std::string backup = dir.file("four.gb");
    testsupport::write_file(backup, four);
    const std::string dump =
        dump_line(backup, "131072 bytes, CRC32 01e47b71, SHA-1 19ba202d1edaf668711d13fe70cfbac9a7fee12f") +
        "first 32768 bytes, the size the header declares: " + IMAGE_SUMS + "\n";
    const std::string ends = "the image ends at 32768 bytes, the rest repeats it: keep the first 32768 bytes\n";
    std::string dat = dir.file("gb.dat");

    testsupport::write_text(dat, xml_dat({THE_GAME}));
    Added known = added_to_check(dir, backup, dat);
    EXPECT_EQ(known.out, dump + "match of the first 32768 bytes: \"Porter Test (World)\" in " + DAT_TITLE +
                             ", a good dump\n" + ends);

    testsupport::write_text(dat, text_dat({OTHER_GAME}));
    EXPECT_EQ(added_to_check(dir, backup, dat).out, dump + NO_MATCH + ends);

    // The image's CRC32 with another SHA-1, on the prefix only.
    testsupport::write_text(dat, text_dat({{"Imposter (World)", "32768", IMAGE_CRC, OTHER_SHA1, ""}}));
    EXPECT_EQ(added_to_check(dir, backup, dat).out,
              dump + "no match: \"Imposter (World)\" in " + DAT_TITLE +
                  " has the size and CRC32 of the first 32768 bytes but another SHA-1\n" + ends);
}

TEST(DatVerdict, UncertainBackupIsLookedUpAsWritten)
{
    // One byte of bank 1 reads wrong the first time: the backup marks the
    // bank, keeps the first reading and ends with the uncertain line; its
    // file is complete, so it is looked up, and the DAT shows it is not the
    // game. (Sums of the image with byte 0x4123 inverted, from Python's
    // zlib and hashlib.)
    TempDir dir;
    std::string cart = dir.file("cart");
    Bytes image = testsupport::read_file(mkrom(dir, "image.gb"));
    testsupport::make_cart(cart, conf("rom", "flaky_read_bank = 1\nflaky_read_offset = 0x123\n"), image);
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, xml_dat({THE_GAME}));
    std::string backup = dir.file("b.gb");
    Added added = added_by_dat({"-b", backup}, cart, dat, backup);
    EXPECT_EQ(added.out, dump_line(backup, "32768 bytes, CRC32 e48cadae, SHA-1 5b2a810e38d0665f2f3b63e66962961cb5751976") +
                             NO_MATCH);
    EXPECT_EQ(added.err, "");
    EXPECT_NE(run_on({"-b", backup}, cart).out.find("Backup Rom uncertain: 1 bank read differently twice"),
              std::string::npos);
}

// Lines of the one complaint about a DAT that cannot be used.
std::string not_looked_up(const std::string& dat, const std::string& why)
{
    return "porter: the DAT " + dat + " " + why + "; the dump is not looked up\n";
}

TEST(DatVerdict, EveryBadDatIsOneLineAndChangesNothing)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("bad.dat");
    struct Case {
        const char* name;
        std::string content;
        std::string why;
    };
    std::string xml_head = "<?xml version=\"1.0\"?>\n<datafile>\n";
    std::string rom = "<rom name=\"p.gb\" size=\"32768\" crc=\"8cac1307\" sha1=\"" + std::string(IMAGE_SHA1) + "\"/>";
    const std::vector<Case> cases = {
        {"xml without entries", xml_head + "<header><name>Empty</name></header>\n</datafile>\n",
         "holds no rom entries"},
        {"xml of another kind", "<html><body/></html>\n",
         "is not a DAT: its XML root element is <html>, not <datafile>"},
        {"xml whose only entry has a malformed CRC32",
         xml_head + "<game name=\"Broken\">\n<rom name=\"b.gb\" size=\"32768\" crc=\"8CAC13G7\"/>\n</game>\n</datafile>\n",
         "holds no well-formed rom entry (line 4: \"Broken\" has a malformed CRC32 \"8CAC13G7\")"},
        {"xml entry without a CRC32",
         xml_head + "<game name=\"No Sum\">\n<rom name=\"b.gb\" size=\"32768\"/>\n</game>\n</datafile>\n",
         "holds no well-formed rom entry (line 4: \"No Sum\" has no CRC32)"},
        {"text without entries", "clrmamepro (\n\tname \"Empty\"\n)\n", "holds no rom entries"},
        {"an empty file", "", "holds no rom entries"},
        {"text with a string left open",
         "clrmamepro (\n\tname \"Test\"\n)\ngame (\n\tname \"Open\n\trom ( name x size 32768 crc 8cac1307 )\n)\n",
         "is malformed: a string that starts at line 5 has no closing quote"},
        {"text with a block left open", "clrmamepro ( name \"Test\" )\ngame (\n\tname \"Open\"\n",
         "is malformed: the block \"game\" at line 2 is never closed"},
        {"text whose only entry has a malformed SHA-1",
         "game (\n\tname \"Short\"\n\trom ( name x size 32768 crc 8cac1307 sha1 c2b96067 )\n)\n",
         "holds no well-formed rom entry (line 3: \"Short\" has a malformed SHA-1 \"c2b96067\")"},
        {"text that is not a DAT", "just some words\n",
         "is malformed: line 1: \"(\" was expected after \"just\", not \"some\""},
        {"a zip archive", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "gb.dat",
         "is a zip archive: unpack it and name the DAT file inside"},
        {"a gzip file", std::string("\x1f\x8b\x08\x00", 4), "is compressed with gzip: unpack it and name the DAT file itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_text(dat, c.content);
        Added added = added_to_check(dir, image, dat);
        EXPECT_EQ(added.out, image_dump(image));
        EXPECT_EQ(added.err, not_looked_up(dat, c.why));
    }

    Added missing = added_to_check(dir, image, dir.file("missing.dat"));
    EXPECT_EQ(missing.out, image_dump(image));
    EXPECT_EQ(missing.err, not_looked_up(dir.file("missing.dat"), "cannot be opened (No such file or directory)"));
    Added folder = added_to_check(dir, image, dir.path());
    EXPECT_EQ(folder.err, not_looked_up(dir.path(), "is a directory, not a DAT file"));
}

TEST(DatVerdict, MalformedXmlNamesItsLine)
{
    // libxml2 words the fault itself; porter names the DAT and the line.
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("bad.dat");
    struct Case {
        const char* name;
        std::string content;
        int line;
    };
    const std::vector<Case> cases = {
        {"mismatched tags", "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"A\">\n</gam>\n</datafile>\n", 4},
        // The reader sees the end of the data at the last closed element.
        {"cut short", "<datafile>\n<game name=\"A\">\n<rom name=\"x\" size=\"32768\" crc=\"8cac1307\"/>\n</game>\n", 4},
        // libxml2 would write this one to standard error itself.
        {"bytes that do not decode", std::string("<\0\0\0\0\0\0\0\0", 9), 1},
        {"an unquoted attribute", "<datafile>\n<game name=\"A\">\n\n<rom size=32768/>\n</game>\n</datafile>\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_text(dat, c.content);
        Added added = added_to_check(dir, image, dat);
        EXPECT_EQ(added.out, image_dump(image));
        std::string start = "porter: the DAT " + dat + " is malformed XML at line " + std::to_string(c.line) + ": ";
        std::string end = "; the dump is not looked up\n";
        EXPECT_EQ(added.err.substr(0, start.size()), start) << added.err;
        ASSERT_GE(added.err.size(), start.size() + end.size()) << added.err;
        EXPECT_EQ(added.err.substr(added.err.size() - end.size()), end) << added.err;
        EXPECT_EQ(added.err.find('\n'), added.err.size() - 1) << added.err;
    }
}

TEST(DatVerdict, MalformedEntriesAreLeftOutOfTheSearch)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, text_dat({{"Broken (World)", "32768", "XYZ", "", ""},
                                          {"Sizeless (World)", "32K", IMAGE_CRC, "", ""},
                                          THE_GAME}));
    Added added = added_to_check(dir, image, dat);
    EXPECT_EQ(added.out, image_dump(image) + matched("Porter Test (World)"));
    EXPECT_EQ(added.err, "porter: the DAT " + dat +
                             ", line 10: \"Broken (World)\" has a malformed CRC32 \"XYZ\", and 1 more malformed entry: "
                             "left out of the search\n");
}

TEST(DatVerdict, UnreadableDat)
{
    // Unprivileged, so that a mode-000 file is unreadable even when the tests
    // run as root.
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("locked.dat");
    testsupport::write_text(dat, xml_dat({THE_GAME}));
    ASSERT_EQ(chmod(dat.c_str(), 0), 0);
    // porter starts porter-dat from beside its own executable: the
    // unprivileged run gets copies of both in a folder it may enter, as the
    // build folder may not be (a checkout in a folder of mode 0700).
    const std::string built = testsupport::porter_bin();
    const std::string porter = dir.file("porter");
    for (const char* program : {"porter", "porter-dat"}) {
        const std::string from = built.substr(0, built.rfind('/') + 1) + program;
        std::filesystem::copy_file(from, dir.file(program));
        ASSERT_EQ(chmod(dir.file(program).c_str(), 0755), 0);
    }
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + dir.file("no-cartridge-here")}, {"VEKPORT", "378"}};
    RunResult plain = testsupport::run_unprivileged({porter, "-c", image}, env);
    env["VEKDAT"] = dat;
    RunResult with = testsupport::run_unprivileged({porter, "-c", image}, env);
    EXPECT_EQ(with.status, plain.status);
    EXPECT_EQ(with.out, plain.out + image_dump(image));
    EXPECT_EQ(with.err, plain.err + not_looked_up(dat, "cannot be opened (Permission denied)"));
}

// A DAT that would take the reader's stack, its memory or its time: each is
// refused with one line, and nothing it holds changes the command's lines,
// files or status (added_by_dat checks those).
TEST(DatVerdict, HostileDatsAreRefusedWithOneLine)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dir.file("secret.txt"), "SECRET");
    const std::string rom = "<rom name=\"x\" size=\"32768\" crc=\"8cac1307\"/>";
    const std::string head = "<?xml version=\"1.0\"?>\n";

    // Entities that would grow to billions of bytes.
    std::string nested = "<!ENTITY a \"" + std::string(64, 'a') + "\">\n";
    for (char level = 'b'; level <= 'h'; ++level) {
        std::string refs;
        for (int n = 0; n < 20; ++n)
            refs += std::string("&") + char(level - 1) + ";";
        nested += std::string("<!ENTITY ") + level + " \"" + refs + "\">\n";
    }
    // One entity of 2 KB used 15,000 times: 62 KB that a parser would make
    // into 30 MB of names, within the parser's own amplification limit.
    std::string uses;
    for (int n = 0; n < 15000; ++n)
        uses += "&w;";
    // 50,000 nested blocks of the text form.
    std::string deep = "clrmamepro ( name T )\n";
    for (int n = 0; n < 50000; ++n)
        deep += "x (\n";
    for (int n = 0; n < 50000; ++n)
        deep += ")\n";
    std::string many_words;
    for (int n = 0; n < 100; ++n)
        many_words += " md5 0";

    struct Case {
        const char* name;
        std::string content;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"an external entity (never loaded)",
         head + "<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file://" + dir.file("secret.txt") +
             "\">]>\n<datafile><header><name>&x;</name></header>\n<game name=\"A\">" + rom + "</game></datafile>\n",
         "declares the entity \"x\" at line 2: a DAT never needs one, and it is not read"},
        {"entities nested to billions of bytes",
         head + "<!DOCTYPE datafile [\n" + nested + "]>\n<datafile><game name=\"&h;\">" + rom + "</game></datafile>\n",
         "declares the entity \"a\" at line 3: a DAT never needs one, and it is not read"},
        {"one entity used many times",
         head + "<!DOCTYPE datafile [\n<!ENTITY w \"" + std::string(2048, 'w') + "\">\n]>\n<datafile><game name=\"" +
             uses + "\">" + rom + "</game></datafile>\n",
         "declares the entity \"w\" at line 3: a DAT never needs one, and it is not read"},
        {"a parameter entity",
         head + "<!DOCTYPE datafile [\n<!ENTITY % p \"<!ENTITY q 'q'>\">\n%p;\n]>\n<datafile><game name=\"A\">" + rom +
             "</game></datafile>\n",
         "declares the entity \"p\" at line 3: a DAT never needs one, and it is not read"},
        {"an XML attribute past the longest value",
         head + "<datafile>\n<game name=\"" + std::string(5000, 'n') + "\">" + rom + "</game></datafile>\n",
         "is malformed: line 3 holds a value longer than 4096 bytes"},
        {"an XML header field past the longest value",
         head + "<datafile>\n<header><name>" + std::string(5000, 'n') + "</name></header>\n<game name=\"A\">" + rom +
             "</game></datafile>\n",
         "is malformed: line 3 holds a value longer than 4096 bytes"},
        {"a text string past the longest value",
         "clrmamepro ( name \"" + std::string(5000, 'n') + "\" )\n",
         "is malformed: line 1 holds a word or string longer than 4096 bytes"},
        {"50,000 nested text blocks", deep, "is malformed: line 18: blocks nested more than 16 deep"},
        {"a text rom block of too many words",
         "game ( name G rom ( name g size 32768 crc 8cac1307" + many_words + " ) )\n",
         "is malformed: line 1: a rom block holds more than 64 words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_text(dat, c.content);
        Added added = added_to_check(dir, image, dat);
        EXPECT_EQ(added.out, image_dump(image));
        EXPECT_EQ(added.err, not_looked_up(dat, c.why));
    }
}

// During a write the check runs after "verify cart ok" and the cartridge's
// files are written: the 50,000-deep DAT leaves the write whole.
TEST(DatVerdict, HostileDatAfterAWriteLeavesTheCartridgeWritten)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("flash-16m"));
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("deep.dat");
    std::string deep;
    for (int n = 0; n < 50000; ++n)
        deep += "x ( ";
    testsupport::write_text(dat, deep);
    RunResult with = run_on({image}, cart, {{"VEKDAT", dat}});
    EXPECT_NE(with.out.find("verify cart ok"), std::string::npos) << with.out;
    std::string refused = not_looked_up(dat, "is malformed: line 1: blocks nested more than 16 deep");
    ASSERT_GE(with.err.size(), refused.size()) << with.err;
    EXPECT_EQ(with.err.substr(with.err.size() - refused.size()), refused);
    RunResult verify = run_on({"-v", image}, cart);
    EXPECT_NE(verify.out.find("verify cart ok"), std::string::npos) << verify.out;
}

TEST(DatVerdict, NamesReachTheTerminalEscaped)
{
    TempDir dir;
    std::string image = mkrom(dir, "image.gb");
    std::string dat = dir.file("gb.dat");
    // Text form: raw bytes in a string. ESC, DEL, the C1 control U+009B in
    // UTF-8, a byte that is not UTF-8, a tab and a backslash are escaped;
    // the accented letter stays.
    testsupport::write_text(dat, "clrmamepro ( name \"Evil\x1b]0;title\x07 DAT\" version \"1\r\" )\n"
                                 "game ( name \"Pok\xc3\xa9mon \x1b[31mRed\x7f\xc2\x9b\xff\t\\\"\n"
                                 "  rom ( name x.gb size 32768 crc 8cac1307 ) )\n");
    EXPECT_EQ(added_to_check(dir, image, dat).out,
              image_dump(image) + "match: \"Pok\xc3\xa9mon \\x1b[31mRed\\x7f\\u009b\\xff\\t\\\\\" in "
                           "Evil\\x1b]0;title\\x07 DAT (1\\r), a good dump" + CRC32_ONLY + "\n");

    // XML form: a character reference for a line break in the game's name.
    testsupport::write_text(dat, "<datafile><header><name>Two&#10;Lines</name></header>\n"
                                 "<game name=\"A&#10;B&#9;C\"><rom name=\"x\" size=\"32768\" crc=\"8cac1307\"/></game>"
                                 "</datafile>\n");
    EXPECT_EQ(added_to_check(dir, image, dat).out, image_dump(image) + "match: \"A\\nB\\tC\" in Two\\nLines, a good dump" + CRC32_ONLY + "\n");

    // The DAT's own path, from the environment, in the complaint.
    std::string odd = dir.file("odd\x1b[2Jname.dat");
    EXPECT_EQ(added_to_check(dir, image, odd).err,
              not_looked_up(dir.file("odd\\x1b[2Jname.dat"), "cannot be opened (No such file or directory)"));
}

TEST(DatVerdict, NothingWithoutAFileOrWithoutVekdat)
{
    TempDir dir;
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, xml_dat({THE_GAME}));
    std::string image = mkrom(dir, "image.gb");

    // A backup whose header is refused makes no file, so there is nothing to look up.
    testsupport::make_cart(dir.file("empty"), "cartridge = none\n");
    Added refused = added_by_dat({"-b", dir.file("b.gb")}, dir.file("empty"), dat);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "");
    EXPECT_FALSE(testsupport::file_exists(dir.file("b.gb")));

    // -c on a file that is not there, or on no file.
    EXPECT_EQ(added_to_check(dir, dir.file("nothing.gb"), dat).out, "");
    Added no_name = added_by_dat({"-c"}, dir.file("no-cartridge-here"), dat);
    EXPECT_EQ(no_name.out + no_name.err, "");

    // An empty VEKDAT is as good as none.
    Added empty = added_to_check(dir, image, "");
    EXPECT_EQ(empty.out + empty.err, "");
}

TEST(DatVerdict, RefusedHeadersAndBadChecksumsAreLookedUpToo)
{
    // An old dump checked with -c gets its verdict whatever its header says;
    // added_by_dat has checked that the status stays the one -c gives.
    TempDir dir;
    std::string dat = dir.file("gb.dat");
    testsupport::write_text(dat, xml_dat({OTHER_GAME}));
    for (const char* fault : {"--bad-checksum", "--bad-logo", "--bad-complement"}) {
        SCOPED_TRACE(fault);
        std::string faulty = mkrom(dir, "faulty.gb", {fault});
        Added added = added_to_check(dir, faulty, dat);
        std::string start = "dump: \"" + faulty + "\", 32768 bytes, CRC32 ";
        EXPECT_EQ(added.out.substr(0, start.size()), start);
        ASSERT_GE(added.out.size(), NO_MATCH.size());
        EXPECT_EQ(added.out.substr(added.out.size() - NO_MATCH.size()), NO_MATCH);
        EXPECT_EQ(added.err, "");
    }
}

}  // namespace
