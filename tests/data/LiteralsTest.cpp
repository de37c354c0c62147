// Each engine's own literal forms: a value written into a statement by them
// reads back as the very value, its kind and every byte, on the engine that
// runs the statement; text that the server cannot hold is refused before
// anything is sent, never turned into other text.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/engine/SqlLiterals.h"
#include "statements/Quoting.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

struct LiteralCase {
    const char* name;
    Snapshot::Kind kind;
    QByteArray bytes;
    bool onServer; // whether a server can hold the value; the literal is refused when not
};

class Literals : public ::testing::TestWithParam<LiteralCase> {
protected:
    // The members are built in declaration order (db, con, then query on con), so query already
    // exists when SetUp connects con to the temporary database.
    void SetUp() override { db.connect(con); }

    TempDatabase db;
    Connection con;
    Query query{con};
};

// On a database that is not a server, every case is read back, even one whose onServer is false;
// refusal is checked only where the server kind meets such a value.
TEST_P(Literals, ReadBackAsTheValueOrAreRefused)
{
    const LiteralCase& c = GetParam();
    const StoredValue value{c.kind, c.bytes};
    const SqlLiterals& literals = con.engine().literals();
    // For a value the server cannot hold, writing the literal must throw an EngineError of kind
    // Unstorable; if it returns text instead, the test fails and prints that text so the wrong
    // literal can be seen.
    if (db.kind() == TempDatabase::Kind::Server && !c.onServer) {
        try {
            const QString literal = Statements::literal(literals, value);
            ADD_FAILURE() << "written as " << literal.toStdString();
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), EngineError::Kind::Unstorable);
        }
        // The return skips the read-back, so a refused value is never put into a statement and
        // nothing reaches the server.
        return;
    }
    // The literal is placed in a bare SELECT and run through reload, so the engine itself parses
    // it; a wrong escape shows up as other text, another kind or an error here.
    query.reload({QStringLiteral("SELECT %1 AS v").arg(Statements::literal(literals, value))});
    const StoredValue read = query.storedByName(QStringLiteral("v"));
    // The kinds are compared as int so that a mismatch prints two numbers.
    EXPECT_EQ(int(read.kind), int(value.kind));
    // Comparing hex strings shows every byte on a mismatch and covers zero bytes and bytes that
    // are not valid text, e.g. the Blob 00 FF 10 must read back as "00ff10".
    EXPECT_EQ(read.bytes.toHex().toStdString(), value.bytes.toHex().toStdString());
}

using Kind = Snapshot::Kind;

// Each case's name becomes its test name, e.g.
// Cases/Literals.ReadBackAsTheValueOrAreRefused/DollarQuotes; the text cases hold what looks like
// other quoting forms (backslashes, E'', U&'', dollar quotes), which must come back as plain text,
// never interpreted.
INSTANTIATE_TEST_SUITE_P(Cases, Literals,
                         ::testing::Values(LiteralCase{"Quotes", Kind::Text, "it's ''x'' '", true},
                                           LiteralCase{"Backslashes", Kind::Text, "C:\\new \\' \\\\ end\\", true},
                                           LiteralCase{"EscapeStringLike", Kind::Text,
                                                       "E'\\n' e'\\x41\\000' U&'\\0061'", true},
                                           LiteralCase{"DollarQuotes", Kind::Text, "$$ x $$; $t$ y $t$", true},
                                           LiteralCase{"LoneCarriageReturn", Kind::Text, "a\rb", true},
                                           LiteralCase{"RightToLeftMarks", Kind::Text,
                                                       "\xE2\x80\xAE"
                                                       "abc\xE2\x80\x8F",
                                                       true},
                                           LiteralCase{"ByteOrderMarkFirst", Kind::Text, "\xEF\xBB\xBFk", true},
                                           LiteralCase{"Emoji", Kind::Text, "\xF0\x9F\x98\x80", true},
                                           LiteralCase{"Empty", Kind::Text, "", true},
                                           LiteralCase{"Blob", Kind::Blob, QByteArray("\x00\xFF\x10", 3), true},
                                           LiteralCase{"Nul", Kind::Text, QByteArray("a\0b", 3), false},
                                           LiteralCase{"InvalidUtf8", Kind::Text,
                                                       "a\xFF"
                                                       "b\xC3",
                                                       false},
                                           LiteralCase{"EncodedSurrogate", Kind::Text,
                                                       "a\xED\xA0\xBD"
                                                       "b",
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
