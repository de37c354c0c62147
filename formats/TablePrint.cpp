/*
 * Lays out a table's rows as pages of wrapped text, then either counts those pages or draws them
 * on a paged device, and writes the whole as a PDF. walk is the single pass behind both countPages
 * and draw. It works out a Geometry from the device's size and resolution, builds a RowLines for
 * one row at a time, and moves down the page, starting a new page when a row does not fit; it
 * draws only when it has a painter. writePdf runs the counting pass and then the drawing pass on
 * the same writer, so each page can say how many pages there are in all. Each RowLines raises the
 * owner's rowsHeld_ for as long as it lives, and peakRowsHeld reports the highest value reached.
 */
#include "formats/TablePrint.h"

#include "formats/FormatError.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

namespace {

// A row that does not fit what is left of a page goes to the next page
// whole, unless it is taller than a page: then it starts where it is, when at
// least this many of its lines fit there.
constexpr int kMinLinesBeforeBreak = 3;

// The margin on each of the page's four sides, in millimetres, as setPage applies it.
constexpr double kMarginMillimetres = 15;

QFont printFont(double points, bool bold)
{
    // A face that covers Latin, Greek, Cyrillic, Hebrew and Arabic; what it
    // lacks comes from the fonts the system falls back to.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    // With a spacing between letters, the text is set without ligatures
    // (those of the scripts that need them stay): "ff" stays two letters, so
    // that a word of the printed list is found by searching the PDF for it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return font;
}

// The share of the page's width that a column of this name gets.
double defaultShare(const QString& column)
{
    // Names match in any letter case, and a name not listed gets 0.25. columnWidths divides by the
    // sum of the shares, so only their ratios matter.
    const QString name = column.toLower();
    if (name == QLatin1String("id"))
        return 0.08;
    if (name == QLatin1String("stamp"))
        return 0.19;
    if (name == QLatin1String("steekweoorden"))
        return 0.28;
    if (name == QLatin1String("aantek"))
        return 0.45;
    return 0.25;
}

// A value's lines: a note's line breaks (CR LF, LF or CR) each end a line.
QStringList paragraphs(const QString& text)
{
    QString unified = text;
    // CR LF is joined first; replacing lone CRs first would turn each CR LF into two breaks with
    // an empty line between them.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

} // namespace

struct TablePrint::Geometry {
    QFont body = printFont(9, false);
    QFont bold = printFont(9, true);
    QFont title = printFont(11, true);
    QFont foot = printFont(8, false);
    double width = 0;  // of the printed area, in the device's pixels
    double height = 0; // of the printed area
    double pitch = 0;  // from one line of a value to the next
    double pad = 0;    // between a column's edge and its text
    double rowGap = 0; // below each row
    double titlesTop = 0;
    double bodyTop = 0;
    double bodyBottom = 0;
    std::vector<double> columnX;
    std::vector<double> columnWidth;
};

// One row laid out: each cell's text broken into the lines its column holds.
class TablePrint::RowLines {
public:
    // Each paragraph of a cell keeps its own QTextLayout in cells_, because draw later takes its
    // lines back out of those layouts with lineAt. A cell's lines list holds its wrapped lines in
    // order, across all its paragraphs.
    RowLines(TablePrint& owner, const std::vector<std::optional<QString>>& cells, const Geometry& g,
             QPaintDevice* device)
        : owner_(owner)
    {
        // rowsHeld_ is raised here and lowered by the destructor, so peakRowsHeld_ is the most
        // RowLines alive at once; walk keeps one per turn of its loop.
        owner_.peakRowsHeld_ = std::max(owner_.peakRowsHeld_, ++owner_.rowsHeld_);
        cells_.resize(cells.size());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (size_t c = 0; c < cells.size(); ++c) {
            Cell& cell = cells_[c];
            // The text width leaves pad on both sides and is at least 1, so a column narrower than
            // two pads still gets a usable line width.
            const double width = std::max(1.0, g.columnWidth[c] - 2 * g.pad);
            for (const QString& text : paragraphs(cells[c].value_or(QString()))) {
                auto layout = std::make_unique<QTextLayout>(text, g.body, device);
                layout->setTextOption(option);
                layout->beginLayout();
                int lines = 0;
                for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                    line.setLineWidth(width);
                    // Every line sits at the layout's origin, so the point that draw passes is
                    // exactly the line's top-left corner.
                    line.setPosition(QPointF(0, 0));
                    cell.lines.emplace_back(int(cell.paragraphs.size()), line.lineNumber());
                    ++lines;
                }
                layout->endLayout();
                // A paragraph that yields no line still takes one line's height through this
                // marker, which draw skips.
                if (lines == 0)
                    cell.lines.emplace_back(-1, 0); // an empty line
                cell.paragraphs.push_back(std::move(layout));
            }
        }
    }
    ~RowLines() { --owner_.rowsHeld_; }
    RowLines(const RowLines&) = delete;
    RowLines& operator=(const RowLines&) = delete;

