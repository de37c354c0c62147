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

#include <stdexcept>

namespace {

TEST(Handlers, WhatEscapesAHandlerIsShownAndTheRestOfItIsSkipped)
{
    BoxRecorder boxes;
    boxes.expect(MessageBoxes::Kind::Error, QStringLiteral("no such table: Nowhere"));
    boxes.expect(MessageBoxes::Kind::Error, QStringLiteral("'x' is not a valid integer value"));
    bool rest = false;
    Handlers::run([&] {
        throw EngineError(QStringLiteral("no such table: Nowhere"));
        rest = true;
    });
    Handlers::run([] { throw std::invalid_argument("'x' is not a valid integer value"); });
    bool ran = false;
    Handlers::run([&] { ran = true; });
    EXPECT_FALSE(rest);
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.problems(), QString());
    EXPECT_EQ(boxes.boxes().front().caption, MessageBoxes::applicationTitle());
}

TEST(MessageBoxes, CaptionIsTheExecutablesNameWithoutExtension)
{
    EXPECT_EQ(MessageBoxes::applicationTitle(), QStringLiteral("toolkit_tests"));
}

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
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(t.cell(i, FieldTable::kName), names[i - 1]);
        EXPECT_EQ(t.cell(i, FieldTable::kType), types[i - 1]);
        EXPECT_EQ(t.cell(i, FieldTable::kRequired), QStringLiteral("N"));
        EXPECT_EQ(t.cell(i, FieldTable::kOldValue), QString());
        EXPECT_EQ(t.cell(i, FieldTable::kNewValue), QString());
    }
    EXPECT_EQ(t.cell(5, FieldTable::kName), QString());
    EXPECT_EQ(t.cell(99, 49), QString());
    EXPECT_THROW(t.cell(100, 0), std::out_of_range);
    EXPECT_THROW(t.cell(0, 50), std::out_of_range);
}

TEST(FieldTable, FieldCountMustBeANumber)
{
    FieldTable t;
    EXPECT_THROW(t.fieldCount(), std::out_of_range) << "an unsized table has no cells";
    t.resize();
    EXPECT_THROW(t.fieldCount(), std::invalid_argument);
    t.cell(0, 2) = QStringLiteral("0");
    EXPECT_EQ(t.fieldCount(), 0);
}

} // namespace
