#pragma once

#include "data/engine/EngineError.h"

#include <QString>
#include <libpq-fe.h>

// The server's and libpq's words as the program keeps them: the kind of a
// failure by its SQLSTATE, and the server's own message as details.

// A message of libpq's or the server's as text, without the line break that
// closes it; empty for none.
QString trimmedMessage(const char* message);

// The kind of failure that the server's SQLSTATE (five characters; null for
// none) stands for: by its code where the code says more than its class,
// else by its class; ServerRefused for a state the program has no kind for.
// A cancelled statement (57014) is ServerStopped: only the engine knows
// whether the user's stop or the time limit cancelled it. Pure: it looks at
// nothing but its argument.
EngineError::Kind kindOfState(const char* state);

// The server's own message of failure as details: its first line, then its
// detail line when it gives one.
QString serverDetails(const PGresult* failure);
