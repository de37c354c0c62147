/*
 * Asks for an export file and form, keeping the file name's extension and the checked radio button
 * in step. Clicking a form rewrites the extension through withExtension. Typing or browsing a name
 * runs fileNamed, which checks the matching button. After accept, the caller reads file() and
 * plain().
 */
#include "browser/ExportDialog.h"

#include "toolkit/MessageBoxes.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// name with its extension replaced by extension (".csv", ".xlsx").
QString withExtension(const QString& name, const QString& extension)
{
    // Example: "/tmp/rows.csv" with ".xlsx" gives "/tmp/rows.xlsx", and "report" with no suffix
    // gives "report.xlsx". Only the file name's last suffix goes, so "a.tar.gz" gives
    // "a.tar.xlsx".
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return stem + extension;
}

} // namespace

ExportDialog::ExportDialog(const QString& file, QWidget* parent)
    : QDialog(parent)
    , EdtFile(named(new QLineEdit(this), "EdtFile"))
    , BtnBrowse(named(new QPushButton(QStringLiteral("Choose\u2026"), this), "BtnBrowse"))
    , RbSpreadsheet(named(new QRadioButton(QStringLiteral("CSV for a spreadsheet (.csv)"), this), "RbSpreadsheet"))
    , RbPlain(named(new QRadioButton(QStringLiteral("Plain CSV for programs, not for spreadsheets (.csv): every "
                                                    "text exactly as stored"),
                                     this),
                    "RbPlain"))
    , RbWorkbook(named(new QRadioButton(QStringLiteral("Workbook (.xlsx)"), this), "RbWorkbook"))
    , BtnExport(named(new QPushButton(QStringLiteral("Export"), this), "BtnExport"))
    , BtnCancel(named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel"))
    , forms_(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(MessageBoxes::applicationTitle() + QStringLiteral(": Export"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Write the records the grid shows into the file:"), this);
    label->setBuddy(EdtFile);
    layout->addWidget(label);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EdtFile, 1);
    fileRow->addWidget(BtnBrowse);
    layout->addLayout(fileRow);
    // The group keeps one of the three checked. clicked fires only on user action, not on the
    // setChecked calls below or in fileNamed.
    for (QRadioButton* form : {RbSpreadsheet, RbPlain, RbWorkbook}) {
        forms_->addButton(form);
        layout->addWidget(form);
        connect(form, &QRadioButton::clicked, this, &ExportDialog::formChosen);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnExport);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    EdtFile->setAccessibleName(QStringLiteral("File to write"));
    EdtFile->setMinimumWidth(480);
    BtnExport->setDefault(true);

    EdtFile->setText(file);
    RbSpreadsheet->setChecked(true);
    // Picks the form from the starting name: a name ending in .xlsx checks Workbook.
    fileNamed();
    // textEdited, not textChanged: the setText calls in formChosen and browse do not reach
    // fileNamed, so the two cannot set each other off in a loop.
    connect(EdtFile, &QLineEdit::textEdited, this, &ExportDialog::fileNamed);
    connect(BtnBrowse, &QPushButton::clicked, this, &ExportDialog::browse);
    connect(BtnExport, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString ExportDialog::file() const
{
    // Surrounding spaces are dropped, so a name of blanks comes back empty.
    return EdtFile->text().trimmed();
}

bool ExportDialog::plain() const
{
    return RbPlain->isChecked();
}

void ExportDialog::formChosen()
{
    // Both CSV forms take ".csv". An empty name stays empty rather than becoming a bare extension.
    const QString extension = RbWorkbook->isChecked() ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    if (!file().isEmpty())
        EdtFile->setText(withExtension(file(), extension));
}

void ExportDialog::fileNamed()
{
    // Case is ignored, so "OUT.XLSX" checks Workbook. A .csv name moves the choice off Workbook
    // only, so Plain stays chosen; any other extension leaves the form as it is.
    const QString suffix = QFileInfo(file()).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        RbWorkbook->setChecked(true);
    else if (suffix == QLatin1String("csv") && RbWorkbook->isChecked())
        RbSpreadsheet->setChecked(true);
}

void ExportDialog::browse()
{
    // The browser asks itself before it replaces a file.
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export to"), file(),
                                                        QStringLiteral("CSV (*.csv);;Workbook (*.xlsx)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    // An empty result means the dialog was cancelled, and the name stays as it was.
    if (chosen.isEmpty())
        return;
    EdtFile->setText(chosen);
    // Called here because setText does not emit textEdited.
    fileNamed();
}
