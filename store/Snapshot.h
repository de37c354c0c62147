#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The rows of one result, held after the statement that produced them is gone,
// every cell exactly as the engine gave its bytes and kind.
//
// Rows are kept in blocks of about 50 KiB of cells, each block compressed once
// it is full, on a thread of its own while more rows come in; a block is
// decompressed when one of its rows is read, and the last few blocks read are
// kept decompressed. Large cells are kept apart as they are. A block ends at
// a row chosen by the row's contents, so that when the snapshot is reset for
// the same statement again, the blocks whose rows did not change are found in
// the result before, checked byte for byte, and taken over where they lie,
// compressed as they were. How the blocks are laid out and packed is the
// store's own (store/SnapshotImpl.h): this header is all a reader needs.
//
// Rows are read by their shown number: the row's place in the view order
// (setOrder()), which is the order in which the rows came while none is set.
//
// Reading a cell may decompress a block: the snapshot is for one thread only
// (its packer's thread only ever sees the blocks handed to it).
class Snapshot {
public:
    // What a cell holds. Text is UTF-8 as stored, which another program may
    // have left invalid; numbers are held as their decimal text.
    enum class Kind : uint8_t { Text, Null, Blob, Integer, Real };

    // Where closed blocks are compressed: on the packer's thread while more
    // rows come in, or at once on the thread that appends the rows.
    enum class Packing : uint8_t { OnThread, OnCaller };
    // The packing for this machine: on a thread where it has more than one
    // processor, since with one the thread would only take turns with the
    // statement.
    static Packing machinePacking();

    explicit Snapshot(QStringList columnNames, Packing packing = machinePacking());
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Empties the snapshot for a new result with these columns. The rows it
    // held are kept until the new result is finished, so that the blocks of
    // rows that the new result holds unchanged need not be compressed again;
    // so is, until a result as large comes, the larger result before a much
    // smaller one (the whole table before a search). The view order goes.
    void reset(QStringList columnNames);
    // Counts the resets: rows read before a reset are gone after it.
    uint64_t generation() const;

    // Raised by append() when the cell would bring the bytes that the result
    // holds beyond the snapshot's limit: the cell is not appended, and the
    // rows appended before it stay as they are.
    class TooLarge : public std::exception {
    public:
        explicit TooLarge(size_t limitBytes)
            : limitBytes_(limitBytes)
        {
        }
        size_t limitBytes() const { return limitBytes_; }
        const char* what() const noexcept override;

    private:
        size_t limitBytes_;
    };

    // The most that one result may hold, as a snapshot is made: a quarter of
    // the machine's memory, so that a result of huge values stops with
    // TooLarge before the memory runs out.
    static size_t machineLimit();
    // Replaces the limit (for tests); a result that holds more already is
    // left as it is, and the next cell is refused.
    void setLimit(size_t bytes);
    size_t limit() const;

    // Appends the next cell, row by row and column by column: a value of kind
    // made of size bytes at data. Raises TooLarge, or std::bad_alloc when
    // the memory runs out, with the cell not appended.
    void append(Kind kind, const char* data, size_t size);
    void appendText(const char* data, size_t size) { append(Kind::Text, data, size); }
    void appendNull() { append(Kind::Null, nullptr, 0); }
    // Once all cells are in: compresses the last rows, places every block
    // still with the packer, gives back the growth room and drops the rows of
    // the results before (but a much larger one).
    void finish();
    // After a read that cannot go on: drops the rows appended since the last
    // reset and holds again the result before it, whole, with its columns
    // and its view order, in a new generation. False, with nothing changed,
    // when that result is not whole (it had not been finished, or there was
    // none).
    bool restorePrevious();

    int columnCount() const;
    int rowCount() const;
    const QStringList& columnNames() const;
    // The column's index, found without regard to letter case; -1 when absent.
    int columnIndex(const QString& name) const;

    // The cell of shown row and column.
    Kind kind(int row, int column) const;
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    // The cell's bytes as the engine gave them (empty for NULL). The view holds
    // until the snapshot is next read or changed.
    std::string_view utf8(int row, int column) const;
    // The cell as text (decode()); NULL reads as the empty string.
    QString text(int row, int column) const { return decode(utf8(row, column)); }

    // At most about maxBytes of the cell's start as text, cut at a character
    // boundary, with "…" added where it was cut: enough to fill a grid cell,
    // however long the value, at the cost of its first bytes only.
    QString textStart(int row, int column, size_t maxBytes) const;

    // UTF-8 bytes as text: a byte-order mark at the start is kept as the
    // character U+FEFF; invalid UTF-8 shows as U+FFFD.
    static QString decode(std::string_view utf8);

    // The view order: shown row i is stored row storedRows[i], a stored row
    // being the row's place in the order in which the rows came. storedRows
    // holds each of 0 to n - 1 once, for some n up to rowCount(); the rows
    // from n on (those appended after it, say) are shown where they are
    // stored. False, with the order as it was, for anything else. Replaces
    // the order set before; an empty one shows the rows as stored.
    bool setOrder(std::vector<int> storedRows);
    void clearOrder() { setOrder({}); }
    bool hasOrder() const;
    // The two ways of the view order, for any row below rowCount().
    int storedRow(int shownRow) const;
    int shownRow(int storedRow) const;

    // Changes to single rows in place, without reading the result again: a
    // row's cells replaced, or the row marked deleted. They go with a reset
    // and come back with the result they were made to (restorePrevious()).
    struct Cell {
        Kind kind = Kind::Null;
        std::string_view bytes; // as append() takes them: empty for NULL
    };
    // Replaces the cells of shown row with cells, one per column, as if they
    // had been appended so; false, with nothing changed, when they are not
    // one per column.
    bool replaceRow(int row, const std::vector<Cell>& cells);
    // Marks shown row deleted, or no longer; its cells stay as they are.
    void setDeleted(int row, bool deleted = true);
    bool isDeleted(int row) const;
    int deletedCount() const;

    // The first fault found in the snapshot's blocks (their rows, places
    // and packed bytes), its row count, the blocks with the packer and its
    // view order and changed rows, named by its kind ("block offset: ...",
    // "packed word: ...", "row count: ...", "pending block: ...", "view
    // order: ...", "changed row: ..."); empty when there is none. Reads every
    // block: for tests and assertions. The test build asserts it at the end
    // of the snapshot's operations, on what each operation touched.
    std::string checkInvariants() const;

    // Bytes of cell values, and bytes the snapshot occupies in all.
    size_t textBytes() const;
    size_t memoryBytes() const;
    // Blocks of the last result, and of them those taken over from a result
    // before (once the result is finished).
    size_t blockCount() const;
    size_t blocksTakenOver() const;

private:
    // The blocks, rows and packing, the way they lie (store/SnapshotImpl.h).
    struct Impl;
    std::unique_ptr<Impl> d_;
    // The store's tests, which damage a snapshot to see the checks find it.
    friend class SnapshotProbe;
};
