#include "data/UnicodeLike.h"

#include <QChar>
#include <array>
#include <cstring>
#include <sqlite3.h>

namespace {

constexpr std::array<unsigned char, 128> makeAsciiFold()
{
    std::array<unsigned char, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i + 32 : i);
    return t;
}
constexpr auto kAsciiFold = makeAsciiFold();

// Decodes the code point at s[i] and advances i past it. Malformed sequences
// yield their first byte as a code point of their own, so every byte is consumed.
inline char32_t next(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    if (len == 0 || i + len > s.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

inline char32_t fold(char32_t c)
{
    return c < 0x80 ? kAsciiFold[c] : QChar::toCaseFolded(c);
}

inline bool hasNonAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c & 0x80)
            return true;
    return false;
}

// Case-insensitive search of an ASCII needle in text, byte by byte.
bool containsAscii(std::string_view text, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (needle.size() > text.size())
        return false;
    const unsigned char first = kAsciiFold[static_cast<unsigned char>(needle[0])];
    const char* t = text.data();
    const size_t last = text.size() - needle.size();
    for (size_t i = 0; i <= last; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c >= 0x80 || kAsciiFold[c] != first)
            continue;
        size_t k = 1;
        while (k < needle.size()) {
            const auto tc = static_cast<unsigned char>(t[i + k]);
            if (tc >= 0x80 || kAsciiFold[tc] != kAsciiFold[static_cast<unsigned char>(needle[k])])
                break;
            ++k;
        }
        if (k == needle.size())
            return true;
    }
    return false;
}

// The pattern "%literal%" with an ASCII literal free of wildcards: returns the
// literal, or nullopt-like empty flag through ok.
bool asPlainAsciiContains(std::string_view pattern, char32_t escape, std::string_view& literal)
{
    if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%')
        return false;
    literal = pattern.substr(1, pattern.size() - 2);
    for (unsigned char c : literal)
        if (c >= 0x80 || c == '%' || c == '_' || (escape != 0 && c == escape))
            return false;
    return true;
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    char32_t escape = 0;
    if (argc == 3) {
        const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        if (e == nullptr)
            return; // NULL escape: NULL result
        const std::string_view es(e, sqlite3_value_bytes(argv[2]));
        size_t i = 0;
        if (es.empty() || (escape = next(es, i), i != es.size())) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int pn = sqlite3_value_bytes(argv[0]);
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int tn = sqlite3_value_bytes(argv[1]);
    if (p == nullptr || t == nullptr)
        return; // NULL operand: NULL result, as the built-in LIKE
    sqlite3_result_int(ctx, UnicodeLike::match({p, size_t(pn)}, {t, size_t(tn)}, escape) ? 1 : 0);
}

} // namespace

bool UnicodeLike::match(std::string_view pattern, std::string_view text, char32_t escape)
{
    std::string_view literal;
    if (asPlainAsciiContains(pattern, escape, literal)) {
        // The common search pattern. A non-ASCII letter can fold to an ASCII one
        // (the Kelvin sign to 'k'), so a miss in non-ASCII text goes the long way.
        if (containsAscii(text, literal))
            return true;
        if (!hasNonAscii(text))
            return false;
    }

    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            size_t pNext = p;
            char32_t pc = next(pattern, pNext);
            bool literalChar = false;
            if (escape != 0 && pc == escape && pNext < pattern.size()) {
                pc = next(pattern, pNext);
                literalChar = true;
            }
            if (!literalChar && pc == '%') {
                starP = pNext;
                starT = t;
                p = pNext;
                continue;
            }
            size_t tNext = t;
            const char32_t tc = next(text, tNext);
            if ((!literalChar && pc == '_') || fold(pc) == fold(tc)) {
                p = pNext;
                t = tNext;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        next(text, starT);
        p = starP;
        t = starT;
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

int UnicodeLike::install(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    return rc;
}
