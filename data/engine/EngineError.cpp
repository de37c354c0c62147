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

QString EngineError::message() const
{
    return QString::fromUtf8(what());
}
