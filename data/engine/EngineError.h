#pragma once

#include <QString>
#include <stdexcept>

// An error raised by the engine layer: a refused statement, a file that cannot be
// opened, a field that the open result lacks. Carries the engine's own message;
// the window layer shows it, nothing in the engine layer catches it.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString& message);

    // The message as the user sees it.
    QString message() const;
};
