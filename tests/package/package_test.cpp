// The Debian package, made here as `make deb` makes it: what it holds, with
// which modes, its control fields, and its programs, manual pages and
// completion working from the unpacked tree.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/photos/camera_fixture.h"
#include "tests/support/completion.h"
#include "version.h"

using namespace testsupport;

namespace {

// The tool name is handed to the shell as $0 instead of being pasted into the script, so no
// character in it can be taken as shell syntax. The shell's command -v does the lookup, so PATH
// decides, and its exit status is the whole answer.
bool on_path(const std::string& tool)
{
    return run({"/bin/sh", "-c", "command -v \"$0\" >/dev/null", tool}).status == 0;
}

// What `dpkg-deb -c` lists: mode, owner and path of every entry.
std::vector<std::string> listing(const std::string& deb)
{
    // env finds dpkg-deb through PATH, so the path of the tool is not fixed here.
    RunResult r = run({"/usr/bin/env", "dpkg-deb", "-c", deb});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> entries;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        // Size, date and time are read only to step over them, since they differ from build to
        // build. Extraction stops at white space, so path holds the first word of the name: a line
        // "drwxr-xr-x root/root 0 2024-01-01 00:00 ./usr/" becomes "drwxr-xr-x root/root ./usr/".
        fields >> mode >> owner >> size >> date >> time >> path;
        entries.push_back(mode + " " + owner + " " + path);
    }
    return entries;
}

