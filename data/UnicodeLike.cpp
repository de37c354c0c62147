#include "data/UnicodeLike.h"

#include <QChar>
#include <array>
#include <cstring>
#include <string>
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

// A pattern of the form "%literal%" whose literal is ASCII without wildcards:
// the common search, answered by a case-insensitive substring search.
struct PlainContains {
    bool applies = false;
    std::string folded;       // the literal in lower case
    std::string caseMask;     // per character: 0x20 for a letter, so that (c | mask) folds it
    bool foldTargetOfNonAscii = false; // holds 'k' or 's', which the Kelvin sign and long s fold to
};

PlainContains analyse(std::string_view pattern, char32_t escape)
{
    PlainContains pc;
    if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%')
        return pc;
    const std::string_view literal = pattern.substr(1, pattern.size() - 2);
    for (unsigned char c : literal)
        if (c >= 0x80 || c == '%' || c == '_' || (escape != 0 && c == escape))
            return pc;
    pc.applies = true;
    for (unsigned char c : literal) {
        const unsigned char lower = kAsciiFold[c];
        pc.folded += char(lower);
        pc.caseMask += char(lower >= 'a' && lower <= 'z' ? 0x20 : 0);
        if (lower == 'k' || lower == 's')
            pc.foldTargetOfNonAscii = true;
    }
    return pc;
}

// Case-insensitive search of the pattern's ASCII literal in text. sawNonAscii
// tells whether the text holds any byte outside ASCII.
bool containsFolded(std::string_view text, const PlainContains& pc, bool& sawNonAscii)
{
    const size_t n = pc.folded.size();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* lit = reinterpret_cast<const unsigned char*>(pc.folded.data());
    const auto* mask = reinterpret_cast<const unsigned char*>(pc.caseMask.data());
    unsigned char high = 0;
    if (n == 0)
        return true;
    if (n > text.size()) {
        for (size_t i = 0; i < text.size(); ++i)
            high |= t[i];
        sawNonAscii = (high & 0x80) != 0;
        return false;
    }
    const unsigned char c0 = lit[0], m0 = mask[0];
    const size_t last = text.size() - n;
    for (size_t i = 0; i <= last; ++i) {
        const unsigned char b = t[i];
        high |= b;
        if ((b | m0) != c0)
            continue;
        size_t k = 1;
        while (k < n && (t[i + k] | mask[k]) == lit[k])
            ++k;
        if (k == n)
            return true;
    }
    for (size_t i = last + 1; i < text.size(); ++i)
        high |= t[i];
    sawNonAscii = (high & 0x80) != 0;
    return false;
}

bool matchGeneral(std::string_view pattern, std::string_view text, char32_t escape);

bool matchWith(const PlainContains& pc, std::string_view pattern, std::string_view text, char32_t escape)
{
    if (pc.applies) {
        bool sawNonAscii = false;
        if (containsFolded(text, pc, sawNonAscii))
            return true;
        // Only the Kelvin sign and the long s fold from outside ASCII into it.
        if (!sawNonAscii || !pc.foldTargetOfNonAscii)
            return false;
    }
    return matchGeneral(pattern, text, escape);
}

struct CachedPattern {
    PlainContains plain;
    char32_t escape;
};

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
    const std::string_view pattern(p, size_t(pn));
    // The analysis of a constant pattern is kept with it for the following rows.
    auto* cached = static_cast<CachedPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (cached == nullptr || cached->escape != escape) {
        CachedPattern fresh{analyse(pattern, escape), escape};
        const bool result = matchWith(fresh.plain, pattern, {t, size_t(tn)}, escape);
        sqlite3_set_auxdata(ctx, 0, new CachedPattern(std::move(fresh)),
                            [](void* d) { delete static_cast<CachedPattern*>(d); });
        sqlite3_result_int(ctx, result ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, matchWith(cached->plain, pattern, {t, size_t(tn)}, escape) ? 1 : 0);
}

} // namespace

bool UnicodeLike::match(std::string_view pattern, std::string_view text, char32_t escape)
{
    return matchWith(analyse(pattern, escape), pattern, text, escape);
}

namespace {

bool matchGeneral(std::string_view pattern, std::string_view text, char32_t escape)
{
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

} // namespace

int UnicodeLike::install(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    return rc;
}
