// The text form of a DAT: blocks of words, quoted strings and parentheses,
//   clrmamepro ( name "…" version … )
//   game ( name "…" rom ( name "…" size N crc … md5 … sha1 … [flags baddump] ) )
// (machine is taken as game; other blocks are skipped). Read a token at a
// time; only the current game's name is held, no word or string longer than
// the longest value a DAT holds, and no block nested deeper than a DAT's.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dat/dat_file.h"
#include "dat/printable.h"

namespace dat {

namespace {

constexpr size_t BUFFER_BYTES = 1u << 16;

// Blocks nest two deep in a DAT (game, then rom); a file that nests them
// deeper than this is refused at that depth, so that no file can take the
// reader's stack.
constexpr int DEEPEST_BLOCK = 16;

// Words a rom block holds: a dozen fields and flags at most; a block of more
// is refused rather than held.
constexpr size_t MOST_ROM_ITEMS = 64;

// Quoted text has its own kind, so a parenthesis inside quotes never looks like a block mark: name
// "Foo (USA)" is one word and one string.
enum class Kind { end, open, close, word, string };

struct Token {
    Kind kind = Kind::end;
    std::string text;
    long line = 0;
};

// Splits the file into tokens. A fault (a read error, a string without its
// closing quote, a token too long) sets error and ends the stream.
class Tokens {
public:
    explicit Tokens(int fd) : fd_(fd), buffer_(BUFFER_BYTES) {}

    // Returns false only for a fault; the end of the file is a true return with kind end, so
    // callers must test both. The token is reset first, which lets callers reuse one object
    // without stale text.
    bool next(Token& token)
    {
        token = Token();
        int c = skip_blanks();
        token.line = line_;
        // get gives -1 for both the end of the file and a read error; error_ tells them apart.
        if (c < 0)
            return error_.empty();
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? Kind::open : Kind::close;
            return true;
        }
        if (c == '"') {
            token.kind = Kind::string;
            for (;;) {
                c = get();
                if (c == '"')
                    return true;
                if (c < 0 || c == '\n')
                    return fail("is malformed: a string that starts at line " + std::to_string(token.line) + " has no closing quote");
                if (!add(token, c))
                    return false;
            }
        }
        token.kind = Kind::word;
        // A word ends at a blank, parenthesis or quote without needing a space, so "rom(" gives
        // the word rom and then an open. The byte that ended it is handed back to start the next
        // token.
        while (c >= 0 && !blank(c) && c != '(' && c != ')' && c != '"') {
            if (!add(token, c))
                return false;
            c = get();
        }
        if (c >= 0)
            unget(c);
        return true;
    }

    const std::string& error() const { return error_; }
    long line() const { return line_; }

private:
    static bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    int skip_blanks()
    {
        int c;
        do
            c = get();
        while (c >= 0 && blank(c));
        return c;
    }

    bool add(Token& token, int c)
    {
        if (token.text.size() >= LONGEST_VALUE)
            return fail("is malformed: line " + std::to_string(token.line) + " holds a word or string longer than " +
                        std::to_string(LONGEST_VALUE) + " bytes");
        token.text += static_cast<char>(c);
        return true;
    }

    bool fail(const std::string& why)
    {
        // The first reason wins: when a read error cuts a string short, get has already recorded
        // it, and the missing-quote message that follows does not replace it.
        if (error_.empty())
            error_ = why;
        return false;
    }

    int get()
    {
        // A byte handed back returns without reaching the line count below: a newline that ended a
        // word was counted when it was first read.
        if (pushed_ >= 0) {
            int c = pushed_;
            pushed_ = -1;
            return c;
        }
        if (at_ == filled_) {
            ssize_t n;
            do
                n = read(fd_, buffer_.data(), buffer_.size());
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                fail(std::string("cannot be read (") + std::strerror(errno) + ")");
                return -1;
            }
            if (n == 0)
                return -1;
            at_ = 0;
            filled_ = static_cast<size_t>(n);
        }
        // Going through unsigned char keeps bytes of 0x80 and above from turning negative and
        // passing for the end of input.
        int c = static_cast<unsigned char>(buffer_[at_++]);
        if (c == '\n')
            line_++;
        return c;
    }

    // Only a byte that is not a line break is ever given back.
    void unget(int c) { pushed_ = c; }

    int fd_;
    std::vector<char> buffer_;
    size_t at_ = 0, filled_ = 0;
    int pushed_ = -1;
    long line_ = 1;
    std::string error_;
};

// Reads the blocks of one file.
class TextDat {
public:
    TextDat(int fd, const RomSink& sink, DatReport& report) : tokens_(fd), sink_(sink), report_(report) {}