    int lineCount() const
    {
        // The row's height in lines is that of its tallest cell, and at least 1, so a row of empty
        // cells still takes a line.
        size_t most = 1;
        for (const Cell& cell : cells_)
            most = std::max(most, cell.lines.size());
        return int(most);
    }

    // Draws lines from..to (not included) of every cell, the first at top.
    void draw(QPainter& painter, const Geometry& g, int from, int to, double top) const
    {
        for (size_t c = 0; c < cells_.size(); ++c) {
            const Cell& cell = cells_[c];
            // Cells with fewer lines simply stop early. A row split over pages draws lines
            // from..to on each page, stacked down from top.
            for (int k = from; k < to && k < int(cell.lines.size()); ++k) {
                const auto [paragraph, line] = cell.lines[size_t(k)];
                if (paragraph < 0)
                    continue;
                cell.paragraphs[size_t(paragraph)]->lineAt(line).draw(
                    &painter, QPointF(g.columnX[c] + g.pad, top + (k - from) * g.pitch));
            }
        }
    }

private:
    struct Cell {
        std::vector<std::unique_ptr<QTextLayout>> paragraphs;
        std::vector<std::pair<int, int>> lines; // paragraph and line in it; paragraph -1 for an empty line
    };
    TablePrint& owner_;
    std::vector<Cell> cells_;
};

// rows is held by reference, so it must outlive this object and give the same rows to both passes
// for the count to match the pages drawn.
TablePrint::TablePrint(const PrintedRows& rows, Heading heading, std::vector<double> shares)
    : rows_(rows)
    , heading_(std::move(heading))
    , shares_(std::move(shares))
{
}

void TablePrint::setPage(QPagedPaintDevice& device, QPageSize::PageSizeId size, QPageLayout::Orientation orientation)
{
    device.setPageLayout(
        QPageLayout(QPageSize(size), orientation,
                    QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                    QPageLayout::Millimeter));
}

