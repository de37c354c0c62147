#pragma once

#include "store/Snapshot.h"

#include <QStringList>
#include <libpq-fe.h>

#include <vector>

class PostgresSqlText;

// A result's columns as the program reads them from the server: each column's
// name as a file names it, its kind, and how its cells' text becomes the
// snapshot's exact bytes (numbers as written, bytea as its bytes, a truth value
// as 1 or 0).
class PostgresColumns {
public:
    // The columns of description (a prepared statement's), named as the
    // statement text spells them: a table's column as the statement spells
    // it, a name given with AS kept, any other expression numbered Expr1000,
    // Expr1001, ... in order.
    static PostgresColumns of(const PGresult* description, const PostgresSqlText& text);
    // One column of text, named name (what EXPLAIN gives, for instance).
    static PostgresColumns oneText(const QString& name);

    // The names; empty when the statement yields no rows.
    const QStringList& names() const { return names_; }

    // Appends every row of result (of the statement these columns describe)
    // to snapshot.
    void appendRows(const PGresult* result, Snapshot& snapshot) const;

private:
    QStringList names_;
    std::vector<Snapshot::Kind> kinds_;
    std::vector<bool> booleans_; // read as 1 and 0, as a file gives them
};

// The rows an INSERT, UPDATE, DELETE or MERGE changed, by result's command
// status; 0 for anything else.
qint64 changedRowsOf(const PGresult* result);
