#pragma once

#include <QApplication>

// The application object. Handlers are bound through Handlers::run, which shows
// what escapes them; notify() is only the last net for an exception thrown
// anywhere else during event delivery, shown the same way.
class Application : public QApplication {
    Q_OBJECT
public:
    // Also makes the busy cursor show while the program waits for the database.
    Application(int& argc, char** argv);
    ~Application() override;

    // Puts up (true) or takes down (false) the busy cursor over every window.
    static void showBusy(bool busy);

    bool notify(QObject* receiver, QEvent* event) override;
};
