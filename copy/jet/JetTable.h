#pragma once

#include "copy/CellValue.h"
#include "copy/jet/JetColumn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JetDatabase;

struct JetTableDefFreer {
    void operator()(void* table) const;
};

// One table of a Jet file. libmdb reads its definition; the rows are found and
// decoded here: the table's data pages from its usage map, the row flags (deleted
// rows skipped, moved rows followed to where they live), the null mask, fixed and
// variable values, text in UTF-16 (surrogate pairs, compressed runs) or the code
// page, memo and OLE values of any length through their page chains, dates as the
// raw double.
class JetTable {
public:
    // Reads the definition at tdefPage of db (not owned; must outlive the table).
    // Raises CopyError (Damaged) when it is no table definition.
    JetTable(const JetDatabase& db, std::uint32_t tdefPage, std::string name);

    const std::string& name() const { return name_; }
    const std::vector<JetColumn>& columns() const { return columns_; }

    // The index in columns() of the column named name (any letter case), -1 if none.
    int columnIndex(const std::string& name) const;

    // The number of rows that the table's header holds. Raises nothing.
    std::uint32_t headerRowCount() const { return headerRows_; }

    // The last value the table's autonumber gave out (0 when it gave none). Raises nothing.
    std::int64_t lastAutoNumber() const { return lastAutoNumber_; }

    // Calls visit once for every live row, in page order, with the values of the
    // columns whose indexes are in wanted (in that order). Values: Null; Integer for
    // yes/no (0 or 1), byte, integer, long integer and currency (in 1/10000); Real for
    // single, double and date (days since 1899-12-30, the stored double); Text for text
    // and memo; Blob for binary, OLE, replication id and decimal (stored bytes).
    // Raises CopyError (Damaged) on the first thing in the pages that does not add up.
    void scan(const std::vector<int>& wanted, const std::function<void(std::vector<CellValue>&)>& visit) const;

private:
    struct RowRef {
        const std::vector<unsigned char>* page;
        int start;
        int end;
    };
    std::vector<std::uint32_t> dataPages() const;
    bool rowBounds(const std::vector<unsigned char>& page, int row, int& start, int& end) const;
    void decodeRow(const unsigned char* row, int size, const std::vector<int>& wanted,
                   std::vector<CellValue>& out) const;
    CellValue decodeFixed(const JetColumn& col, const unsigned char* p) const;
    CellValue decodeVariable(const JetColumn& col, const unsigned char* p, int size) const;
    std::string readLongValue(const unsigned char* p, int size) const;
    const unsigned char* longValueRow(std::uint32_t pgRow, int& size) const;
    [[noreturn]] void damaged(const std::string& what) const;

    const JetDatabase& db_;
    std::uint32_t tdefPage_;
    std::string name_;
    std::unique_ptr<void, JetTableDefFreer> def_;
    std::vector<JetColumn> columns_;
    std::uint32_t headerRows_ = 0;
    std::int64_t lastAutoNumber_ = 0;
    int varColumns_ = 0;
    std::string usageMap_;
    mutable std::vector<unsigned char> lvalPage_;
    mutable std::vector<unsigned char> mapPage_;
};
