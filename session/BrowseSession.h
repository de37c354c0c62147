#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "session/RowSorter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Query;
class Snapshot;

// What the browser does, without a window: loads every record into the grid
// query, searches the three text fields, shows all records again, reloads
// what the grid shows keeping its current record, and puts the grid on a
// record by its Id. It follows whatever runs on the grid query (also the
// filter's statement and the reload after a write) and tells what the grid
// shows: all records, a search's matches or a filter's, how many, and how
// many the last load of every record read. It shows nothing itself but
// returns what the user is told, which the window shows.
//
// It also holds the order in which the grid shows its rows: unsorted (as the
// statement gives them), or sorted by one or more columns (RowSorter). The
// sort stays across every statement that the grid query opens (a search, Show
// all, a reload, a write's reload, a filter's run): each new result is sorted
// once it is whole. The grid query's rows and current row stay as read; the
// order only maps the places of the grid to them.
class BrowseSession : public QObject {
    Q_OBJECT
public:
    // What the grid query shows.
    enum class View {
        Nothing, // no statement opened on it yet
        All,     // every record, in Id order
        Search,  // the records that a search found
        Filter,  // what another statement (the filter's) selected
    };

    struct Status {
        View view = View::Nothing;
        int shown = 0; // the records the grid query holds, so far while still read
        // The records that the last load of every record read; nullopt before one.
        std::optional<int> total;
        QString searchText; // what the search looked for, for View::Search
        // The status line: "7 records", "2 of 7 records, search: oak",
        // "12 of 7,000 records, filter".
        QString text() const;
        bool operator==(const Status&) const = default;
    };

    // What going to a record came to.
    struct GoTo {
        enum class Kind {
            Found,    // the grid's current row is the record
            NotAnId,  // the text is no record number: nothing moved
            NotShown, // no record of that Id among those shown: nothing moved
        };
        Kind kind = Kind::Found;
        QString message; // what the user is told when not found; empty when found
        bool operator==(const GoTo&) const = default;
    };

    // grid is the query that the browser's grid shows; it must outlive the session.
    explicit BrowseSession(Query& grid, QObject* parent = nullptr);

    Status status() const { return status_; }

    // Each of the next four first opens the file that took the database
    // file's place, when another did, and tells so by notice() before its
    // statement runs. Each raises EngineError when the engine refuses the
    // statement; the grid query then shows what it keeps.

    // Every record, in Id order, the first current.
    void load();
    // Every record whose Steekweoorden, Aantek or Stamp holds text.
    void search(const QString& text);
    // Every record again, in Id order, on the record that was current; on the
    // first after it by Id when it is not among them any more.
    void showAll();
    // The grid's statement once more, as it was (a filter's only reading), on
    // the record that was current: in Id order on the first after it when it
    // is gone, else on the last row when it is gone.
    void reload();

    // What a printed list of the grid's rows says they are: "All records",
    // "Search: " and the text searched for, or "Filter: " and the filter's
    // statement on one line.
    QString selection() const;
    // The rows the grid shows, every one of them: a read still in steps is
    // read to its end first. Null while the grid shows nothing. Raises
    // EngineError when the rest of the read fails.
    const Snapshot* shownRows();
    // The database's name, for the top of a printed list.
    QString databaseName() const;

    // Puts the grid on the record whose Id idText holds (blanks around it
    // allowed), among the records shown, once the rows still to come are
    // read. Raises EngineError when their read fails.
    GoTo goTo(const QString& idText);

    // A column the grid is sorted by.
    struct SortKey {
        QString column; // the field's name
        bool descending = false;
        bool operator==(const SortKey&) const = default;
    };
    // The keys, first key first; empty while unsorted.
    const std::vector<SortKey>& sortKeys() const { return keys_; }
    // What a click on a column's title does: without adding, a column that is
    // the only key turns from ascending to descending and then to unsorted,
    // and any other becomes the only key, ascending; with adding, a column
    // among the keys turns the same way in its place (and then leaves them),
    // and any other is added as the last key, ascending. The rows shown are
    // sorted at once (read whole first, when still read); the current record
    // stays current. Raises EngineError when the rest of the rows cannot be
    // read. A sort that the user stops leaves the grid unsorted.
    void sortBy(const QString& column, bool adding);

    // The row of the grid query shown at place, and the place of row: the
    // same number while unsorted, or while the order is not yet that of the
    // rows shown.
    int rowAt(int place) const;
    int placeOf(int row) const;

    // What the user sees while a sort runs; made by the window (setSortWatch)
    // before a sort and dropped after it.
    class SortWatch {
    public:
        SortWatch() = default;
        virtual ~SortWatch() = default;
        SortWatch(const SortWatch&) = delete;
        SortWatch& operator=(const SortWatch&) = delete;
        // The share done, 0 to 100; false once the user stopped the sort.
        virtual bool progress(int percent) = 0;
    };
    void setSortWatch(std::function<std::unique_ptr<SortWatch>()> make) { makeWatch_ = std::move(make); }

signals:
    // The status changed: another statement opened, or more rows came.
    void statusChanged();
    // Another file had taken the database file's place: text tells the user
    // that the program opened it and now shows and works on its records.
    void notice(const QString& text);
    // The order of the rows shown is about to change, and has changed (or the
    // keys have).
    void orderAboutToChange();
    void orderChanged();

private:
    // Opens the file that took the database file's place, when another did,
    // and tells so.
    void reopenIfReplaced();
    // Puts the grid on the record of id, or, with orLater, on the first
    // record after it by Id when it is not there; nothing without an id.
    void locate(const std::optional<QByteArray>& id, bool orLater);
    // The Id of the grid's current record, as stored; nullopt without one.
    std::optional<QByteArray> currentId() const;
    // Reads the status from the grid query.
    void follow();
    // Sorts the rows shown by the keys, unless their order is that already.
    void keepOrder();
    // Sorts the rows shown by the keys now.
    void applyOrder();
    // Whether the order is that of rows.
    bool ordered(const Snapshot* rows) const;
    // Puts the grid on the first place, for a new result.
    void standOnFirstPlace();

    Query& grid_;
    QStringList searchLines_; // the statement of the last search
    QString searchText_;
    Status status_;

    RowSorter sorter_;
    std::vector<SortKey> keys_;
    std::vector<uint32_t> order_;  // place -> row, of the rows it was made for
    std::vector<uint32_t> places_; // row -> place
    // The rows that the order was made for: the snapshot, its generation, its rows.
    const Snapshot* orderedRows_ = nullptr;
    uint64_t orderedGeneration_ = 0;
    int orderedCount_ = -1;
    bool ordering_ = false; // a sort, or the read before it, is under way
    std::function<std::unique_ptr<SortWatch>()> makeWatch_;
};
