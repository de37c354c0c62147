#pragma once

#include <QObject>

// The base of every Qt Test class that runs the whole program. After each test
// it fails the test when a ProgramFixture of it saw an unscripted message box,
// an unscripted or unfinished modal showing, or left a modal window open, so
// that no test passes over an error box it never asked about.
class ProgramTestCase : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
};
