// Text from a DAT or a path made safe for a terminal.
#pragma once
#include <string>

namespace dat {

// The text with every control character escaped, so that nothing in it can
// move the cursor, recolour the terminal or end the line: C0 controls, DEL
// and the C1 controls U+0080-U+009F as \n, \t, \r or \xNN / \uNNNN, a
// backslash as \\, and a byte that is not part of well-formed UTF-8 as \xNN.
// Printable characters, UTF-8 ones included, stay as they are.
std::string printable(const std::string& text);

}  // namespace dat
