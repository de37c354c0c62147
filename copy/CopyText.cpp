/*
 * Escapes one field for COPY's text format: a backslash becomes two, and a line feed, carriage
 * return or tab becomes a backslash and a letter.
 */
#include "copy/CopyText.h"

void CopyText::appendEscaped(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
}
