// The case-insensitive LIKE that the connection uses, on its own and in SQL.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/UnicodeLike.h"
#include "statements/Quoting.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <QChar>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// An escape of 0 means the pattern has no escape character. It defaults to 0 so most rows can
// leave it out.
struct LikeCase {
    const char* name;
    const char* pattern;
    const char* text;
    bool matches;
    char32_t escape = 0;
};

void PrintTo(const LikeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Like : public ::testing::TestWithParam<LikeCase> { };

TEST_P(Like, Matches)
{
    const LikeCase& c = GetParam();
    EXPECT_EQ(UnicodeLike::match(c.pattern, c.text, c.escape), c.matches) << c.pattern << " / " << c.text;
}

// The rows go from basics through simple one-to-one folding and malformed UTF-8 to backtracking
// and escapes. Each row's name says which rule it pins.
INSTANTIATE_TEST_SUITE_P(
    Cases, Like,
    ::testing::Values(
        LikeCase{"AsciiCaseFolds", "%OAK%", "old oak tree", true},
        LikeCase{"PlainContainsMiss", "%pine%", "old oak tree", false},
        LikeCase{"UmlautFolds", "%ÄRGER%", "kein ärger hier", true},
        LikeCase{"AcuteFolds", "%café%", "CAFÉ 't Hoekje", true}, LikeCase{"GreekFolds", "%ΣΟΦΙΑ%", "σοφια", true},
        LikeCase{"AccentIsNotIgnored", "%cafe%", "café", false}, LikeCase{"KelvinSignFoldsToK", "%k%", "\u212A", true},
        LikeCase{"EmptyPatternMatchesEmptyOnly", "", "", true}, LikeCase{"EmptyPatternMissesText", "", "a", false},
        LikeCase{"PercentsMatchEmpty", "%%", "", true}, LikeCase{"UnderscoreIsOneCharacter", "a_c", "abc", true},
        LikeCase{"UnderscoreIsOneCodePoint", "a_c", "aäc", true},
        LikeCase{"UnderscoreNeedsACharacter", "a_c", "ac", false}, LikeCase{"AnchoredStart", "ab%", "abc", true},
        LikeCase{"AnchoredStartMiss", "ab%", "cab", false}, LikeCase{"AnchoredEnd", "%bc", "abc", true},
        LikeCase{"AnchoredEndMiss", "%bc", "bca", false}, LikeCase{"WholeTextOnly", "abc", "abcd", false},
        LikeCase{"BacktracksOverStars", "%a%b%c%", "xxaxxbxxc", true},
        LikeCase{"BacktrackMiss", "%a%b%c%", "xxcxxbxxa", false},
        LikeCase{"BlanksArePartOfThePattern", "% oak %", "oak", false},
        LikeCase{"QuoteInPattern", "%can't%", "I can't", true},
        LikeCase{"LineBreaksInText", "%two%", "one\r\ntwo\r\nthree", true},
        LikeCase{"DigitsOfANumber", "%5%", "1500", true},
        // Folding is simple, one code point to one: nothing expands or contracts.
        LikeCase{"SharpSDoesNotExpandToSs", "%strasse%", "Straße", false},
        LikeCase{"CapitalSharpSFoldsToSharpS", "%straße%", "STRA\u1E9EE", true},
        LikeCase{"LigatureDoesNotExpand", "%fi%", "\uFB01", false},
        LikeCase{"LongerFoldedForm", "%\u2C65%", "\u023A", true},
        LikeCase{"UnderscoreIsALetterWhateverItsFoldedLength", "x_y", "x\u023Ay", true},
        // Letters outside ASCII that fold into it.
        LikeCase{"KelvinSignInAWord", "%kelvin%", "273 \u212Aelvin", true},
        LikeCase{"KelvinSignInThePattern", "%\u212A%", "K", true},
        LikeCase{"KelvinSignAfterOtherNonAscii", "%ok%", "Överby o\u212A", true},
        LikeCase{"KelvinSignIsNotAnyLetter", "%ok%", "Överby o\u212B", false},
        LikeCase{"LongSFoldsToS", "%strasse%", "\u017Ftra\u017F\u017Fe", true},
        LikeCase{"LongSInThePattern", "%\u017F%", "S", true},
        LikeCase{"SharpSIsNotTwoLongS", "%ß%", "\u017F\u017F", false},
        LikeCase{"FinalSigmaFoldsToSigma", "%σοφος%", "ΣΟΦΟΣ", true},
        LikeCase{"SigmaFindsFinalSigma", "%ΣΟΦΟΣ%", "σοφος", true},
        LikeCase{"OhmSignFoldsToOmega", "%ω%", "\u2126", true},
        LikeCase{"DottedCapitalIIsNotI", "%i%", "\u0130", false}, LikeCase{"DotlessIIsNotI", "%\u0131%", "I", false},
        LikeCase{"CyrillicFolds", "%москва%", "МОСКВА", true},
        LikeCase{"CjkMatchesItself", "%東京%", "Reis 東京 2024", true},
        LikeCase{"CjkMiss", "%東京%", "Reis 京東 2024", false},
        // Code points beyond the two-byte range and encodings that are not UTF-8.
        LikeCase{"EmojiIsOneCodePoint", "a_b", "a\U0001F4CEb", true},
        LikeCase{"EmojiIsNotTwo", "a__b", "a\U0001F4CEb", false},
        LikeCase{"EncodedSurrogatesAreTwoCodePoints", "a__b",
                 "a\xED\xA0\xBD\xED\xB3\x8E"
                 "b",
                 true},
        LikeCase{"EncodedSurrogatesAreNotTheEmoji", "%\U0001F4CE%", "\xED\xA0\xBD\xED\xB3\x8E", false},
        LikeCase{"LoneContinuationByteIsOneCharacter", "a_c",
                 "a\x80"
                 "c",
                 true},
        LikeCase{"TruncatedSequenceIsOneCharacterPerByte", "caf_", "caf\xC3", true},
        LikeCase{"TruncatedSequenceBeforeAsciiIsOneCharacter", "caf_!", "caf\xC3!", true},
        LikeCase{"MalformedByteStandsForItsLatin1Letter", "%ä%", "x\xC4x", true},
        LikeCase{"LoneMicroByteFoldsToMu", "%μ%", "x\xB5", true},
        LikeCase{"ByteInsideALetterIsNoLetterOfItsOwn", "%μ%", "õ", false},
        LikeCase{"OverlongFormReadsAsItsCodePoint", "%a%", "\xC1\xA1", true},
        // Wildcards mixed with letters, where a match must go back and try again.
        LikeCase{"RestartsInsideAPartialMatch", "%aab%", "aaab", true},
        LikeCase{"RestartsInsideAFoldedPartialMatch", "%müller%", "MÜMÜLLER", true},
        LikeCase{"UnderscoreAmongPercentsNeedsACharacter", "%_%", "", false},
        LikeCase{"UnderscoreAmongPercentsTakesALetter", "%_%", "ä", true},
        LikeCase{"TwoUnderscoresNeedTwo", "_%_", "a", false}, LikeCase{"UnderscoreAfterALiteral", "%a_%", "xaä", true},
        LikeCase{"AnchoredEndAfterRetry", "%ab_", "abab!", true}, LikeCase{"SegmentsInOrder", "a%b%c", "aXbYc", true},
        LikeCase{"SegmentsAnchoredAtTheEnd", "a%b%c", "aXbYcd", false}, LikeCase{"DoublePercents", "%%ü%%", "Ü", true},
        LikeCase{"FoldedLettersAroundAnUnderscore", "%k_s%", "\u212Aä\u017F", true},
        // Escapes: the character after the escape is literal and still folds.
        LikeCase{"EscapedPercentIsLiteral", "100!%", "100%", true, U'!'},
        LikeCase{"EscapedPercentNeedsAPercent", "100!%", "1000", false, U'!'},
        LikeCase{"EscapedUnderscoreIsLiteral", "a!_c", "a_c", true, U'!'},
        LikeCase{"EscapedUnderscoreNeedsAnUnderscore", "a!_c", "abc", false, U'!'},
        LikeCase{"EscapedPercentAfterAPercent", "%!%%", "50%", true, U'!'},
        LikeCase{"EscapedPercentAfterAPercentMiss", "%!%%", "50", false, U'!'},
        LikeCase{"EscapedLetterStillFolds", "!A", "a", true, U'!'},
        LikeCase{"EscapedEscapeIsLiteral", "a!!b", "a!b", true, U'!'},
        LikeCase{"EscapeAtTheEndStandsForItself", "ab!", "ab!", true, U'!'},
        LikeCase{"NonAsciiEscape", "100ä%", "100%", true, U'ä'},
        LikeCase{"NonAsciiEscapeMiss", "100ä%", "1000", false, U'ä'},
        LikeCase{"WithoutEscapeTheCharacterIsOrdinary", "100!%", "100!0", true}),
    [](const ::testing::TestParamInfo<LikeCase>& info) { return std::string(info.param.name); });

// An independent reading of the rules: both strings decoded into code points
// first (a malformed byte is a code point of its own), then matched by dynamic
// programming over all splits.
std::vector<char32_t> decodeAll(const std::string& s)
{
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte or an invalid lead gets length 0.
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
        // A sequence counts only if it is longer than one byte, fits in the string and every
        // following byte has the 10xxxxxx form. Otherwise the single byte becomes the code point
        // of the same value, so a lone 0x80 reads as U+0080.
        bool whole = len > 1 && i + len <= s.size();
        for (size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (!whole) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. For example, C3 A4 gives 0x03, then (0x03 << 6) | 0x24 = 0xE4, which is ä.
        // Overlong and surrogate forms are not rejected and decode to whatever value the bits
        // give.
        char32_t cp = b0 & (0x7F >> len);
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The pattern is turned into tokens after decoding, so an escape outside ASCII is compared as one
// code point. An escape as the last code point fails the i + 1 check and becomes an ordinary
// literal of itself. Literals are case-folded once here, one code point to one.
bool referenceMatch(const std::string& pattern, const std::string& text, char32_t escape)
{
    enum Kind { Literal, One, Any };
    struct Token {
        Kind kind;
        char32_t folded;
    };
    std::vector<Token> tokens;
    const std::vector<char32_t> p = decodeAll(pattern);
    for (size_t i = 0; i < p.size(); ++i) {
        if (escape != 0 && p[i] == escape && i + 1 < p.size())
            tokens.push_back({Literal, QChar::toCaseFolded(p[++i])});
        else if (p[i] == '%')
            tokens.push_back({Any, 0});
        else if (p[i] == '_')
            tokens.push_back({One, 0});
        else
            tokens.push_back({Literal, QChar::toCaseFolded(p[i])});
    }
    const std::vector<char32_t> t = decodeAll(text);
    // m[j]: the tokens so far match the first j code points of the text.
    std::vector<bool> m(t.size() + 1, false);
    m[0] = true;
    for (const Token& token : tokens) {
        std::vector<bool> next(t.size() + 1, false);
        for (size_t j = 0; j <= t.size(); ++j) {
            if (token.kind == Any)
                next[j] = m[j] || (j > 0 && next[j - 1]);
            else if (j > 0 && m[j - 1])
                next[j] = token.kind == One || QChar::toCaseFolded(t[j - 1]) == token.folded;
        }
        m = std::move(next);
    }
    return m[t.size()];
}

// Random patterns and texts from pieces chosen to trip a matcher that folds in
// one pass: letters whose folding leaves ASCII or changes length, malformed and
// overlong bytes, bytes that are letters alone but parts of other letters, and
// wildcards and escapes. A fixed seed keeps the cases the same on every run.
TEST(LikeAgainstReference, RandomPatternsAndTextsOfTrickyPieces)
{
    // "%" appears twice to make wildcards more frequent, and "!" lets escapes occur in the
    // odd-numbered rounds. Several entries are invalid or partial byte sequences, which the two
    // matchers must split into code points the same way.
    static const char* const pieces[] = {"a",      "A",      "b",          "k",
                                         "K",      "\u212A", "s",          "S",
                                         "\u017F", "ß",      "\u1E9E",     "σ",
                                         "ς",      "Σ",      "ä",          "Ä",
                                         "\xC4",   "\xB5",   "µ",          "μ",
                                         "õ",      "\u023A", "\u2C65",     "\u0130",
                                         "i",      "I",      "\U0001F4CE", "\xED\xA0\xBD",
                                         "\x80",   "\xC3",   "\xC1\xA1",   "\xE0\x81\xA1",
                                         "東",     "%",      "%",          "_",
                                         "!",      " "};
    const int count = int(sizeof(pieces) / sizeof(pieces[0]));
    // With a fixed seed every run draws the same 40000 pairs, so a failure can be reproduced.
    std::mt19937 random(20240611);
    auto randomString = [&](int maxPieces) {
        std::string s;
        // A string holds from zero up to maxPieces pieces, counted in pieces rather than bytes, so
        // the empty pattern and the empty text also occur.
        for (int n = int(random() % unsigned(maxPieces + 1)); n > 0; --n)
            s += pieces[random() % unsigned(count)];
        return s;
    };
    int mismatches = 0;
    // The loop stops after ten mismatches so that one broken rule does not flood the output.
    for (int i = 0; i < 40000 && mismatches < 10; ++i) {
        const std::string pattern = randomString(5);
        const std::string text = randomString(9);
        // Odd rounds use '!' as the escape and even rounds use none; in the even rounds a "!" in
        // the pattern is an ordinary character.
        const char32_t escape = i % 2 ? U'!' : 0;
        const bool expected = referenceMatch(pattern, text, escape);
        if (UnicodeLike::match(pattern, text, escape) != expected) {
            ++mismatches;
            ADD_FAILURE() << "pattern \"" << pattern << "\" text \"" << text << "\" escape " << (escape ? "!" : "none")
                          << ": expected " << expected;
        }
    }
}

TEST(LikeInSql, TheConnectionsLikeFoldsEveryLetterAndKeepsNull)
{
    TempDatabase db;
    // The third insert leaves every field null, so the counts below also show that a null value
    // matches neither LIKE nor NOT LIKE.
    db.insert({QStringLiteral("Ärger im Büro"), {}, {}});
    db.insert({QStringLiteral("ÉCOLE"), QStringLiteral("line one\r\nÜBER two"), {}});
    db.insert({{}, {}, {}});
    Connection con;
    db.connect(con);
    Query q(con);
    struct Case {
        const char* where;
        // "like '%'" counts 2, not 3, because of the null record. "not like '%ÄRGER%'" counts only
        // ÉCOLE: the folded match on Ärger is excluded and so is the null record. Lower-case
        // "like" and "not like" check that the keyword is case-insensitive.
        const char* count;
    } cases[] = {
        {"Steekweoorden like '%ärger%'", "1"}, {"Steekweoorden LIKE '%école%'", "1"},
        {"Aantek like '%über%'", "1"},         {"Steekweoorden not like '%ÄRGER%'", "1"},
        {"Steekweoorden like '%'", "2"},       {"Steekweoorden like '%x%' ESCAPE '!'", "0"},
    };
    for (const Case& c : cases) {
        q.reload({QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE ") + QString::fromUtf8(c.where)});
        // The count is read by the name Expr1000, the name the query gives this unnamed COUNT(*)
        // column.
        EXPECT_EQ(q.fieldByName(QStringLiteral("Expr1000")), QString::fromLatin1(c.count)) << c.where;
    }
}

// LIKE and NOT LIKE as statements use them, on the engine under test: every
// letter folds, '%' is any run and '_' one character, a backslash is itself;
// '=' stays exact. Where the server's letters fold otherwise than the file's
// (there a letter outside ASCII never stands for one inside it), the case says so.
struct SqlLikeCase {
    const char* name;
    const char* text;
    const char* pattern;
    bool inFile;   // whether it matches in a database file
    bool onServer; // whether it matches on a database server
};

TEST(LikeInSql, FoldsLettersTakesBackslashesAsThemselvesAndKeepsEqualsExact)
{
    // Each case becomes one record in the order listed, so case n is the record with Id n in the
    // fresh database; reordering rows keeps that match, but a database that does not number from 1
    // would not.
    const SqlLikeCase cases[] = {
        {"AsciiFolds", "Old OAK tree", "%oak%", true, true},
        {"UmlautFolds", "kein ÄRGER", "%ärger%", true, true},
        {"AcuteFolds", "CAFÉ 't Hoekje", "café%", true, true},
        {"FinalSigma", "ΣΟΦΙΑΣ", "σοφιας", true, true},
        {"LongS", "\u017Fon", "SON", true, false},
        {"MicroSign", "5 \u00B5m", "5 \u03BCM", true, true},
        {"CapitalSharpS", "STRA\u1E9EE", "straße", true, true},
        {"KelvinSign", "5 \u212A", "5 k", true, false},
        {"DottedCapitalI", "\u0130stanbul", "istanbul", false, false},
        {"DottedCapitalIInALongerPattern", "\u0130stanbul \u00FC", "istanbul%ü%", false, false},
        {"DotlessI", "\u0131rmak", "IRMAK", false, false},
        {"LettersOutsideAsciiInAPatternOfAscii", "Zürich Übersee", "%zürich%ÜBER%", true, true},
        {"AnyCharacterForALetterOutsideAscii", "Zürich", "Z_rich", true, true},
        {"NoFoldingIntoTwoLetters", "straße", "strasse", false, false},
        {"AccentsCount", "café", "cafe", false, false},
        {"BackslashIsItself", "C:\\dir\\file.pdf", "%:\\DIR\\%", true, true},
        {"BackslashBeforePercentIsItself", "a\\xyz", "a\\%", true, true},
        {"BackslashEscapesNoPercent", "a%", "a\\%", false, false},
        {"BackslashEscapesNoUnderscore", "a_", "a\\_", false, false},
        {"TwoBackslashes", "a\\\\b", "a\\\\b", true, true},
        {"PercentIsAnyRun", "abc", "a%c", true, true},
        {"PercentMatchesNothing", "", "%", true, true},
        {"UnderscoreIsOneLetter", "aäc", "a_c", true, true},
        {"UnderscoreIsOneEmoji", "😀", "_", true, true},
        {"UnderscoreNeedsALetter", "ac", "a_c", false, false},
        {"WholeTextOnly", "abcd", "abc", false, false},
        {"QuoteInPattern", "I can't", "%CAN'T%", true, true},
        {"LineBreaks", "one\r\nTWO", "%two", true, true},
    };
    TempDatabase db;
    for (const SqlLikeCase& c : cases)
        db.insert({QString::fromUtf8(c.text), {}, {}});
    // One more record, all null, comes after the cases; it is the Id reached by ++id below.
    db.insert({{}, {}, {}});
    Connection con;
    db.connect(con);
    Query q(con);
    auto count = [&](int id, const QString& condition) {
        // Filtering on Id as well gives a count of 0 or 1 for exactly one case's text.
        q.reload({QStringLiteral("SELECT COUNT(*) AS n FROM Kampelorivandra_tab1 WHERE Id = %1 AND %2")
                      .arg(id)
                      .arg(condition)});
        return q.fieldByName(QStringLiteral("n")).toInt();
    };
    const bool onServer = db.kind() == TempDatabase::Kind::Server;
    int id = 0;
    for (const SqlLikeCase& c : cases) {
        ++id;
        // quoted() doubles the quote in the QuoteInPattern case; the backslashes are passed
        // through unchanged, which is what the backslash cases test.
        const QString pattern = Statements::quoted(QString::fromUtf8(c.pattern));
        const int expected = (onServer ? c.onServer : c.inFile) ? 1 : 0;
        EXPECT_EQ(count(id, QStringLiteral("Steekweoorden LIKE ") + pattern), expected) << c.name;
        // For a non-null text, LIKE and NOT LIKE must give opposite answers, so the two counts
        // always add up to 1.
        EXPECT_EQ(count(id, QStringLiteral("Steekweoorden not like ") + pattern), 1 - expected) << c.name;
    }
    EXPECT_EQ(count(++id, QStringLiteral("(Steekweoorden LIKE '%' OR Steekweoorden NOT LIKE '%')")), 0)
        << "NULL matches neither";
    // Record 1 holds "Old OAK tree", so '=' finds it only with the exact capitals, even though
    // LIKE folded it.
    EXPECT_EQ(count(1, QStringLiteral("Steekweoorden = 'old oak tree'")), 0) << "= is exact";
    EXPECT_EQ(count(1, QStringLiteral("Steekweoorden = 'Old OAK tree'")), 1);
}

TEST(LikeInSql, NullOperandsGiveNullAndTheEscapeMustBeOneCharacter)
{
    TempDatabase db;
    Connection con;
    db.connect(con);
    Query q(con);
    // On a file, d is true: '!' makes the second '%' a literal percent, and Ä folds to ä.
    q.reload({QStringLiteral("SELECT (NULL LIKE 'a') IS NULL AS a, ('a' LIKE NULL) IS NULL AS b, "
                             "('a' LIKE 'a' ESCAPE NULL) IS NULL AS c, 'Ä%' LIKE 'ä!%' ESCAPE '!' AS d")});
    // On a server, the server itself rewrites the pattern after ESCAPE into
    // backslash escapes, which the program's LIKE reads as plain backslashes,
    // and an empty ESCAPE means none.
    const bool onServer = db.kind() == TempDatabase::Kind::Server;
    for (const char* column : {"a", "b", "c", "d"}) {
        // Only column d uses an escape, and it is the only column whose value differs between the
        // file and the server.
        const bool escaped = *column == 'd';
        EXPECT_EQ(q.fieldByName(QString::fromLatin1(column)),
                  onServer && escaped ? QStringLiteral("0") : QStringLiteral("1"))
            << column;
    }
    // An escape of more than one character is an error on both engines. The empty escape is
    // checked on a file only, since on the server it means no escape.
    EXPECT_THROW(q.reload({QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'ab'")}), EngineError);
    if (!onServer) {
        EXPECT_THROW(q.reload({QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE ''")}), EngineError);
    }
}

// The compiled pattern is kept for a constant pattern only: a pattern read
// from each row is compiled for that row.
TEST(LikeInSql, APatternThatChangesFromRowToRowIsReadAnew)
{
    TempDatabase db;
    // The patterns are stored as records and used below as the right side of LIKE, so the pattern
    // changes from row to row.
    for (const char* pattern : {"%Ä%", "%b%", "x_x", "%\u212A%"})
        db.insert({QString::fromUtf8(pattern), {}, {}});
    Connection con;
    db.connect(con);
    Query q(con);
    struct Case {
        const char* text;
        const char* count;
    } cases[] = {{"xäx", "2"}, {"xbx", "2"}, {"KB", "2"}, {"yy", "0"}};
    for (const Case& c : cases) {
        q.reload({QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE ")
                  + Statements::quoted(QString::fromUtf8(c.text)) + QStringLiteral(" LIKE Steekweoorden")});
        EXPECT_EQ(q.fieldByName(QStringLiteral("Expr1000")), QString::fromLatin1(c.count)) << c.text;
    }
}

} // namespace
