#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads a table file with readers that are not the program's own (Python's
// csv and html.parser, and openpyxl, through read_table.py), for tests that
// compare what they read with what the database holds.
namespace TableReader {

// The sheets read, each an object with "rows": an array of rows, each an
// array of cells (a string, a number, or null for an empty cell); a
// workbook's also with "title", "frozen" (the top-left cell below the frozen
// panes) and "boldHeader". error gets the reader's complaint when it fails;
// the result is then empty.
QJsonArray csv(const QString& path, QChar separator, bool byteOrderMark, QString* error = nullptr);
QJsonArray workbook(const QString& path, QString* error = nullptr);
QJsonArray html(const QString& path, QString* error = nullptr);

} // namespace TableReader
