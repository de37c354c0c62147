/*
 * Builds the MissingTable error for a source that lacks a table, turning the source's own table
 * names into a short list of printable text on one line.
 */
#include "copy/MissingTable.h"

#include "copy/CopyRecord.h"

namespace {

// name as it may stand in a one-line message: control characters as '?', cut
// to kNameBytes bytes at the start of a UTF-8 character.
std::string printable(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (out.size() > kNameBytes) {
        size_t cut = kNameBytes;
        // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut falls on the first byte of
        // a character: if byte 64 is the second byte of a two-byte character, 63 bytes are kept
        // before the "...".
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        out += "...";
    }
    return out;
}

} // namespace

CopyError missingTable(const std::string& source, const std::string& table, const std::vector<std::string>& found)
{
    std::string holds;
    if (found.empty())
        holds = "it holds no tables";
    else {
        holds = found.size() == 1 ? "it holds the table " : "it holds the tables ";
        for (size_t i = 0; i < found.size() && i < kListed; ++i)
            holds += (i > 0 ? ", " : "") + printable(found[i]);
        // With 25 names found, 20 are listed and the text ends with " and 5 more".
        if (found.size() > kListed)
            holds += " and " + std::to_string(found.size() - kListed) + " more";
    }
    return CopyError(CopyError::Kind::MissingTable,
                     source + " has no table " + table + " (" + holds + "); a database of the program holds the two "
                         + "tables " + kCopiedTables[0] + " and " + kCopiedTables[1]
                         + ": check that this is the right file or database");
}
