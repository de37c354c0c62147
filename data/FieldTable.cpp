/*
 * Keeps the field descriptor table in one flat vector of kRows by kColumns strings, in row-major
 * order. resize must come before any cell access. fill sizes the table, then writes the field
 * count and four field rows. Both cell overloads share one bounds-checked lookup; the mutable one
 * casts const away from the const one.
 */
#include "data/FieldTable.h"

#include <QtGlobal>

#include <iterator>
#include <stdexcept>

void FieldTable::resize()
{
    cells_.assign(size_t(kRows) * kColumns, QString());
    Q_ASSERT(isSized());
}

void FieldTable::fill()
{
    resize();
    // This matches the four rows written below, and fieldCount parses it back.
    cell(0, 2) = QStringLiteral("4");
    struct Row {
        const char16_t* name;
        const char16_t* type;
    };
    static constexpr Row rows[] = {
        {u"Id", u"Autoincrement"},
        {u"Steekweoorden", u"String"},
        {u"Aantek", u"RichEdit"},
        {u"Stamp", u"String"},
    };
    static_assert(std::size(rows) < kRows, "row 0 describes the table, the fields follow it");
    for (int i = 0; i < 4; ++i) {
        // Field i goes into row i + 1, since row 0 describes the table.
        cell(i + 1, kName) = QString::fromUtf16(rows[i].name);
        cell(i + 1, kType) = QString::fromUtf16(rows[i].type);
        cell(i + 1, kRequired) = QStringLiteral("N");
    }
}

QString& FieldTable::cell(int row, int column)
{
    return const_cast<QString&>(std::as_const(*this).cell(row, column));
}

const QString& FieldTable::cell(int row, int column) const
{
    // The empty check makes access before resize throw instead of indexing an empty vector.
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns || cells_.empty())
        throw std::out_of_range("Field descriptor index out of range");
    // Sized means all kRows by kColumns cells, so every index that passed lies inside.
    Q_ASSERT(cells_.size() == size_t(kRows) * kColumns);
    // For example, row 2 and column 5 give 2 * 50 + 5 = 105.
    const size_t index = size_t(row) * kColumns + size_t(column);
    Q_ASSERT(index < cells_.size());
    return cells_[index];
}

int FieldTable::fieldCount() const
{
    const QString& text = cell(0, 2);
    bool ok = false;
    // Trimming lets " 4 " parse as 4. Empty or non-numeric text leaves ok false.
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return n;
}
