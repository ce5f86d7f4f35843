// Long options spelled out in full, and numbers (long_options.h).
#include "cli/long_options.h"

#include <charconv>
#include <cstring>

// Accepts long options only by their full name, reads whole numbers strictly, and turns an
// option's code back into the name a message shows.
bool spelled_out(const char* arg, const char* name)
{
    size_t length = std::strlen(name);
    // "--si" fails against "size" in strncmp, so the byte after the name is read only when arg
    // reaches that far.
    return std::strncmp(arg, "--", 2) == 0 && std::strncmp(arg + 2, name, length) == 0 &&
           (arg[2 + length] == '\0' || arg[2 + length] == '=');
}

bool read_number(const std::string& text, uint64_t max, uint64_t& value)
{
    bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    uint64_t number = 0;  // from_chars takes no sign for it, nor blanks
    auto [end, error] = std::from_chars(first, last, number, hex ? 16 : 10);
    // "12k" stops short of last and a bare "0x" has no digits; either way value stays untouched.
    if (error != std::errc() || end != last || number > max)
        return false;
    value = number;
    return true;
}

std::string option_name(const option* long_options, int code)
{
    for (const option* o = long_options; o->name != nullptr; ++o)
        if (o->val == code)
            return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(code);
}
