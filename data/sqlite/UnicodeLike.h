#pragma once

#include <string_view>

struct sqlite3;

// Case-insensitive LIKE matching over UTF-8 text, for every letter and not only
// ASCII: 'ä' matches 'Ä', 'é' matches 'É'. '%' matches any run of characters,
// '_' exactly one character (a code point, not a byte). A non-zero escape makes
// the character after it literal.
class UnicodeLike {
public:
    // Returns whether text matches pattern.
    static bool match(std::string_view pattern, std::string_view text, char32_t escape = 0);

    // Replaces the connection's like(X,Y) and like(X,Y,Z) functions, and so the
    // LIKE operator, with match(). Returns the SQLite result code.
    static int install(sqlite3* db);
};