QPageSize::PageSizeId TablePrint::localPageSize()
{
    // Only the US system maps to Letter; every other system, the UK's imperial one included, gets
    // A4.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

std::vector<double> TablePrint::columnWidths(double width) const
{
    const QStringList columns = rows_.columns();
    std::vector<double> shares = shares_;
    // shares are used only when there is exactly one per column; any other count, none included,
    // falls back to defaultShare by name.
    if (shares.size() != size_t(columns.size())) {
        shares.clear();
        for (const QString& column : columns)
            shares.push_back(defaultShare(column));
    }
    // Each width is its share scaled by width over the sum of the shares: shares {1, 1, 2} on a
    // width of 1000 pixels give 250, 250 and 500. A sum of 0 gives every column 0.
    const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
    std::vector<double> widths;
    widths.reserve(shares.size());
    for (double share : shares)
        widths.push_back(sum > 0 ? width * share / sum : 0);
    return widths;
}

std::optional<int> TablePrint::countPages(QPagedPaintDevice& device, const Progress& progress)
{
    // Without a painter, walk draws nothing, starts no device page and ignores maxPages; it only
    // counts.
    return walk(device, nullptr, 0, 0, progress);
}

bool TablePrint::draw(QPagedPaintDevice& device, QPainter& painter, int total, int maxPages, const Progress& progress)
{
    // True unless progress stopped the pass; stopping at maxPages still counts as success.
    return walk(device, &painter, total, maxPages, progress).has_value();
}

void TablePrint::drawFurniture(QPainter& painter, const Geometry& g, int page, int total) const
{
    painter.setPen(Qt::black);
    const QFontMetricsF title(g.title, painter.device());
    const QFontMetricsF body(g.body, painter.device());
    const QString date = heading_.printed.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The database's name is elided in its middle to leave room for the date, which is
    // right-aligned on the same line; the selection fills the second line.
    const double dateWidth = body.horizontalAdvance(date) + g.pad;
    painter.setFont(g.title);
    painter.drawText(QRectF(0, 0, g.width - dateWidth, title.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(heading_.database, Qt::ElideMiddle, g.width - dateWidth - g.pad));
    painter.setFont(g.body);
    painter.drawText(QRectF(0, 0, g.width, title.lineSpacing()), Qt::AlignRight | Qt::AlignVCenter, date);
    painter.drawText(QRectF(0, title.lineSpacing(), g.width, body.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     body.elidedText(heading_.selection, Qt::ElideRight, g.width));

    painter.setFont(g.bold);
    const QFontMetricsF bold(g.bold, painter.device());
    const QStringList columns = rows_.columns();
    for (int c = 0; c < columns.size(); ++c) {
        const double width = g.columnWidth[size_t(c)] - 2 * g.pad;
        painter.drawText(QRectF(g.columnX[size_t(c)] + g.pad, g.titlesTop, width, bold.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, bold.elidedText(columns[c], Qt::ElideRight, width));
    }
    // This rule lies halfway through the two row gaps that bodyTop leaves below the column titles.
    painter.drawLine(QPointF(0, g.bodyTop - g.rowGap), QPointF(g.width, g.bodyTop - g.rowGap));

    painter.setFont(g.foot);
    const QFontMetricsF foot(g.foot, painter.device());
    // total is printed as given; while drawing it is what countPages returned.
    painter.drawText(QRectF(0, g.height - foot.lineSpacing(), g.width, foot.lineSpacing()), Qt::AlignCenter,
                     QStringLiteral("page %1 of %2").arg(page).arg(total));
}

std::optional<int> TablePrint::walk(QPagedPaintDevice& device, QPainter* painter, int total, int maxPages,
                                    const Progress& progress)
{
    const Pass pass = painter ? Pass::Drawing : Pass::Counting;
    Geometry g;
    g.width = device.width();
    g.height = device.height();
    // Spacings are given in points and turned into device pixels: at 300 dpi a point is 300 / 72 ≈
    // 4.17 pixels, so pad and rowGap come to 12.5 pixels.
    const double pixelsPerPoint = device.logicalDpiY() / 72.0;
    const QFontMetricsF title(g.title, &device);
    const QFontMetricsF body(g.body, &device);
    const QFontMetricsF bold(g.bold, &device);
    const QFontMetricsF foot(g.foot, &device);
    g.pitch = body.lineSpacing();
    g.pad = 3 * pixelsPerPoint;
    g.rowGap = 3 * pixelsPerPoint;
    // From the top: the title line, the selection line, 6 points, the column titles, two row gaps,
    // then the rows down to bodyBottom, which leaves room for the footer line and 6 points above
    // it.
    g.titlesTop = title.lineSpacing() + body.lineSpacing() + 6 * pixelsPerPoint;
    g.bodyTop = g.titlesTop + bold.lineSpacing() + 2 * g.rowGap;
    g.bodyBottom = g.height - foot.lineSpacing() - 6 * pixelsPerPoint;
    g.columnWidth = columnWidths(g.width);
    double x = 0;
    for (double width : g.columnWidth) {
        g.columnX.push_back(x);
        x += width;
    }
    // The lines of a value that a page holds, at the least one.
    const int pageLines = std::max(1, int((g.bodyBottom - g.bodyTop - g.rowGap) / g.pitch));

    int page = 1;
    qint64 placed = 0;
    double y = g.bodyTop;
    // Both passes begin on page 1 as already open; only the drawing pass paints the page's
    // furniture.
    if (painter)
        drawFurniture(*painter, g, page, total);

    enum class Next { Started, Stopped, Enough };
    // Ends the page and starts the next one.
    const auto nextPage = [&]() -> Next {
        if (progress && !progress(pass, page, placed))
            return Next::Stopped;
        // Enough ends the walk with page as its result, because ended turns only Stopped into
        // nullopt; draw therefore reports success.
        if (painter && maxPages > 0 && page >= maxPages)
            return Next::Enough;
        if (painter && !device.newPage())
            throw FormatError(FormatError::Kind::Target, "A new page could not be started.");
        ++page;
        y = g.bodyTop;
        if (painter)
            drawFurniture(*painter, g, page, total);
        return Next::Started;
    };
    const auto ended = [&](Next next) -> std::optional<int> {
        if (next == Next::Stopped)
            return std::nullopt;
        return page;
    };

    std::vector<std::optional<QString>> cells;
    const qint64 count = rows_.rowCount();
    for (qint64 r = 0; r < count; ++r) {
        rows_.read(r, cells);
        // Pads a short row with NULL cells, which print empty, and trims a long one, so there is
        // one cell per column.
        cells.resize(g.columnWidth.size());
        const RowLines row(*this, cells, g, &device);
        const int lines = row.lineCount();
        const int fitHere = std::max(0, int((g.bodyBottom - y - g.rowGap) / g.pitch));
        // A row moves whole to the next page when it does not fit, the page already holds
        // something, and either it fits on a page or fewer than kMinLinesBeforeBreak lines are
        // left. With pageLines 60 and 10 lines left: an 8-line row stays, a 20-line row moves, and
        // a 100-line row starts here; with only 2 lines left, that 100-line row moves too.
        if (lines > fitHere && y > g.bodyTop && (lines <= pageLines || fitHere < kMinLinesBeforeBreak)) {
            if (const Next next = nextPage(); next != Next::Started)
                return ended(next);
        }
        for (int from = 0;;) {
            // At least one line goes on each page even when none fits, so every turn of the loop
            // places a line and the loop ends; from the second page on, y is bodyTop and fit
            // equals pageLines.
            const int fit = std::max(1, int((g.bodyBottom - y - g.rowGap) / g.pitch));
            const int to = std::min(lines, from + fit);
            if (painter)
                row.draw(*painter, g, from, to, y);
            y += (to - from) * g.pitch;
            from = to;
            if (from == lines)
                break;
            if (const Next next = nextPage(); next != Next::Started)
                return ended(next);
        }
        // A row gap follows each row, and the light separator is drawn in its middle. A pen of
        // width 0 is cosmetic, one device pixel wide at any resolution.
        y += g.rowGap;
        if (painter) {
            painter->save();
            painter->setPen(QPen(Qt::lightGray, 0));
            painter->drawLine(QPointF(0, y - g.rowGap / 2), QPointF(g.width, y - g.rowGap / 2));
            painter->restore();
        }
        ++placed;
    }
    // Progress is reported once more for the last page, which never passes through nextPage.
    if (progress && !progress(pass, page, placed))
        return std::nullopt;
    return page;
}

TablePrint::Written TablePrint::writePdf(const QString& path, QPageSize::PageSizeId size,
                                         QPageLayout::Orientation orientation, const Progress& progress)
{
    // QSaveFile writes aside and replaces path only on commit; cancelWriting drops what was
    // written, so a stopped or failed writing leaves path as it was.
    QSaveFile file(path);
    const auto failed = [&](const QString& why) {
        return FormatError(FormatError::Kind::Target,
                           QStringLiteral("The PDF file %1 could not be written: %2").arg(path, why).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setTitle(heading_.database);
        writer.setCreator(QStringLiteral("Kampelorivandra"));
        setPage(writer, size, orientation);
        // Counting on the writer itself gives the same fonts and resolution as drawing. It starts
        // no page, so the writer is still empty when the painter begins.
        const std::optional<int> total = countPages(writer, progress);
        if (!total) {
            file.cancelWriting();
            return Written::Stopped;
        }
        QPainter painter;
        if (!painter.begin(&writer))
            throw failed(QStringLiteral("the pages could not be started"));
        const bool whole = draw(writer, painter, *total, 0, progress);
        // The painter is ended before a stop is handled, so the PDF is closed in either case.
        if (!painter.end())
            throw failed(QStringLiteral("the pages could not be finished"));
        if (!whole) {
            file.cancelWriting();
            return Written::Stopped;
        }
    }
    // commit comes after the block, once the writer no longer exists.
    if (!file.commit())
        throw failed(file.errorString());
    return Written::Done;
}
