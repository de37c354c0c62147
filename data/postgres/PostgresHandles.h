#pragma once

#include <libpq-fe.h>

#include <memory>

// Owners of libpq's handles: each is freed by the one object that holds it, on
// every way out of its scope, never by hand on each path.

struct PgConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

struct PgResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};

struct PgOptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

struct PgCancelFreer {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};

struct PgMemoryFreer {
    void operator()(char* memory) const { PQfreemem(memory); }
};

// A connection to a server, open or failed.
using PgConnection = std::unique_ptr<PGconn, PgConnectionCloser>;

// The result of one command, or of one row in single-row mode.
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

// An array of connection options as PQconninfoParse or PQconndefaults return it.
using PgOptions = std::unique_ptr<PQconninfoOption, PgOptionsFreer>;

// What cancels the statement in progress on a connection.
using PgCancel = std::unique_ptr<PGcancel, PgCancelFreer>;

// Text that libpq allocated, such as the message of a failed PQconninfoParse.
using PgMemory = std::unique_ptr<char, PgMemoryFreer>;
