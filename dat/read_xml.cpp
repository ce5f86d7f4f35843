// The XML form of a DAT, read as a stream through libxml2's reader:
//   <datafile>
//     <header><name>…</name><version>…</version>…</header>
//     <game name="…"><rom name="…" size="…" crc="…" md5="…" sha1="…" status="…"/></game>
//   </datafile>
// (<machine> is taken as <game>). Only the current element is held; no
// external entity, DTD or network resource is ever loaded.
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <memory>

#include "dat/dat_file.h"
#include "dat/printable.h"

namespace dat {

namespace {

// The document's levels: the root, its children (header, game), theirs.
constexpr int ROOT_DEPTH = 0;
constexpr int GAME_DEPTH = 1;
constexpr int ROM_DEPTH = 2;

// Parsing only: no network, no DTD, no entity substitution beyond what XML
// itself requires, and libxml2's own messages off (the first one is caught
// and reported in porter's words).
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The first error the parser reports, with the line where the parser found
// it (the reader's locator would give the line of the element it is in).
struct FirstError {
    xmlTextReaderPtr reader = nullptr;
    bool seen = false;
    std::string message;
    int line = 0;
};

void catch_error(void* arg, const char* message, xmlParserSeverities severity, xmlTextReaderLocatorPtr)
{
    if (severity == XML_PARSER_SEVERITY_WARNING || severity == XML_PARSER_SEVERITY_VALIDITY_WARNING)
        return;
    FirstError* first = static_cast<FirstError*>(arg);
    if (first->seen)
        return;
    first->seen = true;
    first->message = message ? message : "";
    while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' '))
        first->message.pop_back();
    first->line = xmlTextReaderGetParserLineNumber(first->reader);
}

std::string as_string(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// An attribute's value; present tells whether the element has it at all.
std::string attribute(xmlTextReaderPtr reader, const char* name, bool* present = nullptr)
{
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (present)
        *present = value != nullptr;
    std::string text = as_string(value);
    xmlFree(value);
    return text;
}

// The text inside the current element (a header field).
std::string element_text(xmlTextReaderPtr reader)
{
    xmlChar* value = xmlTextReaderReadString(reader);
    std::string text = as_string(value);
    xmlFree(value);
    return text;
}

using Reader = std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)>;

// libxml2 writes some faults (an input that does not decode in the encoding
// it declares) straight to standard error through its generic handler.
// While a DAT is read that handler says nothing; the fault is reported from
// the library's last error instead, in one line of porter's own.
void say_nothing(void*, const char*, ...) {}

class QuietLibrary {
public:
    QuietLibrary() { xmlSetGenericErrorFunc(nullptr, say_nothing); }
    ~QuietLibrary() { xmlSetGenericErrorFunc(nullptr, nullptr); }
    QuietLibrary(const QuietLibrary&) = delete;
    QuietLibrary& operator=(const QuietLibrary&) = delete;
};

}  // namespace

bool read_xml_dat(int fd, const RomSink& sink, DatReport& report)
{
    QuietLibrary quiet;
    xmlResetLastError();
    Reader reader(xmlReaderForFd(fd, nullptr, nullptr, PARSE_OPTIONS), xmlFreeTextReader);
    if (!reader) {
        report.error = "cannot be read as XML";
        return false;
    }
    FirstError first;
    first.reader = reader.get();
    xmlTextReaderSetErrorHandler(reader.get(), catch_error, &first);

    bool in_header = false;
    bool in_game = false;
    std::string game;
    int result;
    while ((result = xmlTextReaderRead(reader.get())) == 1 && !first.seen) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
            continue;
        int depth = xmlTextReaderDepth(reader.get());
        std::string name = as_string(xmlTextReaderConstName(reader.get()));
        if (depth == ROOT_DEPTH) {
            if (name != "datafile") {
                report.error = "is not a DAT: its XML root element is <" + printable(name) + ">, not <datafile>";
                return false;
            }
        } else if (depth == GAME_DEPTH) {
            in_header = name == "header";
            in_game = name == "game" || name == "machine";
            game = in_game ? attribute(reader.get(), "name") : std::string();
        } else if (depth == ROM_DEPTH && in_header) {
            if (name == "name")
                report.header.name = element_text(reader.get());
            else if (name == "version")
                report.header.version = element_text(reader.get());
        } else if (depth == ROM_DEPTH && in_game && name == "rom") {
            RomFields fields;
            fields.game = game;
            fields.rom_name = attribute(reader.get(), "name");
            fields.size = attribute(reader.get(), "size", &fields.has_size);
            fields.crc = attribute(reader.get(), "crc", &fields.has_crc);
            fields.sha1 = attribute(reader.get(), "sha1", &fields.has_sha1);
            fields.status = attribute(reader.get(), "status");
            fields.line = xmlGetLineNo(xmlTextReaderCurrentNode(reader.get()));
            take_rom(fields, sink, report);
        }
    }
    if (result < 0 && !first.seen) {
        const xmlError* last = xmlGetLastError();
        if (last && last->message)
            catch_error(&first, last->message, XML_PARSER_SEVERITY_ERROR, nullptr);
        first.line = xmlTextReaderGetParserLineNumber(reader.get());
    }
    if (result < 0 || first.seen) {
        report.error = "is malformed XML at line " + std::to_string(first.line) +
                       (first.message.empty() ? "" : ": " + printable(first.message));
        return false;
    }
    return true;
}

}  // namespace dat
