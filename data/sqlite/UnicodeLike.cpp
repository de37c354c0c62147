#include "data/sqlite/UnicodeLike.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cstdint>
#include <sqlite3.h>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The matcher compiles a pattern once into folded code points and wildcards,
// then walks each text once, decoding and folding it as it goes. After a '%',
// the next literal is looked for with a scan for the bytes that can start a
// character folding to it (both letter cases, the Kelvin sign for 'k', the long
// s for 's', malformed bytes that stand for themselves), sixteen bytes at a time.

namespace {

constexpr size_t kNone = size_t(-1);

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
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    }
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

inline bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Whether decoding the text from its start reaches a code point at byte i.
// Only a continuation byte can lie inside another code point: the one whose
// lead byte is at most three bytes before it and whose sequence is complete.
bool startsCodePoint(std::string_view s, size_t i)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    if (!isContinuation(b[i]))
        return true;
    size_t lead = i;
    while (lead > 0 && i - lead < 3 && isContinuation(b[lead - 1]))
        --lead;
    if (lead == 0 || i - lead >= 3)
        return true;
    --lead; // the byte before the run of continuation bytes
    const unsigned char b0 = b[lead];
    const size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || lead + len <= i || lead + len > s.size())
        return true;
    for (size_t k = i + 1; k < lead + len; ++k)
        if (!isContinuation(b[k]))
            return true;
    return false;
}

// Simple case folding per code point, as QChar::toCaseFolded; a table for the
// code points below U+0800, which covers Latin, Greek, Cyrillic and the rest of
// the two-byte range.
constexpr char32_t kTableEnd = 0x800;
const std::array<char32_t, kTableEnd> kFolds = [] {
    std::array<char32_t, kTableEnd> t{};
    for (char32_t c = 0; c < kTableEnd; ++c)
        t[c] = QChar::toCaseFolded(c);
    return t;
}();

inline char32_t fold(char32_t c)
{
    return c < kTableEnd ? kFolds[c] : QChar::toCaseFolded(c);
}

// Every code point whose folding differs from it, as (folded, code point),
// ordered by folded: the letters that fold onto a given one.
const std::vector<std::pair<char32_t, char32_t>>& foldedFrom()
{
    static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
        std::vector<std::pair<char32_t, char32_t>> v;
        for (char32_t c = 0; c <= 0x10FFFF; ++c)
            if (const char32_t f = fold(c); f != c)
                v.emplace_back(f, c);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return pairs;
}

// The bytes that can start a code point of the text folding to one literal.
struct Candidates {
    std::array<bool, 256> starts{};
    bool continuationStarts = false; // a byte 0x80..0xBF is among them: check it starts a code point
#ifdef __SSE2__
    static constexpr int kMaxNeedles = 8;
    __m128i needles[kMaxNeedles]; // each candidate byte in all sixteen lanes
    int needleCount = 0;          // 0 when there are more than fit: scan byte by byte
#endif
};

// Marks the first bytes of every way the decoder reads c: the byte itself (an
// ASCII character, or a malformed byte 0x80..0xFF standing for itself) and the
// lead bytes of c in two, three and four bytes, overlong forms included.
void addStarts(Candidates& k, char32_t c)
{
    if (c < 0x100)
        k.starts[c] = true;
    if (c < 0x800)
        k.starts[0xC0 | (c >> 6)] = true;
    if (c < 0x10000)
        k.starts[0xE0 | (c >> 12)] = true;
    if (c < 0x200000)
        k.starts[0xF0 | (c >> 18)] = true;
}

Candidates candidatesFor(char32_t folded)
{
    Candidates k;
    if (fold(folded) == folded)
        addStarts(k, folded);
    const auto& pairs = foldedFrom();
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(folded, char32_t(0)));
    for (; it != pairs.end() && it->first == folded; ++it)
        addStarts(k, it->second);
    for (int b = 0x80; b < 0xC0; ++b)
        k.continuationStarts = k.continuationStarts || k.starts[b];
#ifdef __SSE2__
    int count = 0;
    for (int b = 0; b < 256; ++b)
        if (k.starts[b] && count++ < Candidates::kMaxNeedles)
            k.needles[count - 1] = _mm_set1_epi8(char(b));
    k.needleCount = count <= Candidates::kMaxNeedles ? count : 0;
#endif
    return k;
}

// The first byte at or after from that is one of the candidates (may lie
// inside a code point), or s.size().
size_t findCandidateByte(const Candidates& k, std::string_view s, size_t from)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = from;
#ifdef __SSE2__
    if (k.needleCount > 0 && n - i >= 16) {
        auto hits = [&k](const unsigned char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i m = _mm_cmpeq_epi8(v, k.needles[0]);
            for (int j = 1; j < k.needleCount; ++j)
                m = _mm_or_si128(m, _mm_cmpeq_epi8(v, k.needles[j]));
            return unsigned(_mm_movemask_epi8(m));
        };
        for (; i + 16 <= n; i += 16)
            if (const unsigned mask = hits(b + i))
                return i + size_t(__builtin_ctz(mask));
        if (i == n)
            return n;
        // The last bytes: the sixteen that end the text, less those seen already.
        const size_t shift = i - (n - 16);
        const unsigned mask = hits(b + n - 16) >> shift;
        return mask ? i + size_t(__builtin_ctz(mask)) : n;
    }
#endif
    while (i < n && !k.starts[b[i]])
        ++i;
    return i;
}

