#pragma once

#include "tests/support/BoxRecorder.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TempDatabase.h"

#include <QStringList>

class QWidget;
#include <memory>

// The whole program on a temporary database: the four objects created in
// start-up order against db's folder, with message boxes and modal showings
// scripted. Destroying it destroys the objects, after noting every box or
// showing that went other than scripted and every modal window left open;
// ProgramTestCase fails the test on them.
class ProgramFixture {
public:
    // db must outlive the fixture.
    explicit ProgramFixture(TempDatabase& db);
    ~ProgramFixture();

    BoxRecorder boxes;
    ModalScript modal;

    // Creates the four objects; call after queueing the boxes start-up shows.
    void start();

    // The browser grid's rows as "Id|Steekweoorden" texts, in grid order.
    static QStringList gridRows();
    // The window called name: "browser", "editor", "filter", "history" (the
    // editor's versions of a record) or "deleted records".
    static QWidget* window(const QString& name);

    // What fixtures that ended since the last call noted, joined; empty when
    // everything went as scripted. Clears the notes.
    static QString takeProblemsOfEndedRuns();

private:
    TempDatabase& db_;
    bool started_ = false;
};
