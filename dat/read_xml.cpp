// The XML form of a DAT, read as a stream through libxml2's SAX2 push parser:
//   <datafile>
//     <header><name>…</name><version>…</version>…</header>
//     <game name="…"><rom name="…" size="…" crc="…" md5="…" sha1="…" status="…"/></game>
//   </datafile>
// (<machine> is taken as <game>). Only the current element is held. No
// external entity, DTD or network resource is ever loaded, and a DAT that
// declares any entity is refused at the declaration, before a reference to
// it could be expanded: a DAT never needs one, and an entity used many times
// is how a small file grows to gigabytes inside a parser.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dat/dat_file.h"
#include "dat/printable.h"

namespace dat {

namespace {

// The document's levels: the root, its children (header, game), theirs.
constexpr int ROOT_DEPTH = 0;
constexpr int GAME_DEPTH = 1;
constexpr int ROM_DEPTH = 2;

// Parsing only: no network, no DTD loaded, no entity substituted, and
// libxml2's own messages off (the first one is caught and reported in the
// DAT check's words).
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Bytes handed to the parser at a time.
constexpr size_t CHUNK_BYTES = 1u << 16;

// What one read of an XML DAT has seen so far; the parser's callbacks get it
// as their user data.
struct XmlRead {
    xmlParserCtxtPtr parser = nullptr;
    const RomSink* sink = nullptr;
    DatReport* report = nullptr;
    int depth = -1;  // of the element open now; -1 before the root
    bool in_header = false, in_game = false;
    std::string game;
    // The header field whose text is being gathered (nullptr for none) and
    // the depth of its element.
    std::string* field = nullptr;
    int field_depth = 0;
    // The first fault: the parser's or the reader's own refusal.
    bool failed = false;
    std::string error;
};

// Ends the parse with the reader's own reason, unless a fault came first.
void refuse(XmlRead& read, const std::string& why)
{
    if (!read.failed) {
        read.failed = true;
        read.error = why;
    }
    xmlStopParser(read.parser);
}

std::string as_string(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string line_of(const XmlRead& read)
{
    return "line " + std::to_string(xmlSAX2GetLineNumber(read.parser));
}

// A value taken from the DAT, refused past the longest a DAT holds.
bool take_value(XmlRead& read, const xmlChar* begin, const xmlChar* end, std::string& value)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length > LONGEST_VALUE) {
        refuse(read, "is malformed: " + line_of(read) + " holds a value longer than " +
                         std::to_string(LONGEST_VALUE) + " bytes");
        return false;
    }
    value.assign(reinterpret_cast<const char*>(begin), length);
    return true;
}

// An attribute of the element being started (SAX2 gives each as five
// pointers: name, prefix, namespace, value, end of value); present tells
// whether the element has it at all.
bool attribute(XmlRead& read, int count, const xmlChar** attributes, const char* name, std::string& value,
               bool* present = nullptr)
{
    value.clear();
    if (present)
        *present = false;
    for (int n = 0; n < count; ++n) {
        const xmlChar** one = attributes + 5 * n;
        if (one[1] == nullptr && std::strcmp(reinterpret_cast<const char*>(one[0]), name) == 0) {
            if (present)
                *present = true;
            return take_value(read, one[3], one[4], value);
        }
    }
    return true;
}

void start_element(void* user, const xmlChar* local_name, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                   int attribute_count, int, const xmlChar** attributes)
{
    XmlRead& read = *static_cast<XmlRead*>(user);
    if (read.failed)
        return;
    read.depth++;
    std::string name = as_string(local_name);
    if (prefix)
        name = as_string(prefix) + ":" + name;
    if (read.depth == ROOT_DEPTH) {
        if (name != "datafile")
            refuse(read, "is not a DAT: its XML root element is <" + printable(name) + ">, not <datafile>");
    } else if (read.depth == GAME_DEPTH) {
        read.in_header = name == "header";
        read.in_game = name == "game" || name == "machine";
        read.game.clear();
        if (read.in_game)
            attribute(read, attribute_count, attributes, "name", read.game);
    } else if (read.depth == ROM_DEPTH && read.in_header) {
        if (name == "name" || name == "version") {
            read.field = name == "name" ? &read.report->header.name : &read.report->header.version;
            read.field->clear();
            read.field_depth = read.depth;
        }
    } else if (read.depth == ROM_DEPTH && read.in_game && name == "rom") {
        RomFields fields;
        fields.game = read.game;
        fields.line = xmlSAX2GetLineNumber(read.parser);
        bool ok = attribute(read, attribute_count, attributes, "name", fields.rom_name) &&
                  attribute(read, attribute_count, attributes, "size", fields.size, &fields.has_size) &&
                  attribute(read, attribute_count, attributes, "crc", fields.crc, &fields.has_crc) &&
                  attribute(read, attribute_count, attributes, "sha1", fields.sha1, &fields.has_sha1) &&
                  attribute(read, attribute_count, attributes, "status", fields.status);
        if (ok)
            take_rom(fields, *read.sink, *read.report);
    }
}

void end_element(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    XmlRead& read = *static_cast<XmlRead*>(user);
    if (read.field && read.depth == read.field_depth)
        read.field = nullptr;
    read.depth--;
}

// The text of a header field, gathered in pieces.
void characters(void* user, const xmlChar* text, int length)
{
    XmlRead& read = *static_cast<XmlRead*>(user);
    if (read.failed || !read.field)
        return;
    if (read.field->size() + static_cast<size_t>(length) > LONGEST_VALUE) {
        refuse(read, "is malformed: " + line_of(read) + " holds a value longer than " +
                         std::to_string(LONGEST_VALUE) + " bytes");
        return;
    }
    read.field->append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

void entity_declared(void* user, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    XmlRead& read = *static_cast<XmlRead*>(user);
    refuse(read, "declares the entity \"" + printable(as_string(name)) + "\" at " + line_of(read) +
                     ": a DAT never needs one, and it is not read");
}

// The parser's first error, with its line; warnings are not faults.
void parser_error(void* user, const xmlError* error)
{
    XmlRead& read = *static_cast<XmlRead*>(user);
    if (!error || error->level == XML_ERR_WARNING || read.failed)
        return;
    std::string message = error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    read.failed = true;
    read.error = "is malformed XML at line " + std::to_string(error->line) +
                 (message.empty() ? "" : ": " + printable(message));
}

// The handler's type takes a const error in newer libxml2 releases and a
// plain one in older ones: the template fits either.
template <typename Error>
void caught_error(void* user, Error* error)
{
    parser_error(user, error);
}

// libxml2 writes some faults (an input that does not decode in the encoding
// it declares) straight to standard error through its generic handler.
// While a DAT is read that handler says nothing; the fault reaches the
// structured handler above as well.
void say_nothing(void*, const char*, ...) {}

xmlSAXHandler sax_handler()
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = start_element;
    handler.endElementNs = end_element;
    handler.characters = characters;
    handler.cdataBlock = characters;
    handler.entityDecl = entity_declared;
    handler.serror = caught_error;
    return handler;
}

}  // namespace

