/*
 * Fails each test with the problems noted by the fixtures that ended since the previous cleanup.
 */
#include "tests/support/ProgramTestCase.h"

#include "tests/support/ProgramFixture.h"

#include <QTest>

void ProgramTestCase::cleanup()
{
    const QString problems = ProgramFixture::takeProblemsOfEndedRuns();
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}