// The first position at or after from (where a code point starts) at which a
// code point folding to the literal with these candidates can start; s.size()
// when there is none.
size_t findCandidate(const Candidates& k, std::string_view s, size_t from)
{
    for (size_t i = findCandidateByte(k, s, from); i < s.size(); i = findCandidateByte(k, s, i + 1))
        if (!k.continuationStarts || startsCodePoint(s, i))
            return i;
    return s.size();
}

enum class Kind : uint8_t { Literal, One, Any };

struct Token {
    Kind kind;
    char32_t folded;           // for Literal
    size_t rawOffset;          // where the token starts in the pattern's bytes
    size_t candidates = kNone; // for a Literal right after an Any: index into Pattern::candidates
};

// A pattern compiled for one escape character.
struct Pattern {
    char32_t escape = 0;
    std::vector<Token> tokens;
    // Per token index (and one past the last): whether the pattern's bytes from
    // there on are all '%', and whether the tokens from there on are all Any.
    std::vector<bool> onlyPercentBytesFrom, onlyAnyFrom;
    std::vector<Candidates> candidates;
};

Pattern compile(std::string_view pattern, char32_t escape)
{
    Pattern c;
    c.escape = escape;
    size_t p = 0;
    while (p < pattern.size()) {
        const size_t start = p;
        char32_t pc = next(pattern, p);
        bool literal = false;
        // An escape character at the very end stands for itself.
        if (escape != 0 && pc == escape && p < pattern.size()) {
            pc = next(pattern, p);
            literal = true;
        }
        if (!literal && pc == '%')
            c.tokens.push_back({Kind::Any, 0, start});
        else if (!literal && pc == '_')
            c.tokens.push_back({Kind::One, 0, start});
        else
            c.tokens.push_back({Kind::Literal, fold(pc), start});
    }
    const size_t n = c.tokens.size();
    c.onlyPercentBytesFrom.assign(n + 1, true);
    c.onlyAnyFrom.assign(n + 1, true);
    for (size_t i = n; i-- > 0;) {
        const size_t end = i + 1 < n ? c.tokens[i + 1].rawOffset : pattern.size();
        bool percents = c.onlyPercentBytesFrom[i + 1];
        for (size_t b = c.tokens[i].rawOffset; b < end && percents; ++b)
            percents = pattern[b] == '%';
        c.onlyPercentBytesFrom[i] = percents;
        c.onlyAnyFrom[i] = c.onlyAnyFrom[i + 1] && c.tokens[i].kind == Kind::Any;
    }
    for (size_t i = 1; i < n; ++i)
        if (c.tokens[i].kind == Kind::Literal && c.tokens[i - 1].kind == Kind::Any) {
            c.tokens[i].candidates = c.candidates.size();
            c.candidates.push_back(candidatesFor(c.tokens[i].folded));
        }
    return c;
}

// Where token p can first match at or after t: the next candidate position for
// a literal right after a '%', t itself for any other token.
inline size_t skipTo(const Pattern& c, size_t p, std::string_view text, size_t t)
{
    if (p < c.tokens.size() && c.tokens[p].candidates != kNone)
        return findCandidate(c.candidates[c.tokens[p].candidates], text, t);
    return t;
}

// Matches with one remembered '%': on a mismatch the text position after the
// last '%' moves on by one code point (or straight to the next candidate) and
// the tokens after it are tried again.
bool matchCompiled(const Pattern& c, std::string_view text)
{
    const size_t n = c.tokens.size();
    size_t p = 0, t = 0;
    size_t starP = kNone, starT = 0;
    while (t < text.size()) {
        if (p < n) {
            const Token& token = c.tokens[p];
            if (token.kind == Kind::Any) {
                if (c.onlyAnyFrom[p])
                    return true; // nothing but '%' left: the rest of the text matches
                starP = ++p;
                starT = t = skipTo(c, p, text, t);
                continue;
            }
            size_t tNext = t;
            const char32_t tc = next(text, tNext);
            if (token.kind == Kind::One || fold(tc) == token.folded) {
                ++p;
                t = tNext;
                continue;
            }
        }
        if (starP == kNone)
            return false;
        next(text, starT);
        starT = skipTo(c, starP, text, starT);
        p = starP;
        t = starT;
    }
    return c.onlyPercentBytesFrom[p];
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    char32_t escape = 0;
    if (argc == 3) {
        const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        if (e == nullptr)
            return; // NULL escape: NULL result
        const std::string_view es(e, size_t(sqlite3_value_bytes(argv[2])));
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
    const std::string_view text(t, size_t(tn));
    // A constant pattern is compiled once and kept with it for the following rows.
    auto* cached = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    if (cached != nullptr && cached->escape == escape) {
        sqlite3_result_int(ctx, matchCompiled(*cached, text) ? 1 : 0);
        return;
    }
    auto* fresh = new Pattern(compile({p, size_t(pn)}, escape));
    const bool result = matchCompiled(*fresh, text);
    // SQLite takes the pattern over (and frees it at once when it cannot keep it).
    sqlite3_set_auxdata(ctx, 0, fresh, [](void* d) { delete static_cast<Pattern*>(d); });
    sqlite3_result_int(ctx, result ? 1 : 0);
}

} // namespace

bool UnicodeLike::match(std::string_view pattern, std::string_view text, char32_t escape)
{
    return matchCompiled(compile(pattern, escape), text);
}

int UnicodeLike::install(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    return rc;
}
