#pragma once

#include <QApplication>

// The application object. Handlers are bound through Handlers::run, which shows
// what escapes them; notify() is only the last net for an exception thrown
// anywhere else during event delivery, shown the same way.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
