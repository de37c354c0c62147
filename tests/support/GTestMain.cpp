// The entry of the GoogleTest executables: an application object first, so that
// the program's name and Qt's services are there as in the program itself. On
// the server half of the suite every test of the executable is reported
// skipped when there is no server, those that need none included, so that
// nothing of that half passes without one.

#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (TestServer::chosen() && !::testing::GTEST_FLAG(list_tests))
        TestServer::address(); // ends the process as skipped when the server is unavailable
    return RUN_ALL_TESTS();
}
