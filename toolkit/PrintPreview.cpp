/*
 * Shows a table laid out by TablePrint as pages and prints them or saves them as a PDF. prepare()
 * sets the preview's own printer to the chosen paper and orientation, counts the pages, stores the
 * total and asks the preview widget to repaint, which calls paintPreview to draw at most
 * kPreviewPages of them; a change of paper or orientation runs prepare() again. Print and Save as
 * PDF each count again and lay out every page on their own printer or file. Every count and layout
 * reports to a Progress made for it, which owns a StopBox; pressing Stop sets a flag, and the
 * report callback returns false from then on.
 */
#include "toolkit/PrintPreview.h"

#include "formats/FormatError.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"
#include "toolkit/StopBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QVBoxLayout>

#include <utility>

// The box with Stop over a window while pages are laid out, saying how far
// the laying out has come.
class PrintPreview::Progress {
public:
    // stopped_ is declared before box_, so the flag that the box's Stop callback writes exists
    // before the box does.
    Progress(QWidget* over, qint64 rows)
        : rows_(rows)
        , box_(over, QStringLiteral("Laying out the pages..."), [this] { stopped_ = true; })
    {
    }

    TablePrint::Progress report()
    {
        // Counting shows pages found so far and records placed out of rows_; any other pass shows
        // the page out of total_, which stays 0 unless setTotal was called before that pass.
        return [this](TablePrint::Pass pass, int pages, qint64 placed) {
            box_.setText(pass == TablePrint::Pass::Counting
                             ? QStringLiteral("Counting the pages: %1 so far, %2 of %3 records placed.")
                                   .arg(pages)
                                   .arg(placed)
                                   .arg(rows_)
                             : QStringLiteral("Laying out page %1 of %2.").arg(pages).arg(total_));
            box_.wait();
            // What the pass receives: true until Stop is pressed, false from then on.
            return !stopped_;
        };
    }
    void setTotal(int total) { total_ = total; }
    bool stopped() const { return stopped_; }

private:
    // The number of records, shown in the counting text.
    qint64 rows_;
    int total_ = 0;
    bool stopped_ = false;
    StopBox box_;
};

namespace {

// Makes a tool button under parent with the object name and caption given.
SpeedButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new SpeedButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(caption);
    return b;
}

} // namespace

