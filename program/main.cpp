/*
 * Runs the program: clears the server environment, creates the long-lived objects, shows the
 * browser window maximized, runs the event loop, then destroys the objects and returns the loop's
 * code.
 */
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/ServerEnvironment.h"
#include "program/Program.h"
#include "toolkit/Application.h"

int main(int argc, char** argv)
{
    // Before the application object, which may start threads.
    ServerEnvironment::clear();
    Application app(argc, argv);
    Program::createForms(Application::applicationFilePath());
    Kampelorivandra_tab1TableF1->showMaximized();
    const int rc = app.exec();
    Program::destroyForms();
    return rc;
}
