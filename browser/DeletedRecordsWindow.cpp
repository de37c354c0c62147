/*
 * Builds the modal list of deleted records and puts a chosen one back. list() stores the versions
 * that the history returns in shown_ and adds one tree row per version in the same order, so a
 * row's index is its index in shown_. restoreSelected reads the current row and asks the history
 * to restore that version. When the Id is taken and the user agrees, it restores the record under
 * a new Id instead. restored() then moves the grid onto the record and lists again.
 */
#include "browser/DeletedRecordsWindow.h"

#include "data/UserMessages.h"
#include "session/RecordSession.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ModalShow.h"
#include "toolkit/Shortcuts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// How much of the keywords the list shows.
constexpr qsizetype kKeywordsStart = 60;

// text on one line, cut after max characters with "…".
QString start(const QString& text, qsizetype max)
{
    // The text is cut before it is simplified, so the result can be shorter than max, while the
    // ellipsis depends on the original length: with max 60, a 61-character text gets "…" and a
    // 60-character one does not.
    QString out = text.left(max).simplified();
    return text.size() > max ? out + u'…' : out;
}

QPushButton* button(QWidget* parent, const char* name, int left, int top, int width, const QString& caption)
{
    auto* b = Look::place(new QPushButton(caption, parent), name, left, top, width, 28);
    // Pressed by a click or by its key, never by Enter, and skipped by Tab.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QTreeWidget* deletedList(QWidget* parent)
{
    auto* t = Look::place(new QTreeWidget(parent), "LstDeleted", 8, 44, 850, 440);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setHeaderLabels(
        {QStringLiteral("Id"), QStringLiteral("Steekweoorden"), QStringLiteral("Deleted (UTC)"), QStringLiteral("By")});
    t->setColumnWidth(0, 80);
    t->setColumnWidth(1, 400);
    t->setColumnWidth(2, 190);
    t->setAccessibleName(QStringLiteral("Deleted records"));
    return t;
}

} // namespace

DeletedRecordsF1::DeletedRecordsF1(HistorySession& history, RecordSession& records, QWidget* parent)
    : QDialog(parent)
    , EdtZoek(Look::place(new QLineEdit(this), "EdtZoek", 8, 10, 400, 26))
    , BtnZoek(button(this, "BitBtnZoek", 416, 9, 120, QStringLiteral("Search")))
    , LstDeleted(deletedList(this))
    , LblCount(Look::place(new QLabel(this), "LblCount", 8, 490, 850, 20))
    , BtnRestore(button(this, "BitBtnRestore", 8, 516, 220, QStringLiteral("Restore")))
    , BtnClose(button(this, "BitBtnClose", 236, 516, 220, QStringLiteral("Close")))
    , history_(history)
    , records_(records)
{
    setObjectName(QStringLiteral("DeletedRecordsF1"));
    setWindowTitle(QStringLiteral("Deleted records"));
    resize(866, 552);
    setFont(Look::font(QStringLiteral("Consolas"), 12, false));
    Look::setWindowColour(this, Look::buttonFace());
    CaptionFitter::install(this);
    ClientArea::install(this, QSize(866, 552));

    EdtZoek->setAccessibleName(QStringLiteral("Search the deleted records"));
    LblCount->setTextFormat(Qt::PlainText);
    LblCount->setAccessibleDescription(QStringLiteral("How many deleted records the list shows"));
    // The buttons take no focus, so Tab moves only between the list and the search box.
    setTabOrder(LstDeleted, EdtZoek);

    Shortcuts::bind(BtnZoek, Shortcuts::Action::SearchDeleted);
    Shortcuts::bind(BtnRestore, Shortcuts::Action::RestoreDeleted);
    // Close gets only its action's tooltip here, with no key bound; it rejects, which hides the
    // dialog.
    BtnClose->setToolTip(Shortcuts::tip(Shortcuts::Action::CloseDeleted));
    connect(BtnZoek, &QPushButton::clicked, this, [this] { Handlers::run([this] { list(); }); });
    connect(EdtZoek, &QLineEdit::returnPressed, this, [this] { Handlers::run([this] { list(); }); });
    connect(BtnRestore, &QPushButton::clicked, this, [this] { Handlers::run([this] { restoreSelected(); }); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void DeletedRecordsF1::showList()
{
    // Without history nothing is listed and the window is not shown.
    if (!history_.available()) {
        MessageBoxes::showMessage(UserMessages::noHistory());
        return;
    }
    // The search box is emptied on each opening, so an earlier search does not carry over.
    EdtZoek->clear();
    list();
    LstDeleted->setFocus(Qt::OtherFocusReason);
    ModalShow::show(this);
}

void DeletedRecordsF1::list()
{
    // shown_ is replaced whole and the tree cleared, so row i of the tree and shown_[i] stay the
    // same record; restoreSelected relies on that.
    shown_ = history_.deleted(EdtZoek->text());
    LstDeleted->clear();
    for (const HistorySession::Version& v : shown_) {
        new QTreeWidgetItem(LstDeleted,
                            {v.id.text(), start(v.values.keywords.text(), kKeywordsStart), v.changedAt, v.changedBy});
    }
    // The first row becomes current so Restore has a record at once; with no rows Restore is
    // disabled instead.
    if (!shown_.empty())
        LstDeleted->setCurrentItem(LstDeleted->topLevelItem(0));
    BtnRestore->setEnabled(!shown_.empty());
    const QString found = shown_.size() == 1 ? QStringLiteral("1 deleted record")
                                             : QStringLiteral("%1 deleted records").arg(shown_.size());
    // Example: two matches for smith read "2 deleted records, search: smith". PlainText shows
    // markup in the search text as it was typed.
    LblCount->setText(EdtZoek->text().isEmpty() ? found : QStringLiteral("%1, search: %2").arg(found, EdtZoek->text()));
}

void DeletedRecordsF1::restoreSelected()
{
    const int row = LstDeleted->indexOfTopLevelItem(LstDeleted->currentItem());
    // -1 means there is no current item; the size check keeps the index inside shown_.
    if (row < 0 || size_t(row) >= shown_.size())
        return;
    // This is a copy, because restored() calls list(), which replaces shown_ while the record is
    // still used for the messages below.
    const HistorySession::Version record = shown_[size_t(row)];
    HistorySession::Restore result = history_.restore(record);
    if (result.outcome == HistorySession::Restore::Outcome::IdTaken) {
        if (!MessageBoxes::ask(UserMessages::restoreIdTaken(record.id.text()))) {
            // The list as the log has it now: the record may have been restored meanwhile.
            list();
            return;
        }
        // The message comes after restored(), so the grid already shows the record under its new
        // Id when the user reads it.
        result = history_.restoreAsNew(record);
        restored(result);
        MessageBoxes::showMessage(UserMessages::restoredAsNew(record.id.text(), result.id.text()));
        return;
    }
    restored(result);
}

void DeletedRecordsF1::restored(const HistorySession::Restore& result)
{
    // The notice comes first, then the grid moves to the Id, then the list is built again from the
    // history.
    if (!result.notice.isEmpty())
        MessageBoxes::showMessage(result.notice);
    records_.showWholeTableOn(result.id);
    list();
}