// Asked for a single field, dpkg-deb prints the bare value without its name. The closing newline
// is kept, so callers compare with "porter\n", and a folded field such as Description comes back
// with all its lines.
std::string field(const std::string& deb, const std::string& name)
{
    RunResult r = run({"/usr/bin/env", "dpkg-deb", "-f", deb, name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// A gzip stream as `gzip -9n` writes it: no file name, no time stamp, the
// flag of the best compression.
void expect_gzip_9n(const std::string& path)
{
    Bytes b = read_file(path);
    // The fixed gzip header is ten bytes long, and the checks below index up to byte 8. A fatal
    // assertion leaves only this function, which must therefore return void; the calling test goes
    // on with its next check.
    ASSERT_GE(b.size(), 10u) << path;
    EXPECT_EQ(b[0], 0x1f) << path;
    EXPECT_EQ(b[1], 0x8b) << path;
    EXPECT_EQ(b[3] & 0x08, 0) << path << ": holds a file name";
    // The four bytes of the time stamp are ORed together, so the result is zero only when each of
    // them is.
    EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0) << path << ": holds a time stamp";
    EXPECT_EQ(b[8], 2) << path << ": not the best compression";
}

// The words of text from the first occurrence of `from` on, with the
// copyright file's paragraph marks (" .") dropped, so that the licence in
// LICENSE and in the copyright file compare whatever their line breaks.
std::vector<std::string> words_from(const std::string& text, const std::string& from)
{
    std::vector<std::string> words;
    // A missing start phrase gives an empty list, not a failure. Callers must check the size
    // themselves, or two texts that both lack the phrase would compare equal.
    size_t at = text.find(from);
    if (at == std::string::npos)
        return words;
    std::istringstream in(text.substr(at));
    // Extraction skips line breaks and indentation alike. Only a word that is a lone full stop is
    // dropped; "Software." keeps its own.
    for (std::string word; in >> word;)
        if (word != ".")
            words.push_back(word);
    return words;
}

// These prefixes end in a space so that prefix plus path equals an entry built by listing(), and
// they fix the owner as root/root whoever runs the build.
constexpr const char* DIR_MODE = "drwxr-xr-x root/root ";
constexpr const char* PROGRAM_MODE = "-rwxr-xr-x root/root ";
constexpr const char* FILE_MODE = "-rw-r--r-- root/root ";

}  // namespace

// One test carries the package through all its stages, because each needs the one before: build,
// compare the contents, read the control fields, unpack, then run what was unpacked. ASSERT is
// used where later steps could not go on, EXPECT elsewhere so that one run shows several failures.
TEST(Package, HoldsTheProgramsManualsCompletionAndDocsAndTheyWork)
{
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
        if (!on_path(tool))
            GTEST_SKIP() << "the packaging test needs " << tool << ", which is not installed (apt install dpkg-dev file)";

    TempDir out;
    RunResult made = run({"/usr/bin/env", "cpack", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-G",
                          "DEB", "-B", out.path()});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string arch = run({"/usr/bin/env", "dpkg", "--print-architecture"}).out;
    // dpkg ends its answer with a newline, which would otherwise land in the middle of the file
    // name. With version 1.2 on amd64 the name sought is porter_1.2-1_amd64.deb.
    arch = arch.substr(0, arch.find('\n'));
    std::string deb = out.file(std::string("porter_") + PORTER_VERSION + "-1_" + arch + ".deb");
    ASSERT_TRUE(file_exists(deb)) << made.out;

    // The vectors are compared element by element, so order counts as well as content: each
    // directory comes before what it holds, and siblings are sorted by name. A file added to the
    // package must be inserted at its sorted place.
    std::vector<std::string> expected;
    for (const char* dir : {"./usr/", "./usr/bin/"})
        expected.push_back(DIR_MODE + std::string(dir));
    for (const char* program : {"porter", "porter-dat", "porter-mkrom", "porter-photos"})
        expected.push_back(PROGRAM_MODE + std::string("./usr/bin/") + program);
    for (const char* dir : {"./usr/share/", "./usr/share/bash-completion/", "./usr/share/bash-completion/completions/"})
        expected.push_back(DIR_MODE + std::string(dir));
    for (const char* file : {"porter", "porter-dat", "porter-photos"})
        expected.push_back(FILE_MODE + std::string("./usr/share/bash-completion/completions/") + file);
    for (const char* dir : {"./usr/share/doc/", "./usr/share/doc/porter/"})
        expected.push_back(DIR_MODE + std::string(dir));
    for (const char* file : {"changelog.Debian.gz", "changelog.gz", "copyright"})
        expected.push_back(FILE_MODE + std::string("./usr/share/doc/porter/") + file);
    for (const char* dir : {"./usr/share/lintian/", "./usr/share/lintian/overrides/"})
        expected.push_back(DIR_MODE + std::string(dir));
    expected.push_back(FILE_MODE + std::string("./usr/share/lintian/overrides/porter"));
    for (const char* dir : {"./usr/share/man/", "./usr/share/man/man1/"})
        expected.push_back(DIR_MODE + std::string(dir));
    // The plain page comes last here, unlike the plain program above: "-" sorts before ".", so
    // porter-dat.1.gz precedes porter.1.gz, while porter as a bare prefix precedes porter-dat.
    for (const char* page : {"porter-dat.1.gz", "porter-mkrom.1.gz", "porter-photos.1.gz", "porter.1.gz"})
        expected.push_back(FILE_MODE + std::string("./usr/share/man/man1/") + page);
    EXPECT_EQ(listing(deb), expected);

    EXPECT_EQ(field(deb, "Package"), "porter\n");
    EXPECT_EQ(field(deb, "Version"), std::string(PORTER_VERSION) + "-1\n");
    EXPECT_EQ(field(deb, "Architecture"), arch + "\n");
    EXPECT_EQ(field(deb, "Section"), "electronics\n");
    EXPECT_EQ(field(deb, "Priority"), "optional\n");
    std::string maintainer = field(deb, "Maintainer");
    EXPECT_NE(maintainer.find(" <"), std::string::npos) << maintainer;
    EXPECT_NE(maintainer.find("@"), std::string::npos) << maintainer;
    // The dependencies dpkg-shlibdeps found: the C and C++ runtimes, libpng,
    // and the package of every library a program links (checked below).
    std::string depends = field(deb, "Depends");
    // The opening "(>= " is part of the text sought, so a dependency without a minimum version
    // fails too.
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libpng16-16 (>= "})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    std::string description = field(deb, "Description");
    std::istringstream description_lines(description);
    std::string synopsis;
    std::getline(description_lines, synopsis);
    EXPECT_LE(synopsis.size(), 80u) << synopsis;
    EXPECT_NE(synopsis.find("Game Boy"), std::string::npos) << synopsis;
    int long_lines = 0;
    for (std::string line; std::getline(description_lines, line); long_lines++) {
        // On an empty line, line[0] is the terminating null, so the check fails without reading
        // out of bounds. The limit of 81 below is this leading space plus 80 characters of text.
        EXPECT_EQ(line[0], ' ') << line;
        EXPECT_LE(line.size(), 81u) << line;
    }
    EXPECT_GE(long_lines, 5) << description;
    EXPECT_NE(description.find("porter-photos"), std::string::npos) << description;

    // Unpacked, as dpkg would install it.
    TempDir root;
    RunResult x = run({"/usr/bin/env", "dpkg-deb", "-x", deb, root.path()});
    ASSERT_EQ(x.status, 0) << x.err;
    std::string usr = root.path() + "/usr";
    for (const char* page : {"porter", "porter-photos", "porter-mkrom", "porter-dat"}) {
        std::string path = usr + "/share/man/man1/" + page + ".1.gz";
        expect_gzip_9n(path);
        // Formatter warnings arrive on standard error, which is why it must be empty. The wide
        // MANWIDTH keeps short lines from being wrapped, so the searches below find their text in
        // one piece.
        RunResult man = run({"/usr/bin/env", "man", "--warnings", "-l", path}, {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}});
        EXPECT_EQ(man.status, 0) << page << man.err;
        EXPECT_EQ(man.err, "") << page;
        std::string text = unbold(man.out);
        EXPECT_NE(text.find("NAME\n       " + std::string(page) + " - "), std::string::npos) << page << text.substr(0, 300);
        EXPECT_NE(text.find("--version"), std::string::npos) << page;
    }
    for (const char* log : {"changelog.gz", "changelog.Debian.gz"})
        expect_gzip_9n(usr + "/share/doc/porter/" + log);
    std::string copyright = read_text(usr + "/share/doc/porter/copyright");
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with".
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);
    std::vector<std::string> licence = words_from(read_text(std::string(SOURCE_DIR) + "/LICENSE"), "Permission ");
    // Guards the comparison below, which two empty lists would pass.
    EXPECT_GT(licence.size(), 100u);
    EXPECT_EQ(words_from(copyright, "Permission "), licence);

    // Every library a program names (its NEEDED entries) comes from a
    // package that Depends names.
    static const char* const LINKED_PACKAGES =
        "for p; do readelf -d \"$p\" | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p' | while read -r lib; do "
        "path=$(ldd \"$p\" | awk -v l=\"$lib\" '$1 == l {print $3}'); "
        "dpkg -S \"$path\" 2>/dev/null || dpkg -S \"/usr$path\" 2>/dev/null || dpkg -S \"${path#/usr}\" || "
        "echo \"unknown: $lib\"; done; done | sed 's/:.*//' | sort -u";
    // The word "sh" becomes $0, and the four programs are the arguments the loop walks. A
    // library's path is looked up as ldd gives it, then with /usr added, then with /usr removed,
    // as the package database may record either form. The text is cut at the first colon:
    // "libc6:amd64: /usr/lib/..." leaves "libc6".
    RunResult linked = run({"/bin/sh", "-c", LINKED_PACKAGES, "sh", usr + "/bin/porter", usr + "/bin/porter-mkrom",
                            usr + "/bin/porter-photos", usr + "/bin/porter-dat"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    std::istringstream packages(linked.out);
    int linked_count = 0;
    for (std::string package; std::getline(packages, package); linked_count++) {
        // The pipeline's exit status is that of sort, so a library no package owns shows up only
        // as this word in the output.
        EXPECT_EQ(package.find("unknown"), std::string::npos) << package;
        // The character after the name must end it, so libc6 is not satisfied by an entry for
        // libc6-dev.
        EXPECT_TRUE(depends.find(package + " (") != std::string::npos || depends.find(package + ",") != std::string::npos ||
                    depends.find(package + "\n") != std::string::npos)
            << package << " is linked but not in " << depends;
    }
    // An empty list would pass the loop above without a single check.
    EXPECT_GE(linked_count, 4) << linked.out;

    for (const char* program : {"porter", "porter-mkrom", "porter-photos", "porter-dat"}) {
        RunResult nm = run({"/usr/bin/env", "nm", usr + "/bin/" + program});
        // nm says this on standard error when a program has been stripped.
        EXPECT_NE(nm.err.find("no symbols"), std::string::npos) << program;
        RunResult v = run({usr + "/bin/" + program, "--version"});
        EXPECT_EQ(v.out, std::string(program) + " " + PORTER_VERSION + "\n");
    }

    // porter-mkrom makes an image and porter checks it, no hardware involved.
    TempDir work;
    // Size code 2 means 32768 shifted left by 2, which is the 131072 bytes porter reports below.
    RunResult m = run({usr + "/bin/porter-mkrom", "-t", "0x1b", "-r", "2", "-n", "PACKAGED", work.file("game.gb")});
    ASSERT_EQ(m.status, 0) << m.err;
    RunResult c = run({usr + "/bin/porter", "-c", work.file("game.gb")}, {{"VEKIO", "emu:" + work.file("no-cart")}});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("Game Name = PACKAGED\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("file length= 131072\n"), std::string::npos) << c.out;
    // The packaged porter finds the packaged porter-dat beside it.
    write_text(work.file("gb.dat"), "game ( name \"Other\" rom ( name o.gb size 32768 crc 12345678 ) )\n");
    // The only entry in the DAT has size 32768 while the image has 131072 bytes, so it cannot
    // match. Reaching the "no match" line shows that the DAT was read.
    RunResult d = run({usr + "/bin/porter", "-c", work.file("game.gb")},
                      {{"VEKIO", "emu:" + work.file("no-cart")}, {"VEKDAT", work.file("gb.dat")}});
    EXPECT_EQ(d.err, "");
    EXPECT_NE(d.out.find("\nno match in " + work.file("gb.dat") + ": a bad dump, or a game the DAT lacks\n"),
              std::string::npos)
        << d.out;

    // porter-photos takes a camera save to pictures.
    phototest::SaveBuilder save;
    save.list(5, 1);
    save.write(work.file("camera.sav"));
    RunResult p = run({usr + "/bin/porter-photos", work.file("camera.sav"), work.file("photos")});
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    // The whole directory is compared, so an extra picture fails as surely as a missing one.
    EXPECT_EQ(phototest::list_dir(work.file("photos")), std::vector<std::string>{"photo-01.png"});
    phototest::Png png = phototest::read_png(work.file("photos/photo-01.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(phototest::shades_of(png) == save.picture(5));

    // The completion scripts load in bash and know the options.
    std::string completions = usr + "/share/bash-completion/completions/";
    CompletionResult b = complete_line(completions + "porter", {"porter", "-b"}, work.path());
    EXPECT_EQ(b.err, "");
    std::vector<std::string> backups{"-b", "-ba", "-bsa", "-bsc"};
    for (int bank = 0; bank < 16; bank++)
        backups.push_back("-bs" + std::to_string(bank));
    // Completion candidates are compared in byte order, which the loop does not produce: -bs10 to
    // -bs15 belong between -bs1 and -bs2, and -bsa and -bsc after -bs9. The list has 4 + 16 = 20
    // entries.
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(b.candidates, backups);
    CompletionResult ph = complete_line(completions + "porter-photos", {"porter-photos", "--pal"}, work.path());
    EXPECT_EQ(ph.err, "");
    EXPECT_EQ(ph.candidates, std::vector<std::string>{"--palette"});
}
