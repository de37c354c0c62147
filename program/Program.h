#pragma once

#include <QString>

// The program's four long-lived objects: the data module, the browser window, the
// record editor and the filter window, created once in that order and destroyed
// together when the program ends. Between the data module and the windows
// stand the sessions: the record session that the browser and the editor
// share, the browse session of the browser and the filter session of the
// filter window. This is the one place that makes them and hands each what it
// needs; the global names refer to the objects made here.
class Program {
public:
    // Creates the four objects in order and sets their program-wide references.
    // Each creation handler runs through Handlers::run: an error in one is shown
    // and start-up goes on with the next object. exePath is the program's own
    // path; the database file is looked for beside it.
    static void createForms(const QString& exePath);

    // Destroys the four objects, windows first, and clears their references.
    static void destroyForms();
};
