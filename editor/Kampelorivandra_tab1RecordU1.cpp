#include "editor/Kampelorivandra_tab1RecordU1.h"

#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "editor/DocumentList.h"
#include "editor/HistoryWindow.h"
#include "editor/NoteLinks.h"
#include "formats/PrintedRows.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/Clock.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ModalShow.h"
#include "toolkit/NotesField.h"
#include "toolkit/PrintPreview.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

TKampelorivandra_tab1RecordF1* Kampelorivandra_tab1RecordF1 = nullptr;

namespace {

// Runs write until it is done or the user gives up: while another copy holds
// the database locked for longer than the wait, asks whether to try again.
// Nothing when the user chose Cancel; the typing stays in the controls either way.
std::optional<RecordSession::Result> retryingWhileLocked(const std::function<RecordSession::Result()>& write)
{
    for (;;) {
        try {
            return write();
        } catch (const EngineError& e) {
            if (e.kind() != EngineError::Kind::Locked)
                throw;
            if (!MessageBoxes::askRetry(e.message()))
                return std::nullopt;
        }
    }
}

const QString kInvoerfouten = QStringLiteral("Mutatie wordt niet aangebracht:\rinvoerfouten");
const QString kGeenRecord = QStringLiteral("Mutatie niet verwerkt:\rgeen record gekozen");
const QString kUpdateVerloren = QStringLiteral("Mutatie niet verwerkt:\rgewijzigd door andere gebruiker?");
const QString kDeleteVerloren = QStringLiteral("Mutatie niet verwerkt: gewijzigd door andere gebruiker?");
const QString kNoHistoryOfNew = QStringLiteral("A new record has no history yet.\rInsert stores it; its history "
                                               "starts then.");
const QString kRecordGone = QStringLiteral("This record no longer exists: another user deleted it, so nothing was "
                                           "written.\rInsert stores what the editor shows as a new record; Cancel "
                                           "discards it.");

// The background of a field that another user changed since the user read it,
// and of one that both this user and another changed.
const QColor kChangedColour(255, 200, 120);
const QColor kConflictColour(255, 160, 160);
// How much of a stored value the conflict strip shows.
constexpr qsizetype kStripStart = 120;
// How much of a stored value a field's tooltip shows.
constexpr qsizetype kShownStart = 300;
// How much of the keywords the question before a delete names.
constexpr qsizetype kNamedKeywords = 40;

QLabel* label(QWidget* page, const char* name, int left, int top, int width, int height, const QString& caption)
{
    return Look::place(new QLabel(caption, page), name, left, top, width, height);
}

// A single-line edit without a length limit: a stored value longer than the
// toolkit's default limit must come back whole, or an update would cut it.
QLineEdit* edit(QWidget* page, const char* name, int left, int top, int width, int height)
{
    auto* e = Look::place(new QLineEdit(page), name, left, top, width, height);
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

SpeedButton* speedButton(QWidget* page, const char* name, int left, int top, int width, int height,
                         const QString& caption)
{
    auto* b = Look::place(new SpeedButton(page), name, left, top, width, height);
    b->setCaption(caption);
    return b;
}

QTabWidget* pageControl(QWidget* window)
{
    auto* p = Look::place(new QTabWidget(window), "PageControl1", 0, 0, 1456, 674);
    p->setFont(Look::font(QStringLiteral("Consolas"), 15, true));
    // One page only: the tabs offer nothing to move the focus to.
    p->setFocusPolicy(Qt::NoFocus);
    p->tabBar()->setFocusPolicy(Qt::NoFocus);
    return p;
}

QWidget* tabSheet(QTabWidget* pages)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    pages->addTab(sheet, QStringLiteral("TabSheet1"));
    pages->setCurrentWidget(sheet);
    return sheet;
}

QPushButton* cancelButton(QWidget* page)
{
    auto* b = Look::place(new QPushButton(QStringLiteral("Cancel           "), page), "BitBtnCancel", 799, 81, 154, 25);
    b->setIcon(b->style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Pressed by a click or by Escape, never by Enter, and skipped by Tab.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

QPlainTextEdit* documentHelp(QWidget* page)
{
    auto* m = Look::place(new QPlainTextEdit(page), "Memdoclst", 632, 292, 300, 200);
    const QStringList lines = DocumentList::helpLines();
    m->setPlainText(lines.join(u'\n'));
    m->setFocusPolicy(Qt::ClickFocus);
    m->hide();
    return m;
}

QComboBox* documentList(QWidget* page)
{
    auto* c = Look::place(new QComboBox(page), "CmbDoclst", 512, 543, 300, 26);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItem(DocumentList::initialEntry());
    c->setEditText(DocumentList::initialText());
    c->setFocusPolicy(Qt::ClickFocus);
    c->hide();
    return c;
}

// The conflict strip, in the free room beside the fields: a heading and one
// row for each field that takes typing, placed as the window's other controls.
QFrame* conflictStrip(QWidget* page)
{
    auto* strip = Look::place(new QFrame(page), "ConflictStrip", 970, 146, 380, 250);
    strip->setFrameShape(QFrame::StyledPanel);
    strip->setAccessibleName(QStringLiteral("Fields you and another user both changed"));
    strip->setToolTip(Shortcuts::tip(Shortcuts::Action::ToConflicts));
    strip->hide();
    return strip;
}

QLabel* conflictHeading(QFrame* strip)
{
    return Look::place(new QLabel(QStringLiteral("You and another user both changed:"), strip), "LblConflicts", 6, 6,
                       368, 20);
}

TKampelorivandra_tab1RecordF1::ConflictRow conflictRow(QFrame* strip, const QString& field, int top)
{
    auto* frame = new QFrame(strip);
    frame->setObjectName(QStringLiteral("Conflict") + field);
    frame->setGeometry(0, top, 380, 106);
    auto* label = Look::place(new QLabel(frame), QStringLiteral("LblConflict") + field, 6, 0, 368, 72);
    label->setTextFormat(Qt::PlainText); // a stored value is shown as text, never read as markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const auto button = [&](const char* name, int left, const QString& caption, const QString& action) {
        auto* b = Look::place(new QPushButton(caption, frame), QString::fromLatin1(name) + field, left, 76, 150, 26);
        // Checked shows the choice in force. Not an exclusive group, so that
        // Tab reaches both; pressed by Space while it has the focus, never by Enter.
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(QStringLiteral("%1: %2").arg(caption, field));
        b->setToolTip(Shortcuts::tip(action.arg(field), {QKeySequence(Qt::Key_Space)}));
        return b;
    };
    auto* keep = button("BtnKeepMine", 6, QStringLiteral("Keep mine"), QStringLiteral("Keep what you typed in %1"));
    auto* take = button("BtnTakeTheirs", 162, QStringLiteral("Take theirs"),
                        QStringLiteral("Take what another user stored in %1"));
    keep->setChecked(true);
    frame->hide();
    return {frame, label, keep, take};
}

QString stampNow()
{
    return Clock::timeStamp(Clock::now());
}

// text as one line for a question or tooltip: line breaks, other control
// characters and invisible format characters (direction controls among them)
// as blanks, cut after max characters with "…".
QString oneLine(const QString& text, qsizetype max)
{
    QString out = text.left(max);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1); // never half a character
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text.size() > max ? out + u'…' : out;
}

// The question before a delete, naming the record as stored.
QString deleteQuestion(const RecordSession::Texts& record)
{
    const QString keywords = record.keywords.isEmpty()
        ? QStringLiteral("without keywords")
        : QStringLiteral("\"%1\"").arg(oneLine(record.keywords, kNamedKeywords));
    return QStringLiteral("Delete record %1, %2?\rIt cannot be brought back.").arg(record.id, keywords);
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// What the user reads below the message that another user changed or deleted
// the record: what happened, and what to do next.
QString conflictDetails(const RecordSession::Result& result, const FieldTable& fields, bool deleting)
{
    if (result.deleted) {
        return QStringLiteral("Another user deleted this record %1. What the editor shows is still there: Insert "
                              "stores it as a new record, Cancel discards it.")
            .arg(deleting ? QStringLiteral("already") : QStringLiteral("after you opened it"));
    }
    const auto names = [&fields](const std::vector<int>& rows) {
        QStringList out;
        for (const int row : rows)
            out << fields.cell(row, FieldTable::kName);
        return listed(out);
    };
    const QString what = result.changedRows.empty()
        ? QStringLiteral("Another user wrote this record after you opened it; it was read again.")
        : QStringLiteral("Another user changed %1 of this record after you opened it. The changed fields are marked, "
                         "and each one's tooltip shows what is stored now.")
              .arg(names(result.changedRows));
    if (deleting) {
        return what
            + QStringLiteral(" The record was not deleted: Delete again deletes it as it is stored now, Cancel "
                             "keeps it.");
    }
    QString groups;
    if (!result.takenRows.empty())
        groups += QStringLiteral(" The editor now shows their %1.").arg(names(result.takenRows));
    if (!result.keptRows.empty())
        groups += QStringLiteral(" Your changes to %1 are kept.").arg(names(result.keptRows));
    if (!result.conflictRows.empty()) {
        groups += QStringLiteral(" You both changed %1: your typing is kept, and the strip beside the fields (%2) "
                                 "shows what they stored, with Keep mine and Take theirs for each.")
                      .arg(names(result.conflictRows),
                           Shortcuts::keys(Shortcuts::Action::ToConflicts).first().toString(QKeySequence::NativeText));
    }
    return what + groups + QStringLiteral(" Update stores your changes together with theirs; Cancel discards yours.");
}

// What the user reads when a typed or pasted text holds what cannot be stored.
QString unstorableMessage(const RecordSession::Result& result, const FieldTable& fields, const QString& button)
{
    return UserMessages::unstorableText(fields.cell(result.unstorableRow, FieldTable::kName),
                                        fields.cell(result.unstorableRow, FieldTable::kNewValue), *result.unstorable,
                                        button);
}

// What the editor's controls show for texts: a control may hold a value
// otherwise than given (line breaks, characters it cannot hold).
RecordSession::Texts shownFor(const RecordSession::Texts& texts)
{
    QLineEdit line;
    line.setMaxLength(std::numeric_limits<int>::max());
    NotesField notes;
    const auto through = [](auto& control, const QString& text) {
        control.setText(text);
        return control.text();
    };
    return {through(line, texts.id), through(line, texts.keywords), through(notes, texts.notes),
            through(line, texts.stamp)};
}

} // namespace

TKampelorivandra_tab1RecordF1::TKampelorivandra_tab1RecordF1(RecordSession& session, QWidget* parent)
    : QDialog(parent)
    , PageControl1(pageControl(this))
    , TabSheet1(tabSheet(PageControl1))
    , LblId(label(TabSheet1, "LblId", 3, 18, 16, 18, QStringLiteral("Id")))
    , EdtId(edit(TabSheet1, "EdtId", 3, 34, 125, 26))
    , LblSteekweoorden(label(TabSheet1, "LblSteekweoorden", 0, 133, 104, 18, QStringLiteral("Steekweoorden")))
    , EdtSteekweoorden(edit(TabSheet1, "EdtSteekweoorden", 3, 146, 950, 26))
    , LblAantek(label(TabSheet1, "LblAantek", 3, 188, 48, 18, QStringLiteral("Aantek")))
    , RdtAantek(Look::place(new NotesField(TabSheet1), "RdtAantek", 3, 208, 953, 329))
    , LblStamp(label(TabSheet1, "LblStamp", 3, 559, 40, 18, QStringLiteral("Stamp")))
    , EdtStamp(edit(TabSheet1, "EdtStamp", 3, 580, 500, 26))
    , SpdBtnNieuwRec(speedButton(TabSheet1, "SpdBtnNieuwRec", 799, 0, 154, 22, QStringLiteral("Insert            ")))
    , SpdBtnWijzigen(speedButton(TabSheet1, "SpdBtnWijzigen", 799, 25, 154, 22, QStringLiteral("Update            ")))
    , SpdBtnVerwijderRec(
          speedButton(TabSheet1, "SpdBtnVerwijderRec", 799, 53, 154, 22, QStringLiteral("Delete            ")))
    , BitBtnCancel(cancelButton(TabSheet1))
    , SpdBtnPrint(speedButton(TabSheet1, "SpdBtnPrint", 799, 109, 154, 22, QStringLiteral("Print...          ")))
    , SpdBtnHistory(speedButton(TabSheet1, "SpdBtnHistory", 640, 81, 154, 22, QStringLiteral("History           ")))
    , LblVersion(label(TabSheet1, "LblVersion", 140, 38, 650, 18, QString()))
    , Memdoclst(documentHelp(TabSheet1))
    , CmbDoclst(documentList(TabSheet1))
    , ConflictStrip(conflictStrip(TabSheet1))
    , LblConflicts(conflictHeading(ConflictStrip))
    , KeywordsConflict(conflictRow(ConflictStrip, QStringLiteral("Steekweoorden"), 30))
    , NotesConflict(conflictRow(ConflictStrip, QStringLiteral("Aantek"), 138))
    , session_(session)
{
    setObjectName(QStringLiteral("Kampelorivandra_tab1RecordF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1RecordF1"));
    resize(1456, 674);
    setFont(Look::font(QStringLiteral("Consolas"), 12, true));
    Look::setWindowColour(this, Look::buttonFace());
    CaptionFitter::install(this);

    // The page control fills the client area, also when the window is maximised.
    auto* layout = new QVBoxLayout(ClientArea::install(this, QSize(1456, 674)));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    RdtAantek->setFont(Look::font(QStringLiteral("Consolas"), 12, true));
    RdtAantek->setTabChangesFocus(true);

    setTabOrder(EdtId, EdtSteekweoorden);
    setTabOrder(EdtSteekweoorden, RdtAantek);
    setTabOrder(RdtAantek, EdtStamp);
    // The strip's choices come after the fields; hidden ones are passed over.
    setTabOrder(EdtStamp, KeywordsConflict.keepMine);
    setTabOrder(KeywordsConflict.keepMine, KeywordsConflict.takeTheirs);
    setTabOrder(KeywordsConflict.takeTheirs, NotesConflict.keepMine);
    setTabOrder(NotesConflict.keepMine, NotesConflict.takeTheirs);
    setTabOrder(NotesConflict.takeTheirs, BitBtnCancel);
    setTabOrder(BitBtnCancel, Memdoclst);
    setTabOrder(Memdoclst, CmbDoclst);

    Handlers::bind(SpdBtnNieuwRec, &QToolButton::clicked, this, &TKampelorivandra_tab1RecordF1::SpdBtnNieuwRecClick);
    Handlers::bind(SpdBtnWijzigen, &QToolButton::clicked, this, &TKampelorivandra_tab1RecordF1::SpdBtnWijzigenClick);
    Handlers::bind(SpdBtnVerwijderRec, &QToolButton::clicked, this,
                   &TKampelorivandra_tab1RecordF1::SpdBtnVerwijderRecClick);
    Handlers::bind(BitBtnCancel, &QPushButton::clicked, this, &TKampelorivandra_tab1RecordF1::BitBtnCancelClick);
    Handlers::bind(SpdBtnPrint, &QToolButton::clicked, this, &TKampelorivandra_tab1RecordF1::SpdBtnPrintClick);
    Handlers::bind(SpdBtnHistory, &QToolButton::clicked, this, &TKampelorivandra_tab1RecordF1::SpdBtnHistoryClick);
    Handlers::bind(RdtAantek, &NotesField::exited, this, &TKampelorivandra_tab1RecordF1::RdtAantekExit);
    for (const int row : {RecordSession::kKeywordsRow, RecordSession::kNotesRow}) {
        const ConflictRow* strip = conflictRowOf(row);
        connect(strip->keepMine, &QPushButton::clicked, this, [this, row] { Handlers::run([&] { keepMine(row); }); });
        connect(strip->takeTheirs, &QPushButton::clicked, this,
                [this, row] { Handlers::run([&] { takeTheirs(row); }); });
    }
    // The key to the strip puts the focus on the first field's choice there.
    QShortcut* toStrip = Shortcuts::bindKey(this, Shortcuts::Action::ToConflicts);
    connect(toStrip, &QShortcut::activated, this, [this] {
        for (const ConflictRow* strip : {&KeywordsConflict, &NotesConflict}) {
            if (!strip->frame->isHidden()) {
                (strip->keepMine->isChecked() ? strip->keepMine : strip->takeTheirs)->setFocus(Qt::ShortcutFocusReason);
                // On a small screen the whole strip comes into view, its stored values with it.
                if (QScrollArea* area = ClientArea::scrollAreaOf(this))
                    area->ensureWidgetVisible(ConflictStrip, 0, 0);
                return;
            }
        }
    });
    Handlers::bind(RdtAantek, &NotesField::doubleClicked, this, &TKampelorivandra_tab1RecordF1::RdtAantekDblClick);
    Handlers::bind(CmbDoclst, &QComboBox::activated, this, &TKampelorivandra_tab1RecordF1::CmbDoclstClick);
    // The list's enter event: it gets the input focus.
    CmbDoclst->installEventFilter(this);
    EdtSteekweoorden->installEventFilter(this);

    // Keys for the three writes; Escape is Cancel's. None is a key that
    // editing the fields needs.
    Shortcuts::bind(SpdBtnNieuwRec, Shortcuts::Action::Insert);
    Shortcuts::bind(SpdBtnWijzigen, Shortcuts::Action::Update);
    Shortcuts::bind(SpdBtnVerwijderRec, Shortcuts::Action::Delete);
    Shortcuts::bind(SpdBtnPrint, Shortcuts::Action::PrintRecord);
    BitBtnCancel->setToolTip(Shortcuts::tip(Shortcuts::Action::CancelEdit));
    Shortcuts::bind(SpdBtnHistory, Shortcuts::Action::History);

    // For assistive tools: each field is named by the label beside it.
    LblId->setBuddy(EdtId);
    LblSteekweoorden->setBuddy(EdtSteekweoorden);
    LblAantek->setBuddy(RdtAantek);
    LblStamp->setBuddy(EdtStamp);
    Memdoclst->setAccessibleName(QStringLiteral("Document list help"));
    CmbDoclst->setAccessibleName(QStringLiteral("Documents"));
    LblVersion->setTextFormat(Qt::PlainText); // who wrote it comes from the database: never read as markup
    LblVersion->setAccessibleDescription(QStringLiteral("Who made the record's current version, and when"));
}

TKampelorivandra_tab1RecordF1::~TKampelorivandra_tab1RecordF1()
{
    delete historyWindow_;
}

void TKampelorivandra_tab1RecordF1::showsHistory(HistorySession* history)
{
    history_ = history;
    if (history_ != nullptr && historyWindow_ == nullptr)
        historyWindow_ = new HistoryF1;
}

void TKampelorivandra_tab1RecordF1::showVersionLine()
{
    LblVersion->clear();
    if (history_ == nullptr || !session_.recordChosen())
        return;
    const std::optional<HistorySession::Version> current = history_->current(session_.oldStored(RecordSession::kIdRow));
    if (!current)
        return;
    LblVersion->setText(QStringLiteral("Version %1: %2 by %3, %4 UTC")
                            .arg(QString::number(current->version), current->kind, oneLine(current->changedBy, 60),
                                 current->changedAt));
}

void TKampelorivandra_tab1RecordF1::SpdBtnHistoryClick(QObject*)
{
    if (!session_.recordChosen()) {
        MessageBoxes::showMessage(kNoHistoryOfNew);
        return;
    }
    if (history_ == nullptr || !history_->available()) {
        MessageBoxes::showMessage(UserMessages::noHistory());
        return;
    }
    const RecordSession::Texts now = controlTexts();
    const std::vector<HistorySession::Version> versions = history_->versions(session_.oldStored(RecordSession::kIdRow));
    const std::optional<RecordSession::Texts> chosen = historyWindow_->choose(versions, now);
    activateWindow();
    if (!chosen)
        return;
    // Only the typed fields take the version's values; Update stores them.
    setControlText(RecordSession::kKeywordsRow, chosen->keywords);
    setControlText(RecordSession::kNotesRow, chosen->notes);
    EdtSteekweoorden->setFocus(Qt::OtherFocusReason);
}

bool TKampelorivandra_tab1RecordF1::eventFilter(QObject* watched, QEvent* event)
{
    // The focus that the editor gets on opening puts the caret after the
    // keywords instead of selecting them, whatever the desktop gave it for:
    // a letter typed at once is added, never typed over the stored keywords.
    if (watched == EdtSteekweoorden && event->type() == QEvent::FocusIn && caretOnOpen_) {
        caretOnOpen_ = false;
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(EdtSteekweoorden, &plain);
        EdtSteekweoorden->deselect();
        EdtSteekweoorden->end(false);
        return true;
    }
    if (watched == CmbDoclst && event->type() == QEvent::FocusIn)
        Handlers::run([this] { CmbDoclstEnter(CmbDoclst); });
    return QDialog::eventFilter(watched, event);
}

void TKampelorivandra_tab1RecordF1::RdtAantekExit(QObject*)
{
    NoteLinks::stripEnclosingQuotes(*RdtAantek);
}

void TKampelorivandra_tab1RecordF1::RdtAantekDblClick(QObject*)
{
    NoteLinks::openLineUnderCaret(*RdtAantek, this);
}

void TKampelorivandra_tab1RecordF1::CmbDoclstEnter(QObject*)
{
    DocumentList::load(*CmbDoclst);
}

void TKampelorivandra_tab1RecordF1::CmbDoclstClick(QObject*)
{
    DocumentList::mergeAndOpen(session_, CmbDoclst->currentText());
}

bool TKampelorivandra_tab1RecordF1::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Handlers::run([this] { FormActivate(this); });
    return QDialog::event(event);
}

