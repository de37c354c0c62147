/*
 * Builds the dialog that lists a record's stored versions and shows the picked one's
 * Steekweoorden, Aantek and Stamp beside what the editor shows. choose() copies the versions and
 * shown texts into the dialog, fills the list with each version's index as item data, selects the
 * first row and runs the dialog modally. A change of the current row calls showSelected(), which
 * fills the version's fields and marks each one that HistorySession::differences() reports.
 * Restore stores HistorySession::restored() in chosen_ and accepts; Close rejects, so choose()
 * returns either the texts to restore or nothing.
 */
#include "editor/HistoryWindow.h"

#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/ModalShow.h"
#include "toolkit/Shortcuts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The background of a field that differs from what the editor shows.
const QColor kDifferColour(255, 200, 120);

QLabel* label(QWidget* parent, const char* name, int left, int top, int width, const QString& caption)
{
    // Plain text, so that a caption built from record values, such as the compare line, is never
    // read as rich text.
    auto* l = Look::place(new QLabel(caption, parent), name, left, top, width, 20);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* shownLine(QWidget* parent, const char* name, int left, int top, const QString& accessible)
{
    // Read-only, because the dialog only shows values; the accessible name tells the version
    // column apart from the editor column.
    auto* e = Look::place(new QLineEdit(parent), name, left, top, 420, 24);
    e->setReadOnly(true);
    e->setAccessibleName(accessible);
    return e;
}

QPlainTextEdit* shownNotes(QWidget* parent, const char* name, int left, int top, const QString& accessible)
{
    auto* m = Look::place(new QPlainTextEdit(parent), name, left, top, 420, 150);
    m->setReadOnly(true);
    // Lets Tab move on along the dialog's tab order instead of staying inside the notes.
    m->setTabChangesFocus(true);
    m->setAccessibleName(accessible);
    return m;
}

QTreeWidget* versionList(QWidget* parent)
{
    auto* t = Look::place(new QTreeWidget(parent), "LstVersions", 8, 8, 850, 200);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setHeaderLabels({QStringLiteral("Version"), QStringLiteral("When (UTC)"), QStringLiteral("Who"),
                        QStringLiteral("Kind"), QStringLiteral("Fields changed")});
    // Only the first four columns get a width; the fields-changed column takes whatever space the
    // header gives it.
    t->setColumnWidth(0, 70);
    t->setColumnWidth(1, 190);
    t->setColumnWidth(2, 160);
    t->setColumnWidth(3, 100);
    t->setAccessibleName(QStringLiteral("Versions of the record"));
    return t;
}

QPushButton* button(QWidget* parent, const char* name, int left, const QString& caption)
{
    // Every button sits on the same row at top 536 with the same size; only its left edge differs.
    auto* b = Look::place(new QPushButton(caption, parent), name, left, 536, 220, 28);
    // Pressed by a click or by its key, never by Enter, and skipped by Tab.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString fieldName(int row)
{
    // Gives the name shown in the Fields changed column; any row other than the three listed is
    // shown as Id.
    switch (row) {
    case RecordSession::kKeywordsRow:
        return QStringLiteral("Steekweoorden");
    case RecordSession::kNotesRow:
        return QStringLiteral("Aantek");
    case RecordSession::kStampRow:
        return QStringLiteral("Stamp");
    default:
        return QStringLiteral("Id");
    }
}

// The field, its differ mark and whether they show a difference.
void mark(QWidget* field, QLabel* mark, bool differs)
{
    if (differs) {
        Look::setFieldColour(field, kDifferColour);
    } else {
        // A default palette without auto-fill undoes the colour that Look::setFieldColour() set
        // while an earlier version was shown.
        field->setPalette(QPalette());
        field->setAutoFillBackground(false);
    }
    // The visible mark and the accessible description are set together, so a matching field leaves
    // neither a stale mark nor a stale description.
    mark->setText(differs ? QStringLiteral("\u2260 differs from the editor") : QString());
    field->setAccessibleDescription(differs ? QStringLiteral("differs from what the editor shows") : QString());
}

} // namespace

HistoryF1::HistoryF1(QWidget* parent)
    : QDialog(parent)
    , LstVersions(versionList(this))
    , LblCompare(label(this, "LblCompare", 8, 216, 850, QString()))
    , LblVersionKeywords(label(this, "LblVersionKeywords", 8, 240, 420, QStringLiteral("Steekweoorden")))
    , EdtVersionKeywords(shownLine(this, "EdtVersionKeywords", 8, 262, QStringLiteral("Steekweoorden, this version")))
    , EdtNowKeywords(shownLine(this, "EdtNowKeywords", 438, 262, QStringLiteral("Steekweoorden, in the editor")))
    , LblKeywordsDiffer(label(this, "LblKeywordsDiffer", 438, 240, 420, QString()))
    , LblVersionNotes(label(this, "LblVersionNotes", 8, 292, 420, QStringLiteral("Aantek")))
    , MemVersionNotes(shownNotes(this, "MemVersionNotes", 8, 314, QStringLiteral("Aantek, this version")))
    , MemNowNotes(shownNotes(this, "MemNowNotes", 438, 314, QStringLiteral("Aantek, in the editor")))
    , LblNotesDiffer(label(this, "LblNotesDiffer", 438, 292, 420, QString()))
    , LblVersionStamp(label(this, "LblVersionStamp", 8, 472, 420, QStringLiteral("Stamp")))
    , EdtVersionStamp(shownLine(this, "EdtVersionStamp", 8, 494, QStringLiteral("Stamp, this version")))
    , EdtNowStamp(shownLine(this, "EdtNowStamp", 438, 494, QStringLiteral("Stamp, in the editor")))
    , LblStampDiffer(label(this, "LblStampDiffer", 438, 472, 420, QString()))
    , BtnRestore(button(this, "BitBtnRestore", 8, QStringLiteral("Restore this version")))
    , BtnClose(button(this, "BitBtnClose", 236, QStringLiteral("Close")))
{
    setObjectName(QStringLiteral("HistoryF1"));
    setWindowTitle(QStringLiteral("History of the record"));
    resize(866, 572);
    setFont(Look::font(QStringLiteral("Consolas"), 12, false));
    Look::setWindowColour(this, Look::buttonFace());
    CaptionFitter::install(this);
    ClientArea::install(this, QSize(866, 572));

    // Tab runs from the list through each field pair, version value then editor value; the buttons
    // take no focus and so stay out of this order.
    setTabOrder(LstVersions, EdtVersionKeywords);
    setTabOrder(EdtVersionKeywords, EdtNowKeywords);
    setTabOrder(EdtNowKeywords, MemVersionNotes);
    setTabOrder(MemVersionNotes, MemNowNotes);
    setTabOrder(MemNowNotes, EdtVersionStamp);
    setTabOrder(EdtVersionStamp, EdtNowStamp);

    Shortcuts::bind(BtnRestore, Shortcuts::Action::RestoreVersion);
    BtnClose->setToolTip(Shortcuts::tip(Shortcuts::Action::CloseHistory));
    // Restore and a row change run through Handlers::run(); Close only rejects, which leaves
    // chosen_ empty.
    connect(BtnRestore, &QPushButton::clicked, this, [this] { Handlers::run([this] { restoreSelected(); }); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(LstVersions, &QTreeWidget::currentItemChanged, this, [this] { Handlers::run([this] { showSelected(); }); });
}

std::optional<RecordSession::Texts> HistoryF1::choose(const std::vector<HistorySession::Version>& versions,
                                                      const RecordSession::Texts& shown)
{
    // The list items store indexes into this copy, so they stay valid for as long as the dialog
    // shows.
    versions_ = versions;
    shown_ = shown;
    // Cleared first, so a reused dialog returns nothing unless Restore is pressed during this run.
    chosen_.reset();
    LstVersions->clear();
    for (const HistorySession::Version& v : versions_) {
        QStringList changed;
        for (const int row : v.changedRows)
            changed << fieldName(row);
        auto* item = new QTreeWidgetItem(
            LstVersions,
            {QString::number(v.version), v.changedAt, v.changedBy, v.kind, changed.join(QStringLiteral(", "))});
        // The position of v in versions_, from a pointer difference; for example, the third
        // version stores 2, and selected() turns it back.
        item->setData(0, Qt::UserRole, qlonglong(&v - versions_.data()));
    }
    EdtNowKeywords->setText(shown.keywords);
    MemNowNotes->setPlainText(shown.notes);
    EdtNowStamp->setText(shown.stamp);
    // With no versions no row becomes current; the explicit showSelected() call below then
    // disables Restore and clears the compare line.
    if (LstVersions->topLevelItemCount() > 0)
        LstVersions->setCurrentItem(LstVersions->topLevelItem(0));
    showSelected();
    LstVersions->setFocus(Qt::OtherFocusReason);
    // Returns once the dialog closes; only restoreSelected() sets chosen_, just before it accepts.
    ModalShow::show(this);
    return chosen_;
}

const HistorySession::Version* HistoryF1::selected() const
{
    const QTreeWidgetItem* item = LstVersions->currentItem();
    if (item == nullptr)
        return nullptr;
    const qlonglong index = item->data(0, Qt::UserRole).toLongLong();
    // An item without data reads as 0; the range check keeps any index outside versions_ from
    // being used and yields no version instead.
    return index >= 0 && size_t(index) < versions_.size() ? &versions_[size_t(index)] : nullptr;
}

void HistoryF1::showSelected()
{
    const HistorySession::Version* v = selected();
    // Restore is enabled exactly when a version is selected, so restoreSelected() normally finds
    // one.
    BtnRestore->setEnabled(v != nullptr);
    if (v == nullptr) {
        LblCompare->clear();
        return;
    }
    LblCompare->setText(QStringLiteral("Version %1 (%2, %3 by %4) beside what the editor shows now:")
                            .arg(QString::number(v->version), v->kind, v->changedAt, v->changedBy));
    EdtVersionKeywords->setText(v->values.keywords.text());
    MemVersionNotes->setPlainText(v->values.notes.text());
    EdtVersionStamp->setText(v->values.stamp.text());
    // Holds the row constants whose values differ from shown_; each of the three fields is marked
    // by looking up its row in it.
    const std::vector<int> differ = HistorySession::differences(*v, shown_);
    const auto differs = [&differ](int row) { return std::ranges::find(differ, row) != differ.end(); };
    mark(EdtVersionKeywords, LblKeywordsDiffer, differs(RecordSession::kKeywordsRow));
    mark(MemVersionNotes, LblNotesDiffer, differs(RecordSession::kNotesRow));
    mark(EdtVersionStamp, LblStampDiffer, differs(RecordSession::kStampRow));
}

void HistoryF1::restoreSelected()
{
    const HistorySession::Version* v = selected();
    if (v == nullptr)
        return;
    // The texts to give back are built from the version together with what the editor shows;
    // accept() then ends the modal run in choose().
    chosen_ = HistorySession::restored(*v, shown_);
    accept();
}