// The dialog's parent is the window holding over, not over itself; a null over gives a window
// without a parent.
PrintPreview::PrintPreview(const PrintedRows& rows, TablePrint::Heading heading, std::vector<double> shares,
                           const QString& suggestedPdf, QWidget* over)
    : QDialog(over ? over->window() : nullptr)
    , Preview(new QPrintPreviewWidget(&printer_, this))
    , CmbPaper(new QComboBox(this))
    , CmbOrientation(new QComboBox(this))
    , LblPages(new QLabel(this))
    , SpdBtnPrint(button(this, "SpdBtnPrint", QStringLiteral("Print...")))
    , SpdBtnSavePdf(button(this, "SpdBtnSavePdf", QStringLiteral("Save as PDF...")))
    , SpdBtnClose(button(this, "SpdBtnClose", QStringLiteral("Close")))
    , rows_(rows)
    , print_(rows, std::move(heading), std::move(shares))
    , suggestedPdf_(suggestedPdf)
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("Print preview"));
    resize(900, 700);
    Preview->setObjectName(QStringLiteral("Preview"));
    CmbPaper->setObjectName(QStringLiteral("CmbPaper"));
    CmbOrientation->setObjectName(QStringLiteral("CmbOrientation"));
    LblPages->setObjectName(QStringLiteral("LblPages"));
    CmbPaper->addItem(QStringLiteral("A4"), int(QPageSize::A4));
    CmbPaper->addItem(QStringLiteral("Letter"), int(QPageSize::Letter));
    // The paper follows the locale: index 1 is Letter and index 0 is A4.
    CmbPaper->setCurrentIndex(TablePrint::localPageSize() == QPageSize::Letter ? 1 : 0);
    CmbPaper->setAccessibleName(QStringLiteral("Paper"));
    CmbOrientation->addItem(QStringLiteral("Portrait"), int(QPageLayout::Portrait));
    CmbOrientation->addItem(QStringLiteral("Landscape"), int(QPageLayout::Landscape));
    CmbOrientation->setAccessibleName(QStringLiteral("Orientation"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(SpdBtnPrint);
    bar->addWidget(SpdBtnSavePdf);
    bar->addWidget(new QLabel(QStringLiteral("Paper:"), this));
    bar->addWidget(CmbPaper);
    bar->addWidget(CmbOrientation);
    // The page count label takes all spare width, which puts Close at the far end of the bar.
    bar->addWidget(LblPages, 1);
    bar->addWidget(SpdBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Preview, 1);

    Shortcuts::bind(SpdBtnPrint, Shortcuts::Action::PrintPages);
    Shortcuts::bind(SpdBtnSavePdf, Shortcuts::Action::SavePdf);
    Shortcuts::bind(SpdBtnClose, Shortcuts::Action::ClosePreview);
    Handlers::bind(SpdBtnPrint, &QToolButton::clicked, this, &PrintPreview::SpdBtnPrintClick);
    Handlers::bind(SpdBtnSavePdf, &QToolButton::clicked, this, &PrintPreview::SpdBtnSavePdfClick);
    Handlers::bind(SpdBtnClose, &QToolButton::clicked, this, &PrintPreview::SpdBtnCloseClick);
    // Both combo boxes share one handler, so changing either the paper or the orientation counts
    // the pages again.
    Handlers::bind(CmbPaper, &QComboBox::currentIndexChanged, this, &PrintPreview::PaperChange);
    Handlers::bind(CmbOrientation, &QComboBox::currentIndexChanged, this, &PrintPreview::PaperChange);
    // The preview asks for its pages here each time it repaints them, updatePreview among others.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { Handlers::run([&] { paintPreview(printer); }); });
}

PrintPreview::~PrintPreview() = default;

QPageSize::PageSizeId PrintPreview::paper() const
{
    return QPageSize::PageSizeId(CmbPaper->currentData().toInt());
}

QPageLayout::Orientation PrintPreview::orientation() const
{
    return QPageLayout::Orientation(CmbOrientation->currentData().toInt());
}

int PrintPreview::shownPages() const
{
    // With 37 pages in all 10 are shown; with 3, all 3.
    return std::min(total_, kPreviewPages);
}

bool PrintPreview::prepare()
{
    TablePrint::setPage(printer_, paper(), orientation());
    // Before the dialog first shows, the box stands over the window the dialog belongs to;
    // afterwards, over the dialog.
    Progress progress(isVisible() ? this : parentWidget(), rows_.rowCount());
    const std::optional<int> total = print_.countPages(printer_, progress.report());
    // On Stop, total_ and the label keep what the last finished count gave.
    if (!total)
        return false;
    total_ = *total;
    // 37 pages read as "37 pages in all; the first 10 are shown here..."; 1 as "1 page"; 4 as "4
    // pages".
    LblPages->setText(total_ > kPreviewPages
                          ? QStringLiteral("%1 pages in all; the first %2 are shown here. Print and Save as PDF "
                                           "give every page.")
                                .arg(total_)
                                .arg(kPreviewPages)
                          : (total_ == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(total_)));
    Preview->updatePreview();
    return true;
}

void PrintPreview::paintPreview(QPrinter* printer)
{
    // draw gets the page total and the cap, so the preview widget never holds more than
    // kPreviewPages pages, however long the table.
    QPainter painter(printer);
    // The preview's own printer: the pages it holds are only shown.
    print_.draw(*printer, painter, total_, kPreviewPages);
}

void PrintPreview::PaperChange(QObject* /*Sender*/)
{
    // prepare() returns false only when Stop ended the count.
    if (!prepare())
        MessageBoxes::showMessage(QStringLiteral("The pages were not counted again: you stopped it."),
                                  QStringLiteral("The preview still shows the paper chosen before. Choose the "
                                                 "paper again to count the pages for it."));
}

void PrintPreview::SpdBtnPrintClick(QObject* /*Sender*/)
{
    // A printer of its own, so settings chosen in the printer's dialog leave the preview's printer
    // as it is; it starts from the chosen paper and orientation, and cancelling the dialog prints
    // nothing.
    QPrinter printer;
    TablePrint::setPage(printer, paper(), orientation());
    if (!FileDialogs::choosePrinter(this, printer))
        return;
    Progress progress(this, rows_.rowCount());
    // The pages are counted for this printer, whose settings from its dialog the preview's count
    // did not see.
    const std::optional<int> total = print_.countPages(printer, progress.report());
    if (!total)
        return;
    // Set before drawing, so that the laying-out text can read "page n of total".
    progress.setTotal(*total);
    QPainter painter;
    // When the printer cannot start, a FormatError ends the handler before any page is drawn.
    if (!painter.begin(&printer))
        throw FormatError(FormatError::Kind::Target,
                          "The printer could not be started. Check that it is on and ready, then print again.");
    // 0 is passed where the preview passes kPreviewPages, and the report lets Stop end the
    // drawing.
    const bool whole = print_.draw(printer, painter, *total, 0, progress.report());
    // Once stopped, the print job is aborted before the painter ends it.
    if (!whole)
        printer.abort();
    painter.end();
    if (!whole)
        MessageBoxes::showMessage(QStringLiteral("Printing was stopped."),
                                  QStringLiteral("The pages laid out before Stop may still come out of the "
                                                 "printer. Press Print again to print every page."));
}

void PrintPreview::SpdBtnSavePdfClick(QObject* /*Sender*/)
{
    const QString path = FileDialogs::saveFileName(this, QStringLiteral("Save as PDF"), suggestedPdf_,
                                                   QStringLiteral("PDF files (*.pdf)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    Progress progress(this, rows_.rowCount());
    int total = 0;
    const TablePrint::Progress report = progress.report();
    // writePdf counts and writes in one call. The wrapper keeps the count from the counting pass
    // in total, gives it to the box on any later pass, and forwards every report so that Stop
    // still works.
    const TablePrint::Written written
        = print_.writePdf(path, paper(), orientation(), [&](TablePrint::Pass pass, int pages, qint64 placed) {
              if (pass == TablePrint::Pass::Counting)
                  total = pages;
              else
                  progress.setTotal(total);
              return report(pass, pages, placed);
          });
    // The label, which showed the page count, now tells where the PDF went.
    if (written == TablePrint::Written::Stopped)
        MessageBoxes::showMessage(QStringLiteral("The PDF was not saved: you stopped it."),
                                  QStringLiteral("No file was written. Press Save as PDF again to save every page."));
    else
        LblPages->setText(QStringLiteral("Saved %1 pages to %2.").arg(total).arg(path));
}

void PrintPreview::SpdBtnCloseClick(QObject* /*Sender*/)
{
    // Close dismisses the dialog as rejected.
    reject();
}
