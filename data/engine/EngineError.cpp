#include "data/engine/EngineError.h"

EngineError::EngineError(const QString& message)
    : EngineError(Kind::Other, message)
{
}

EngineError::EngineError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString())
    , kind_(kind)
{
}

EngineError EngineError::fromEngine(Kind kind, const QString& details, const QStringList& names)
{
    EngineError error(kind, details);
    error.toBeWorded_ = true;
    error.names_ = names;
    return error;
}

EngineError EngineError::timedOut(std::chrono::milliseconds limit, const QString& details)
{
    return {Kind::TimedOut,
            QStringLiteral("The statement ran longer than %1 seconds, the limit for a filter's statements, and was "
                           "stopped. Narrow the filter's conditions and run it again.\n\nDetails: %2")
                .arg(double(limit.count()) / 1000.0)
                .arg(details)};
}

EngineError EngineError::stopped(const QString& details)
{
    return {Kind::Stopped,
            QStringLiteral("The statement was stopped before it ended, as asked; it showed nothing and changed "
                           "nothing. Change the statement and run it again, or close the window.\n\nDetails: %1")
                .arg(details)};
}

QString EngineError::message() const
{
    return QString::fromUtf8(what());
}
