/*
 * Stores each message as UTF-8 in std::runtime_error, and message() decodes what() back from it.
 * fromEngine() and its two shorthands also mark the error as still to be worded and keep its
 * names.
 */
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
    // The subject is the limit in milliseconds: a 30 s limit names "30000".
    return fromEngine(Kind::TimedOut, details, {QString::number(limit.count())});
}

EngineError EngineError::stopped(const QString& details)
{
    return fromEngine(Kind::Stopped, details);
}

QString EngineError::message() const
{
    return QString::fromUtf8(what());
}