void TKampelorivandra_tab1RecordF1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Also at each showing: the window may be shown without ever becoming the
    // active window (no window manager), and the marking must hold all the same.
    Handlers::run([this] { FormActivate(this); });
}

void TKampelorivandra_tab1RecordF1::keyPressEvent(QKeyEvent* event)
{
    // Escape does what the cancel button does, which is more than closing the
    // window, but first asks before it throws typing away.
    if (event->matches(QKeySequence::Cancel)) {
        bool discard = false;
        Handlers::run([&] { discard = mayDiscard(); });
        if (discard)
            BitBtnCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKampelorivandra_tab1RecordF1::closeEvent(QCloseEvent* event)
{
    // Closed by the frame's button or its key: as Cancel, after the same
    // question as Escape; after a write there is nothing to ask.
    if (!written_) {
        bool discard = false;
        Handlers::run([&] { discard = mayDiscard(); });
        if (!discard) {
            event->ignore();
            return;
        }
        setControlTexts({});
    }
    QDialog::closeEvent(event);
}

bool TKampelorivandra_tab1RecordF1::mayDiscard()
{
    if (!isVisible() || !RecordSession::hasTyping(controlTexts()))
        return true;
    const QString question = session_.recordChosen()
        ? QStringLiteral("Discard your changes to record %1?\rNo keeps the editor open with what you typed; Update "
                         "or Insert stores it.")
              .arg(oneLine(session_.oldTexts().id, kNamedKeywords))
        : QStringLiteral("Discard the new record?\rNo keeps the editor open with what you typed; Insert stores it.");
    return MessageBoxes::ask(question);
}

void TKampelorivandra_tab1RecordF1::FormActivate(QObject*)
{
    // The fields that the database fills (numbered ones, stamps) are yellow and
    // refuse typing. Nothing clears the marking, so running this again is harmless.
    const FieldTable& t = session_.fields();
    const int n = t.fieldCount();
    for (int i = 1; i <= n; ++i) {
        const QString& name = t.cell(i, FieldTable::kName);
        if (t.cell(i, FieldTable::kType) != QLatin1String("Autoincrement") && !name.contains(QLatin1String("Stamp")))
            continue;
        if (auto* control = findChild<QWidget*>(QStringLiteral("Edt") + name)) {
            Look::setFieldColour(control, QColor(255, 255, 0));
            control->setProperty("readOnly", true);
        }
    }
}

void TKampelorivandra_tab1RecordF1::VeldvulKaal()
{
    session_.capture(controlTexts(), stampNow());
}

void TKampelorivandra_tab1RecordF1::Veldcontrole()
{
    Mcont = session_.validate();
}

void TKampelorivandra_tab1RecordF1::SpdBtnPrintClick(QObject* /*Sender*/)
{
    // The record as the fields show it, typing included: a sheet of every
    // field and its value in full.
    const RecordSession::Texts texts = controlTexts();
    const ListedRows sheet({QStringLiteral("Field"), QStringLiteral("Value")},
                           {{QStringLiteral("Id"), texts.id},
                            {QStringLiteral("Steekweoorden"), texts.keywords},
                            {QStringLiteral("Aantek"), texts.notes},
                            {QStringLiteral("Stamp"), texts.stamp}});
    const QString record = texts.id.trimmed().isEmpty() ? QStringLiteral("New record, not saved yet")
                                                        : QStringLiteral("Record %1").arg(texts.id.trimmed());
    const QString file = texts.id.trimmed().isEmpty() ? QStringLiteral("new record")
                                                      : QStringLiteral("record %1").arg(texts.id.trimmed());
    PrintPreview preview(sheet, {session_.databaseName(), record, Clock::now()}, {0.2, 0.8},
                         file + QStringLiteral(".pdf"), this);
    if (preview.prepare())
        ModalShow::show(&preview);
}

void TKampelorivandra_tab1RecordF1::BitBtnCancelClick(QObject*)
{
    setControlTexts({});
    reject();
}

void TKampelorivandra_tab1RecordF1::openNew()
{
    setControlTexts({});
    session_.chooseNone();
    LblVersion->clear();
    written_ = false;
    // A letter typed at once lands in the keywords, however the editor was left last.
    EdtSteekweoorden->clearFocus();
    caretOnOpen_ = true;
    EdtSteekweoorden->setFocus(Qt::OtherFocusReason);
    ModalShow::show(this);
}

void TKampelorivandra_tab1RecordF1::openRecord()
{
    setControlTexts(session_.oldTexts());
    showVersionLine();
    written_ = false;
    EdtSteekweoorden->clearFocus();
    caretOnOpen_ = true;
    EdtSteekweoorden->setFocus(Qt::OtherFocusReason);
    ModalShow::show(this);
}

RecordSession::Texts TKampelorivandra_tab1RecordF1::controlTexts() const
{
    RecordSession::Texts texts{EdtId->text(), EdtSteekweoorden->text(), RdtAantek->text(), EdtStamp->text()};
    texts.keywordsEdited = texts.keywords != shown_.keywords;
    texts.notesEdited = texts.notes != shown_.notes;
    return texts;
}

void TKampelorivandra_tab1RecordF1::setControlTexts(const RecordSession::Texts& texts)
{
    clearChangeMarks();
    EdtId->setText(texts.id);
    EdtSteekweoorden->setText(texts.keywords);
    RdtAantek->setText(texts.notes);
    EdtStamp->setText(texts.stamp);
    // What the controls hold now, which may differ from texts where a control
    // cannot show a character or a line break as stored; a field that still
    // holds this when written counts as left alone.
    shown_ = {EdtId->text(), EdtSteekweoorden->text(), RdtAantek->text(), EdtStamp->text()};
}

void TKampelorivandra_tab1RecordF1::SpdBtnNieuwRecClick(QObject*)
{
    const std::optional<RecordSession::Result> written
        = retryingWhileLocked([this] { return session_.insert(controlTexts(), stampNow()); });
    if (!written)
        return;
    const RecordSession::Result& result = *written;
    Mcont = session_.verdict();
    if (result.outcome == RecordSession::Outcome::UnstorableText) {
        MessageBoxes::showMessage(unstorableMessage(result, session_.fields(), QStringLiteral("Insert")));
        return;
    }
    finishWrite(result, QString(), false);
}

void TKampelorivandra_tab1RecordF1::SpdBtnWijzigenClick(QObject*)
{
    const std::optional<RecordSession::Result> written
        = retryingWhileLocked([this] { return session_.update(controlTexts(), stampNow()); });
    if (!written)
        return;
    const RecordSession::Result& result = *written;
    Mcont = session_.verdict();
    if (result.outcome == RecordSession::Outcome::UnstorableText) {
        MessageBoxes::showMessage(unstorableMessage(result, session_.fields(), QStringLiteral("Update")));
        return;
    }
    finishWrite(result, kUpdateVerloren, false);
}

void TKampelorivandra_tab1RecordF1::SpdBtnVerwijderRecClick(QObject*)
{
    // A record is never lost to one click: the user says Yes to the record named.
    if (session_.recordChosen() && !session_.recordGone() && !MessageBoxes::ask(deleteQuestion(session_.oldTexts())))
        return;
    if (const std::optional<RecordSession::Result> removed = retryingWhileLocked([this] { return session_.remove(); }))
        finishWrite(*removed, kDeleteVerloren, true);
}

void TKampelorivandra_tab1RecordF1::finishWrite(const RecordSession::Result& result, const QString& changedMessage,
                                                bool deleting)
{
    if (!result.notice.isEmpty())
        MessageBoxes::showMessage(result.notice);
    switch (result.outcome) {
    case RecordSession::Outcome::InputError:
        MessageBoxes::showMessage(kInvoerfouten);
        return;
    case RecordSession::Outcome::NoRecordChosen:
        MessageBoxes::showMessage(kGeenRecord);
        return;
    case RecordSession::Outcome::RecordGone:
        MessageBoxes::showMessage(kRecordGone);
        return;
    case RecordSession::Outcome::UnstorableText:
        // Told by the button's handler, which names itself; nothing was written.
        return;
    case RecordSession::Outcome::ChangedByAnotherUser:
        MessageBoxes::showMessage(changedMessage, conflictDetails(result, session_.fields(), deleting));
        session_.showWholeTable();
        keepAfterConflict(result);
        return;
    case RecordSession::Outcome::Written:
        break;
    }
    session_.showWholeTable();
    written_ = true;
    close();
}

void TKampelorivandra_tab1RecordF1::keepAfterConflict(const RecordSession::Result& result)
{
    clearChangeMarks();
    if (result.deleted)
        return;
    // After a delete that found the record changed the controls stay as they
    // are; after an update they show the merge.
    const RecordSession::Texts& merged = result.merged;
    for (const int row : result.takenRows) {
        setControlText(row,
                       row == RecordSession::kIdRow             ? merged.id
                           : row == RecordSession::kKeywordsRow ? merged.keywords
                           : row == RecordSession::kNotesRow    ? merged.notes
                                                                : merged.stamp);
    }
    // A field the user leaves as the record now shows it keeps its stored bytes;
    // any other is written as the control shows it.
    shown_ = shownFor(session_.oldTexts());
    for (const int row : result.conflictRows)
        showConflict(row);
    for (const int row : result.changedRows) {
        QWidget* control = controlOf(row);
        if (control == nullptr)
            continue;
        const QString stored = session_.fields().cell(row, FieldTable::kOldValue);
        // As markup with the value escaped: a stored value is shown as text, never read as markup.
        control->setToolTip(QStringLiteral("<qt>Another user changed this field after you opened the record. "
                                           "Stored now:<br><b>%1</b></qt>")
                                .arg(oneLine(stored, kShownStart).toHtmlEscaped()));
        // Only the fields that take typing are coloured; the others keep their own marking.
        const bool both = std::ranges::find(result.conflictRows, row) != result.conflictRows.end();
        if (!control->property("readOnly").toBool())
            Look::setFieldColour(control, both ? kConflictColour : kChangedColour);
        marked_.push_back(row);
    }
}

QWidget* TKampelorivandra_tab1RecordF1::controlOf(int row) const
{
    switch (row) {
    case RecordSession::kIdRow:
        return EdtId;
    case RecordSession::kKeywordsRow:
        return EdtSteekweoorden;
    case RecordSession::kNotesRow:
        return RdtAantek;
    case RecordSession::kStampRow:
        return EdtStamp;
    default:
        return nullptr;
    }
}

const TKampelorivandra_tab1RecordF1::ConflictRow* TKampelorivandra_tab1RecordF1::conflictRowOf(int row) const
{
    if (row == RecordSession::kKeywordsRow)
        return &KeywordsConflict;
    if (row == RecordSession::kNotesRow)
        return &NotesConflict;
    return nullptr;
}

void TKampelorivandra_tab1RecordF1::showConflict(int row)
{
    const ConflictRow* strip = conflictRowOf(row);
    if (strip == nullptr)
        return;
    const QString& name = session_.fields().cell(row, FieldTable::kName);
    const QString stored = oneLine(session_.fields().cell(row, FieldTable::kOldValue), kStripStart);
    strip->label->setText(
        QStringLiteral("%1, stored now: %2")
            .arg(name, stored.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("\u201c%1\u201d").arg(stored)));
    strip->label->setAccessibleName(strip->label->text());
    strip->keepMine->setChecked(true);
    strip->takeTheirs->setChecked(false);
    mine_[size_t(row)].reset();
    strip->frame->show();
    ConflictStrip->show();
}

void TKampelorivandra_tab1RecordF1::keepMine(int row)
{
    const ConflictRow* strip = conflictRowOf(row);
    if (strip == nullptr || strip->frame->isHidden())
        return;
    // Back to the typing that Take theirs put aside, if it did.
    if (const std::optional<QString> typed = std::exchange(mine_[size_t(row)], std::nullopt))
        setControlText(row, *typed);
    strip->keepMine->setChecked(true);
    strip->takeTheirs->setChecked(false);
}

void TKampelorivandra_tab1RecordF1::takeTheirs(int row)
{
    const ConflictRow* strip = conflictRowOf(row);
    if (strip == nullptr || strip->frame->isHidden())
        return;
    const bool keywords = row == RecordSession::kKeywordsRow;
    const RecordSession::Texts now = controlTexts();
    const RecordSession::Texts theirs = session_.takeTheirs(now, row);
    // The typing is put aside, so that Keep mine brings it back.
    if (!mine_[size_t(row)])
        mine_[size_t(row)] = keywords ? now.keywords : now.notes;
    // The control shows the value as stored now, which counts as left alone.
    setControlText(row, keywords ? theirs.keywords : theirs.notes);
    strip->takeTheirs->setChecked(true);
    strip->keepMine->setChecked(false);
}

void TKampelorivandra_tab1RecordF1::setControlText(int row, const QString& text)
{
    switch (row) {
    case RecordSession::kIdRow:
        EdtId->setText(text);
        break;
    case RecordSession::kKeywordsRow:
        EdtSteekweoorden->setText(text);
        break;
    case RecordSession::kNotesRow:
        RdtAantek->setText(text);
        break;
    case RecordSession::kStampRow:
        EdtStamp->setText(text);
        break;
    default:
        break;
    }
}

void TKampelorivandra_tab1RecordF1::clearChangeMarks()
{
    for (const int row : marked_) {
        QWidget* control = controlOf(row);
        control->setToolTip(QString());
        if (!control->property("readOnly").toBool()) {
            control->setPalette(QPalette());
            control->setAutoFillBackground(false);
        }
    }
    marked_.clear();
    for (const ConflictRow* strip : {&KeywordsConflict, &NotesConflict})
        strip->frame->hide();
    ConflictStrip->hide();
    for (std::optional<QString>& typed : mine_)
        typed.reset();
}
