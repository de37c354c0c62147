#pragma once

#include "formats/PrintedRows.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

// The pages of a printed table, laid out and drawn one page at a time on a
// PDF writer or a printer: at the top of each page the database's name, the
// date and what the rows are (all records, a search, a filter, a record),
// then the column titles, the rows, and "page n of m" at the foot. Every
// value is printed whole, wrapped to its column (a word longer than the
// column is broken inside), each line of a note on a line of its own; a row
// taller than what is left of a page goes to the next one, and a row taller
// than a page continues over as many pages as it needs.
//
// Nothing is held for more than one row: the pages are counted by laying the
// rows out once without drawing (countPages), then laid out again and drawn
// (draw), each row read from the rows as it comes and dropped once placed.
// Both passes place the rows by the same code, so the count is the pages drawn.
class TablePrint {
public:
    // What the top of each page says.
    struct Heading {
        QString database;  // the database's name
        QString selection; // which rows these are: "All records", "Search: oak", ...
        QDateTime printed; // when it was printed
    };

    // Which pass a progress report comes from.
    enum class Pass { Counting, Drawing };
    // Called after each page of either pass with the pages done so far and
    // the rows placed so far; the pass stops when it returns false.
    using Progress = std::function<bool(Pass pass, int pages, qint64 rows)>;

    // shares are the columns' parts of the page's width (one per column, any
    // positive numbers); without them each column gets a part fitting its
    // name (Id and Stamp narrow, the notes widest).
    TablePrint(const PrintedRows& rows, Heading heading, std::vector<double> shares = {});

    // Sets device's page: size, orientation and the margins of every printed page.
    static void setPage(QPagedPaintDevice& device, QPageSize::PageSizeId size, QPageLayout::Orientation orientation);

    // The paper of this machine's custom: Letter where the measures are the
    // United States', else A4.
    static QPageSize::PageSizeId localPageSize();

    // The pages that the rows take on device's page; nullopt when progress stopped it.
    std::optional<int> countPages(QPagedPaintDevice& device, const Progress& progress = {});
    // Draws the first maxPages pages (all, when maxPages is 0 or more than
    // there are) on device, with painter open on it, numbering them of total
    // (what countPages() gave for the same page). Returns false when
    // progress stopped it.
    bool draw(QPagedPaintDevice& device, QPainter& painter, int total, int maxPages = 0, const Progress& progress = {});

    // What a PDF writing came to.
    enum class Written { Done, Stopped };
    // Writes every page as a PDF into path (which it replaces), in size and
    // orientation: counts the pages, then draws them; the file appears only
    // once whole, and nothing is left when progress stops it. Raises
    // FormatError (Target) when the file cannot be written.
    Written writePdf(const QString& path, QPageSize::PageSizeId size, QPageLayout::Orientation orientation,
                     const Progress& progress = {});

    // The most rows laid out and held at one time since this was made: one,
    // however many rows there are.
    int peakRowsHeld() const { return peakRowsHeld_; }

private:
    struct Geometry;
    class RowLines;

    // Places every row page by page; with painter, draws the first maxPages
    // pages. Returns the pages, or nullopt when progress stopped it.
    std::optional<int> walk(QPagedPaintDevice& device, QPainter* painter, int total, int maxPages,
                            const Progress& progress);
    void drawFurniture(QPainter& painter, const Geometry& g, int page, int total) const;
    std::vector<double> columnWidths(double width) const;

    const PrintedRows& rows_;
    Heading heading_;
    std::vector<double> shares_;
    int rowsHeld_ = 0;
    int peakRowsHeld_ = 0;
};