    bool read()
    {
        Token kind;
        for (;;) {
            if (!tokens_.next(kind))
                return fault();
            if (kind.kind == Kind::end)
                return true;
            if (kind.kind != Kind::word)
                return fail("line " + std::to_string(kind.line) + ": a block name was expected, not " + shown(kind));
            Token open;
            if (!tokens_.next(open))
                return fault();
            if (open.kind != Kind::open)
                return fail("line " + std::to_string(open.line) + ": \"(\" was expected after " + shown(kind) +
                            ", not " + shown(open));
            if (!block(kind, 1))
                return false;
        }
    }

private:
    static std::string shown(const Token& token)
    {
        switch (token.kind) {
        case Kind::end: return "the end of the file";
        case Kind::open: return "\"(\"";
        case Kind::close: return "\")\"";
        default: return "\"" + printable(token.text) + "\"";
        }
    }

    bool fault()
    {
        report_.error = tokens_.error();
        return false;
    }

    bool fail(const std::string& why)
    {
        report_.error = "is malformed: " + why;
        return false;
    }

    bool unclosed(const Token& opened)
    {
        return fail("the block " + shown(opened) + " at line " + std::to_string(opened.line) + " is never closed");
    }

    // The body of a block after its "(": key-value pairs and nested blocks,
    // up to the matching ")". The header and game blocks keep what matters.
    // depth: 1 for a block at the top of the file.
    bool block(const Token& opened, int depth)
    {
        if (depth > DEEPEST_BLOCK)
            return fail("line " + std::to_string(opened.line) + ": blocks nested more than " +
                        std::to_string(DEEPEST_BLOCK) + " deep");
        bool header = opened.text == "clrmamepro";
        bool game = opened.text == "game" || opened.text == "machine";
        std::string game_name;
        Token key, value;
        for (;;) {
            if (!tokens_.next(key))
                return fault();
            if (key.kind == Kind::close)
                return true;
            if (key.kind == Kind::end)
                return unclosed(opened);
            if (key.kind == Kind::open)
                return fail("line " + std::to_string(key.line) + ": a field name was expected, not \"(\"");
            if (!tokens_.next(value))
                return fault();
            if (value.kind == Kind::end)
                return unclosed(opened);
            if (value.kind == Kind::close)
                return fail("line " + std::to_string(value.line) + ": the field " + shown(key) + " has no value");
            if (value.kind == Kind::open) {
                bool ok = game && key.text == "rom" ? rom(key, game_name) : block(key, depth + 1);
                if (!ok)
                    return false;
                continue;
            }
            if (header && key.text == "name")
                report_.header.name = value.text;
            else if (header && key.text == "version")
                report_.header.version = value.text;
            else if (game && key.text == "name")
                game_name = value.text;
        }
    }

    // A rom block: key-value pairs, and the lone flags a DAT may write
    // without a value.
    bool rom(const Token& opened, const std::string& game_name)
    {
        RomFields fields;
        fields.game = game_name;
        fields.line = opened.line;
        std::vector<Token> items;
        for (;;) {
            Token item;
            if (!tokens_.next(item))
                return fault();
            if (item.kind == Kind::close)
                break;
            if (item.kind == Kind::end)
                return unclosed(opened);
            if (item.kind == Kind::open)
                return fail("line " + std::to_string(item.line) + ": a rom block holds no nested block");
            if (items.size() == MOST_ROM_ITEMS)
                return fail("line " + std::to_string(opened.line) + ": a rom block holds more than " +
                            std::to_string(MOST_ROM_ITEMS) + " words");
            items.push_back(item);
        }
        for (size_t n = 0; n < items.size();) {
            const std::string& key = items[n].text;
            if (key == "baddump" || key == "nodump" || key == "verified") {
                if (key != "verified")
                    fields.status = key;
                n++;
                continue;
            }
            if (n + 1 >= items.size())
                return fail("line " + std::to_string(items[n].line) + ": the field " + shown(items[n]) + " has no value");
            const std::string& value = items[n + 1].text;
            if (key == "name") {
                fields.rom_name = value;
            } else if (key == "size") {
                fields.size = value, fields.has_size = true;
            } else if (key == "crc") {
                fields.crc = value, fields.has_crc = true;
            } else if (key == "sha1") {
                fields.sha1 = value, fields.has_sha1 = true;
            } else if ((key == "status" || key == "flags") && (value == "baddump" || value == "nodump")) {
                fields.status = value;
            }
            n += 2;
        }
        take_rom(fields, sink_, report_);
        return true;
    }

    Tokens tokens_;
    // Both references belong to the caller and must outlive the reader; report_ is filled as
    // blocks are read, so after a fault it still holds what came earlier.
    const RomSink& sink_;
    DatReport& report_;
};

}  // namespace

bool read_text_dat(int fd, const RomSink& sink, DatReport& report)
{
    // The reader is a temporary that lives until read returns; it leaves fd open, and read_dat
    // closes it.
    return TextDat(fd, sink, report).read();
}

}  // namespace dat
