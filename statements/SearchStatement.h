#pragma once

#include "data/Query.h"

#include <QString>

// The browser's search over the three text fields.
namespace SearchStatement {

// Every record whose Steekweoorden, Aantek or Stamp holds text: text is taken
// unchanged, blanks and wildcards included, between two '%' and quoted. One
// line, no ORDER BY; two blanks stand on each side of WHERE and between each
// like and its pattern.
QString forText(const QString& text);

// The same statement in steps by Id: each step its condition in brackets,
// the step's range of Id (Statements::idFromTo()) after it, in Id order
// ("ORDER BY  Id", two blanks before Id).
Query::IdSteps steps(const QString& text);

} // namespace SearchStatement
