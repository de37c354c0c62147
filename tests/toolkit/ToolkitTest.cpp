// The small pieces every window relies on: handler errors shown in the error
// box, caption texts, the time stamp and the field descriptor table.

#include "data/FieldTable.h"
#include "data/engine/EngineError.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/QtPrinters.h"
#include "toolkit/Clock.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Box text for an escaped exception that has no message of its own; the cases below show it for
// std::invalid_argument, std::length_error, std::bad_function_call and a thrown int.
const char* const kUnexpected = "Something went wrong that the program did not expect, so what you asked was not "
                                "done. Try again; if it happens again, tell the administrator what you did, with the "
                                "details below.";

// The engine error's own message is the box text; the invalid_argument gets kUnexpected with its
// what() as details.
TEST(Handlers, WhatEscapesAHandlerIsShownAndTheRestOfItIsSkipped)
{
    BoxRecorder boxes;
    boxes.expect(MessageBoxes::Kind::Error, QStringLiteral("no such table: Nowhere"));
    boxes.expect(MessageBoxes::Kind::Error, QString::fromUtf8(kUnexpected));
    bool rest = false;
    Handlers::run([&] {
        throw EngineError(QStringLiteral("no such table: Nowhere"));
        // Never reached: the throw leaves the lambda, which is what rest == false checks.
        rest = true;
    });
    Handlers::run([] { throw std::invalid_argument("'x' is not a valid integer value"); });
    bool ran = false;
    // A handler that throws shows no box, and Handlers::run still runs it.
    Handlers::run([&] { ran = true; });
    EXPECT_FALSE(rest);
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.problems(), QString());
    EXPECT_EQ(boxes.boxes().front().caption, MessageBoxes::applicationTitle());
    // Exactly two boxes: one for each handler that threw.
    ASSERT_EQ(boxes.boxes().size(), 2U);
    EXPECT_EQ(boxes.boxes()[1].details, QStringLiteral("'x' is not a valid integer value"));
}

// Whatever else escapes a handler is shown as one plain sentence that says what
// happened and what to do, its own words (never the bare name of a standard
// exception) below it as details; the event loop goes on.
struct EscapeCase {
    // Used by the name generator below as the test's suffix.
    const char* name;
    std::function<void()> raise;
    // Expected box text; details is the expected text below it.
    const char* text;
    const char* details;
};

class HandlersEscape : public testing::TestWithParam<EscapeCase> { };

TEST_P(HandlersEscape, IsShownAsOnePlainSentenceWithTheDetailsBelow)
{
    BoxRecorder boxes;
    boxes.expect(MessageBoxes::Kind::Error, QString::fromUtf8(GetParam().text));
    Handlers::run(GetParam().raise);
    EXPECT_EQ(boxes.problems(), QString());
    ASSERT_EQ(boxes.boxes().size(), 1U);
    EXPECT_EQ(boxes.boxes()[0].details, QString::fromUtf8(GetParam().details));
    // Even when the details name a standard exception, the sentence itself never does.
    EXPECT_FALSE(boxes.boxes()[0].text.contains(QStringLiteral("std::")));
}

// Out of memory has its own sentence with what() as details; a thrown int has no what(), so fixed
// words stand in the details.
INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlersEscape,
    testing::Values(
        EscapeCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                   "The program ran short of memory, so what you asked was not done; nothing in the database was "
                   "changed by it. Close windows and programs that you do not need, then try again.",
                   "std::bad_alloc"},
        EscapeCase{"LengthError", [] { throw std::length_error("basic_string::_M_create"); }, kUnexpected,
                   "basic_string::_M_create"},
        EscapeCase{"BadFunctionCall", [] { std::function<void()>()(); }, kUnexpected, "bad_function_call"},
        EscapeCase{"NoDescription", [] { throw 42; }, kUnexpected,
                   "An exception that carries no description of itself."}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(MessageBoxes, CaptionIsTheExecutablesNameWithoutExtension)
{
    // The test executable is named toolkit_tests, so that is the expected caption.
    EXPECT_EQ(MessageBoxes::applicationTitle(), QStringLiteral("toolkit_tests"));
}

// A lone CR becomes LF, CR LF becomes a single LF, and trailing spaces are kept.
TEST(Look, CarriageReturnBreaksTheLine)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Mutatie niet verwerkt:\rgewijzigd door andere gebruiker?",
         "Mutatie niet verwerkt:\ngewijzigd door andere gebruiker?"},
        {"Number of recs\rin filter     ", "Number of recs\nin filter     "},
        {"one\r\ntwo", "one\ntwo"},
        {"no break ", "no break "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Look::displayText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Format is yyyyMMdd_HHmmss: 8 + 1 + 6 = 15 characters; 13:05:09 gives "130509", zero-padded on
// the 24-hour clock.
TEST(Clock, TimeStampIsFifteenCharactersOnTheTwentyFourHourClock)
{
    struct Case {
        QDateTime when;
        const char* stamp;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(10, 15, 12)), "20240305_101512"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "20261231_235959"},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)), "20270101_000000"},
        {QDateTime(QDate(2025, 7, 4), QTime(13, 5, 9)), "20250704_130509"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clock::timeStamp(c.when), QString::fromLatin1(c.stamp));
}

TEST(Clock, ASourceFixesTheTime)
{
    QDateTime fixed(QDate(2024, 1, 2), QTime(3, 4, 5));
    // setSource returns the source it replaces, so putting it back restores the real clock and
    // now() no longer equals the fixed time.
    auto previous = Clock::setSource([fixed] { return fixed; });
    EXPECT_EQ(Clock::now(), fixed);
    Clock::setSource(previous);
    EXPECT_NE(Clock::now(), fixed);
}

TEST(FieldTable, FillDescribesTheFourFields)
{
    FieldTable t;
    t.fill();
    EXPECT_EQ(t.fieldCount(), 4);
    const QStringList names = {"Id", "Steekweoorden", "Aantek", "Stamp"};
    const QStringList types = {"Autoincrement", "String", "RichEdit", "String"};
    // Rows 1 to 4 describe the fields; row 0 is not a field row.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(t.cell(i, FieldTable::kName), names[i - 1]);
        EXPECT_EQ(t.cell(i, FieldTable::kType), types[i - 1]);
        EXPECT_EQ(t.cell(i, FieldTable::kRequired), QStringLiteral("N"));
        EXPECT_EQ(t.cell(i, FieldTable::kOldValue), QString());
        EXPECT_EQ(t.cell(i, FieldTable::kNewValue), QString());
    }
    // (99, 49) is the last cell, so the table is 100 rows by 50 columns; one past either limit
    // throws std::out_of_range.
    EXPECT_EQ(t.cell(5, FieldTable::kName), QString());
    EXPECT_EQ(t.cell(99, 49), QString());
    EXPECT_THROW(t.cell(100, 0), std::out_of_range);
    EXPECT_THROW(t.cell(0, 50), std::out_of_range);
}

TEST(FieldTable, FieldCountMustBeANumber)
{
    FieldTable t;
    // The count is read as text from cell (0, 2): with no cells that read throws out_of_range, an
    // empty cell after resize is not a number, and "0" gives 0.
    EXPECT_THROW(t.fieldCount(), std::out_of_range) << "an unsized table has no cells";
    t.resize();
    EXPECT_THROW(t.fieldCount(), std::invalid_argument);
    t.cell(0, 2) = QStringLiteral("0");
    EXPECT_EQ(t.fieldCount(), 0);
}

} // namespace
