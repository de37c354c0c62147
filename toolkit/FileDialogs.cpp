/*
 * Routes the save dialog and the print dialog through function objects held in function-local
 * statics. Each call uses the installed chooser when one is set, and otherwise the Qt dialog.
 */
#include "toolkit/FileDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace {

// Created on first use; it stays empty, so the real dialog is used, until setSaveChooser installs
// something.
FileDialogs::SaveChooser& saveChooser()
{
    static FileDialogs::SaveChooser chooser;
    return chooser;
}

FileDialogs::PrinterChooser& printerChooser()
{
    static FileDialogs::PrinterChooser chooser;
    return chooser;
}

} // namespace

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                  const QString& filter)
{
    if (saveChooser())
        return saveChooser()(parent, caption, suggested, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

bool FileDialogs::choosePrinter(QWidget* parent, QPrinter& printer)
{
    if (printerChooser())
        return printerChooser()(parent, printer);
    // The dialog writes the chosen settings straight into printer.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

FileDialogs::SaveChooser FileDialogs::setSaveChooser(SaveChooser chooser)
{
    // std::exchange hands back the previous chooser, so that a test can put it back when it is
    // done.
    return std::exchange(saveChooser(), std::move(chooser));
}

FileDialogs::PrinterChooser FileDialogs::setPrinterChooser(PrinterChooser chooser)
{
    return std::exchange(printerChooser(), std::move(chooser));
}
