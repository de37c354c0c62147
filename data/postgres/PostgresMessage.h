#pragma once

#include <QString>
#include <libpq-fe.h>

// The server's and libpq's words turned into the program's: what the user
// reads when the server refused a statement.

// A message of libpq's or the server's as text, without the line break that
// closes it; empty for none.
QString trimmedMessage(const char* message);

// What happened, in one sentence, and what to do, by the kind of failure
// (its SQLSTATE); then, as details, the server's own message. user is the
// role the program signed in as.
QString refusalMessage(const PGresult* failure, const QString& user);

// The server's own message of failure as details: its first line, then its
// detail line when it gives one.
QString serverDetails(const PGresult* failure);
