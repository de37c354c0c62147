#pragma once

#include "formats/TablePrint.h"

#include <QDialog>
#include <QPrinter>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class SpeedButton;

// The preview of a printed table (TablePrint): its first pages as they will
// print, how many pages there are in all, the paper (A4 or Letter) and its
// orientation, and from there Print (to a printer chosen in the printer's
// dialog, with its settings) or Save as PDF. A preview holds every page it
// shows, so it shows at most kPreviewPages; printing and the PDF lay out every
// page, one at a time. Each laying out of the pages shows how far it has come
// in the box with Stop (StopBox) over the window, and the window stays live.
class PrintPreview : public QDialog {
    Q_OBJECT
public:
    // The most pages the preview shows.
    static constexpr int kPreviewPages = 10;

    // rows must outlive the window and stay unchanged while it is open. over
    // is the window that the box with Stop stands over until the preview
    // shows; suggestedPdf the file name that Save as PDF offers.
    PrintPreview(const PrintedRows& rows, TablePrint::Heading heading, std::vector<double> shares,
                 const QString& suggestedPdf, QWidget* over);
    ~PrintPreview() override;

    // Counts the pages for the paper chosen and shows the first of them.
    // False when the user stopped the counting: then there is nothing to show.
    bool prepare();
    // The pages in all on the paper chosen (after prepare()).
    int totalPages() const { return total_; }
    // The pages that the preview shows.
    int shownPages() const;

    QPrintPreviewWidget* const Preview;
    QComboBox* const CmbPaper;
    QComboBox* const CmbOrientation;
    QLabel* const LblPages;
    SpeedButton* const SpdBtnPrint;
    SpeedButton* const SpdBtnSavePdf;
    SpeedButton* const SpdBtnClose;

    // Handlers.
    void SpdBtnPrintClick(QObject* Sender);
    void SpdBtnSavePdfClick(QObject* Sender);
    void SpdBtnCloseClick(QObject* Sender);
    void PaperChange(QObject* Sender);

private:
    // What a laying out of the pages reports to the box with Stop.
    class Progress;

    QPageSize::PageSizeId paper() const;
    QPageLayout::Orientation orientation() const;
    void paintPreview(QPrinter* printer);

    const PrintedRows& rows_;
    TablePrint print_;
    QString suggestedPdf_;
    QPrinter printer_;
    int total_ = 0;
};