bool read_xml_dat(int fd, const RomSink& sink, DatReport& report)
{
    xmlSetGenericErrorFunc(nullptr, say_nothing);
    xmlSAXHandler handler = sax_handler();
    XmlRead read;
    read.sink = &sink;
    read.report = &report;
    read.parser = xmlCreatePushParserCtxt(&handler, &read, nullptr, 0, nullptr);
    if (!read.parser) {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        report.error = "cannot be read as XML";
        return false;
    }
    xmlCtxtUseOptions(read.parser, PARSE_OPTIONS);

    static char chunk[CHUNK_BYTES];
    bool at_end = false;
    while (!at_end && !read.failed) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.failed = true;
            read.error = std::string("cannot be read (") + std::strerror(errno) + ")";
            break;
        }
        at_end = got == 0;
        int status = xmlParseChunk(read.parser, chunk, static_cast<int>(got), at_end ? 1 : 0);
        if (status != 0 && !read.failed) {
            const xmlError* last = xmlCtxtGetLastError(read.parser);
            parser_error(&read, last);
            if (!read.failed) {
                read.failed = true;
                read.error = "is malformed XML at line " + std::to_string(xmlSAX2GetLineNumber(read.parser));
            }
        }
    }
    // The parser makes a document of its own for a DOCTYPE's declarations,
    // even without a tree; the context does not free it.
    if (read.parser->myDoc)
        xmlFreeDoc(read.parser->myDoc);
    xmlFreeParserCtxt(read.parser);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (read.failed) {
        report.error = read.error;
        return false;
    }
    return true;
}

}  // namespace dat
