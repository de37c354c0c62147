#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The dialogs that choose where something is written: a file to save into
// and a printer with its settings. Each can be replaced, so that tests answer
// them instead of blocking on a dialog.
class FileDialogs {
public:
    // The path the user chose to save into (the dialog asks before an
    // existing file is written over); empty when cancelled.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggested,
                                              const QString& filter)>;
    // Whether the user chose to print, with printer set as chosen.
    using PrinterChooser = std::function<bool(QWidget* parent, QPrinter& printer)>;

    static QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter);
    static bool choosePrinter(QWidget* parent, QPrinter& printer);

    // Replace the dialog; an empty one restores the real dialog. Each returns
    // the one that was in place.
    static SaveChooser setSaveChooser(SaveChooser chooser);
    static PrinterChooser setPrinterChooser(PrinterChooser chooser);
};
