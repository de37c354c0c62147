#pragma once

#include "data/Query.h"

#include <QString>

// The statements by which the records of the table are read in steps by
// ranges of Id (Query::reloadInSteps()): each step is the statement with its
// conditions and order as they are, and the range of Id added.
namespace Statements {

// The condition that Id lies in first..last, both included:
// "Id >= first AND Id <= last".
QString idFromTo(qint64 first, qint64 last);

// The smallest Id of the table from from on, of every record: one row and
// column, NULL when there is none.
QString firstIdFrom(qint64 from);

// The full table (kFullTable) in steps: each step that statement with the
// range of Id as its condition, before its ORDER BY.
Query::IdSteps fullTableSteps();

} // namespace Statements
