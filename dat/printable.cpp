// Escaping control characters and stray bytes for the terminal.
#include "dat/printable.h"

#include <cstdio>

namespace dat {

namespace {

std::string escaped_byte(unsigned char c)
{
    switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

// Length of the well-formed UTF-8 sequence at text[at] (2-4), 0 when the
// bytes there are not one; code gets its code point.
size_t utf8_sequence(const std::string& text, size_t at, unsigned& code)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    unsigned smallest;
    // C0 and C1 are left out because they could only begin overlong two-byte forms, and leads
    // above F4 because they would go past U+10FFFF. The mask keeps the lead's payload bits;
    // smallest is the lowest code point that needs this length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t n = 1; n < length; ++n) {
        unsigned char next = static_cast<unsigned char>(text[at + n]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 << 6 | 0x29 =
        // 0xE9, that is U+00E9.
        code = code << 6 | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

std::string printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            out += escaped_byte(c);
            at++;
        } else if (c == '\\') {
            // Doubling the backslash keeps the result unambiguous: a backslash and an n in the
            // input show as \\n, a real line break as \n.
            out += "\\\\";
            at++;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            at++;
        } else {
            unsigned code = 0;
            size_t length = utf8_sequence(text, at, code);
            if (length == 0) {
                // Only one byte is consumed, so the next one is tried afresh as a possible lead
                // and valid text after a stray byte survives.
                out += escaped_byte(c);
                at++;
            } else if (code <= 0x9F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
                out += escaped;
                at += length;
            } else {
                out.append(text, at, length);
                at += length;
            }
        }
    }
    return out;
}

}  // namespace dat
