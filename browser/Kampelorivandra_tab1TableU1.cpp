/*
 * Shows the records in a grid window, with buttons and keys to search, filter, sort, print, export
 * and copy rows, and to open records or the deleted-records window. Most work is passed to the
 * BrowseSession, which the window follows through its status, notice and order signals. The window
 * also hands the session a factory for sort-progress boxes. The editor, filter, export session and
 * deleted window are set after construction through opens, exports and opensDeleted. FormCreate
 * sets the remaining captions, describes the fields and loads the browse session.
 */
#include "browser/Kampelorivandra_tab1TableU1.h"

#include "browser/DeletedRecordsWindow.h"
#include "browser/ExportDialog.h"
#include "browser/SortedRows.h"
#include "data/DataSource.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "formats/PrintedRows.h"
#include "session/BrowseSession.h"
#include "session/ExportSession.h"
#include "session/RecordSession.h"
#include "store/Snapshot.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/Clock.h"
#include "toolkit/DBGrid.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ModalShow.h"
#include "toolkit/PrintPreview.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"
#include "toolkit/StopBox.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>

// Starts null; nothing in this file assigns it.
TKampelorivandra_tab1TableF1* Kampelorivandra_tab1TableF1 = nullptr;

namespace {

SpeedButton* speedButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                         const QString& caption)
{
    // Every speed button gets the bold Courier New 13 font; a caption may be empty and set later,
    // as FormCreate does.
    auto* b = Look::place(new SpeedButton(parent), name, left, top, width, height);
    b->setFont(Look::font(QStringLiteral("Courier New"), 13, true));
    b->setCaption(caption);
    return b;
}

// What the user sees while the grid's rows are sorted: once it takes a
// moment, a box over the window with the share done and Stop.
class SortBox : public BrowseSession::SortWatch {
public:
    explicit SortBox(QWidget* over)
        : box_(
            over, text(0), [this] { stopped_ = true; }, QStringLiteral("Stopping the sort..."))
    {
    }

    bool progress(int percent) override
    {
        // Returns true to go on and false once Stop has been pressed. The text then reads, for
        // example, "Sorting the records: 40 % done. …".
        box_.setText(text(percent));
        box_.wait();
        return !stopped_;
    }

private:
    static QString text(int percent)
    {
        return QStringLiteral("Sorting the records: %1 % done. Stop shows them in the order they were read.")
            .arg(percent);
    }

    StopBox box_;
    bool stopped_ = false;
};

} // namespace

TKampelorivandra_tab1TableF1::TKampelorivandra_tab1TableF1(RecordSession& session, BrowseSession& browse,
                                                           DataSource* rows, QWidget* parent)
    : QWidget(parent)
    , DBGrid1(Look::place(new DBGrid(this), "DBGrid1", -3, 48, 1332, 585))
    , SpdBtnHoofdmenu(speedButton(this, "SpdBtnHoofdmenu", 5, 8, 112, 34, QStringLiteral("Close Program")))
    , EdtZoek(Look::place(new QLineEdit(this), "EdtZoek", 335, 15, 185, 24))
    , SpdBtnZoek(speedButton(this, "SpdBtnZoek", 522, 8, 120, 34, {}))
    , SpdBtnFilter(speedButton(this, "SpdBtnFilter", 679, 8, 100, 34, {}))
    , SpeedBtnNieuwRec(speedButton(this, "SpeedBtnNieuwRec", 123, 8, 100, 34, QStringLiteral("New")))
    , EdtAantFilt(Look::place(new QLineEdit(this), "EdtAantFilt", 894, 15, 60, 24))
    , SpdBtnMuteren(speedButton(this, "SpdBtnMuteren", 229, 8, 100, 34, QStringLiteral("Mutate")))
    , SpdBtnAantRecs(speedButton(this, "SpdBtnAantRecs", 781, 8, 110, 34, {}))
    , SpdBtnAlles(speedButton(this, "SpdBtnAlles", 962, 8, 100, 34, QStringLiteral("Show all")))
    , SpdBtnHerladen(speedButton(this, "SpdBtnHerladen", 1068, 8, 100, 34, QStringLiteral("Reload")))
    , EdtGaNaar(Look::place(new QLineEdit(this), "EdtGaNaar", 1174, 15, 60, 24))
    , SpdBtnGaNaar(speedButton(this, "SpdBtnGaNaar", 1236, 8, 100, 34, QStringLiteral("Go to Id")))
    , LblStatus(Look::place(new QLabel(this), "LblStatus", 5, 638, 1320, 24))
    , SpdBtnPrint(speedButton(this, "SpdBtnPrint", 1342, 8, 100, 34, QStringLiteral("Print...")))
    , SpdBtnExport(speedButton(this, "SpdBtnExport", 1342, 636, 100, 34, QStringLiteral("Export…")))
    , SpdBtnVerwijderd(speedButton(this, "SpdBtnVerwijderd", 5, 668, 180, 30, QStringLiteral("Deleted records")))
    , Veldgegevens(session.fields())
    , session_(session)
    , browse_(browse)
{
    setObjectName(QStringLiteral("Kampelorivandra_tab1TableF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1TableF1"));
    resize(1486, 707);
    setFont(Look::font(QStringLiteral("Courier New"), 13, false));
    Look::setWindowColour(this, Look::buttonFace());
    CaptionFitter::install(this);
    ClientArea::install(this, QSize(1486, 707));

    EdtZoek->setFont(Look::font(QStringLiteral("Courier New"), 13, true));
    Look::setFieldColour(EdtZoek, QColor(255, 128, 255));
    Look::setFieldColour(EdtAantFilt, QColor(0, 255, 255));
    EdtGaNaar->setFont(Look::font(QStringLiteral("Courier New"), 13, true));
    LblStatus->setFont(Look::font(QStringLiteral("Courier New"), 13, false));

    // rows may be null. The grid then has no data source, the column widths below are skipped, and
    // title clicks and copyCell do nothing.
    if (rows) {
        sortedRows_ = new SortedRows(rows, browse_, this);
        DBGrid1->setDataSource(rows, sortedRows_);
    }
    DBGrid1->setFont(Look::font(QStringLiteral("Consolas"), 12, true));
    DBGrid1->horizontalHeader()->setFont(Look::font(QStringLiteral("Courier New"), 13, false));
    Look::setFieldColour(DBGrid1, Look::buttonFace());
    if (DBGrid1->dataSource()) {
        DBGrid1->setColumnWidthByName(QStringLiteral("Id"), 64);
        DBGrid1->setColumnWidthByName(QStringLiteral("Steekweoorden"), 864);
        // Aantek gets width zero, so it takes no room in the grid.
        DBGrid1->setColumnWidthByName(QStringLiteral("Aantek"), 0);
        DBGrid1->setColumnWidthByName(QStringLiteral("Stamp"), 150);
    }

    setTabOrder(DBGrid1, EdtZoek);
    setTabOrder(EdtZoek, EdtAantFilt);
    setTabOrder(EdtAantFilt, EdtGaNaar);
    DBGrid1->setFocus();
    nameForAssistiveTools();

    Handlers::bind(SpdBtnHoofdmenu, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnHoofdmenuClick);
    Handlers::bind(SpeedBtnNieuwRec, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpeedBtnNieuwRecClick);
    // Mutate, the grid's double-click and its Enter share one handler. The match-count button runs
    // the same search as Search.
    Handlers::bind(SpdBtnMuteren, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    Handlers::bind(SpdBtnZoek, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(SpdBtnFilter, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnFilterClick);
    Handlers::bind(SpdBtnAantRecs, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(SpdBtnAlles, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnAllesClick);
    Handlers::bind(SpdBtnHerladen, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnHerladenClick);
    Handlers::bind(SpdBtnGaNaar, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnGaNaarClick);
    Handlers::bind(SpdBtnPrint, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnPrintClick);
    Handlers::bind(SpdBtnVerwijderd, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnVerwijderdClick);
    Handlers::bind(DBGrid1, &DBGrid::dblClick, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    Handlers::bind(SpdBtnExport, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnExportClick);
    connect(DBGrid1, &DBGrid::copyRowsPressed, this, [this] { Handlers::run([this] { copyRows(); }); });
    connect(DBGrid1, &DBGrid::copyCellPressed, this, [this] { Handlers::run([this] { copyCell(); }); });
    bindKeys();

    // The status line follows whatever the grid query shows.
    LblStatus->setText(browse_.status().text());
    // The label is the connection's context, so the connection ends when the label is destroyed.
    connect(&browse_, &BrowseSession::statusChanged, LblStatus,
            [this] { LblStatus->setText(browse_.status().text()); });
    connect(&browse_, &BrowseSession::notice, this, &TKampelorivandra_tab1TableF1::showNotice);

    // A click on a column's title sorts by it; the header shows how.
    QHeaderView* titles = DBGrid1->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // sectionClicked carries no modifiers, so eventFilter records them from the presses and
    // releases on the header's viewport. They are kept in titleClickModifiers_ for the handler
    // below.
    titles->viewport()->installEventFilter(this);
    connect(titles, &QHeaderView::sectionClicked, this, [this](int section) {
        // Shift held at the click makes it add the column as a further sort key.
        const bool adding = titleClickModifiers_.testFlag(Qt::ShiftModifier);
        Handlers::run([&] { DBGrid1TitleClick(section, adding); });
    });
    connect(&browse_, &BrowseSession::orderChanged, this, &TKampelorivandra_tab1TableF1::showSortIndicator);
    showSortIndicator();
    // Each time the session calls it, the factory makes a new SortBox over this window.
    browse_.setSortWatch([this] { return std::make_unique<SortBox>(this); });
}

TKampelorivandra_tab1TableF1::~TKampelorivandra_tab1TableF1()
{
    // The factory captures this, so it is cleared before the window goes.
    browse_.setSortWatch({});
}

bool TKampelorivandra_tab1TableF1::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses and releases update the modifiers. The event still goes on to the base class,
    // so the header handles the click as usual.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        titleClickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}

void TKampelorivandra_tab1TableF1::showSortIndicator()
{
    QHeaderView* titles = DBGrid1->horizontalHeader();
    const std::vector<BrowseSession::SortKey>& keys = browse_.sortKeys();
    // Only the first sort key is shown. The section is the column's index among the field names.
    // It is -1, which clears the indicator, when there are no keys, no source, or the column is
    // not among the fields. Example: keys Stamp descending, then Id, put a descending arrow on
    // Stamp.
    const int section = keys.empty() || !DBGrid1->dataSource()
        ? -1
        : int(DBGrid1->dataSource()->fieldNames().indexOf(keys.front().column));
    titles->setSortIndicator(section,
                             keys.empty() || !keys.front().descending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TKampelorivandra_tab1TableF1::DBGrid1TitleClick(int section, bool adding)
{
    if (!DBGrid1->dataSource())
        return;
    // value() gives an empty name for a section outside the field names, which ends the click.
    const QString column = DBGrid1->dataSource()->fieldNames().value(section);
    if (column.isEmpty())
        return;
    // The header section and the field index are taken to be the same, as in showSortIndicator.
    browse_.sortBy(column, adding);
    // The current record stays current, wherever the sort put it.
    DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void TKampelorivandra_tab1TableF1::opens(TKampelorivandra_tab1RecordF1* editor, TKampelorivandra_tab1FilterF1* filter)
{
    // Without an editor, New and Mutate still clear their fields, and Mutate still chooses the
    // row, but nothing opens.
    editor_ = editor;
    filter_ = filter;
}

void TKampelorivandra_tab1TableF1::exports(ExportSession* session)
{
    // Without a session, Export, copy rows and copy cell do nothing.
    export_ = session;
}

void TKampelorivandra_tab1TableF1::opensDeleted(DeletedRecordsF1* deleted)
{
    // Without it, the Deleted records button only gives focus back to the grid.
    deleted_ = deleted;
}

void TKampelorivandra_tab1TableF1::showNotice(const QString& notice)
{
    MessageBoxes::showMessage(notice);
}

void TKampelorivandra_tab1TableF1::bindKeys()
{
    using Action = Shortcuts::Action;
    Shortcuts::bind(SpdBtnHoofdmenu, Action::Quit);
    Shortcuts::bind(SpeedBtnNieuwRec, Action::NewRecord);
    Shortcuts::bind(SpdBtnMuteren, Action::ChangeRecord);
    Shortcuts::bind(SpdBtnZoek, Action::Search);
    // The same search: the first button's keys press it.
    SpdBtnAantRecs->setToolTip(Shortcuts::tip(Action::Search));
    Shortcuts::bind(SpdBtnFilter, Action::Filter);
    Shortcuts::bind(SpdBtnAlles, Action::ShowAll);
    Shortcuts::bind(SpdBtnHerladen, Action::Reload);
    Shortcuts::bind(SpdBtnPrint, Action::Print);
    Shortcuts::bind(SpdBtnExport, Action::Export);
    // The grid's own keys, named where the grid is described.
    DBGrid1->setAccessibleDescription(QStringLiteral("%1; %2; %3")
                                          .arg(Shortcuts::tip(Action::ChooseRows), Shortcuts::tip(Action::CopyRows),
                                               Shortcuts::tip(Action::CopyCell)));
    Shortcuts::bind(SpdBtnVerwijderd, Action::DeletedRecords);
    // The key asks for the Id in the field beside the button, which Enter
    // or the button then goes to.
    SpdBtnGaNaar->setToolTip(Shortcuts::tip(Action::GoToId));
    QShortcut* askId = Shortcuts::bindKey(this, Action::GoToId);
    connect(askId, &QShortcut::activated, this, [this] {
        EdtGaNaar->setFocus(Qt::ShortcutFocusReason);
        EdtGaNaar->selectAll();
    });
    Handlers::bind(EdtGaNaar, &QLineEdit::returnPressed, this, &TKampelorivandra_tab1TableF1::SpdBtnGaNaarClick);

    // The sort key sorts by the grid's current column; its second key (with
    // Shift) adds the column as a further key. The header's tooltip names it.
    DBGrid1->horizontalHeader()->setToolTip(Shortcuts::tip(Action::SortColumn));
    const QList<QKeySequence> sortKeys = Shortcuts::keys(Action::SortColumn);
    // The first key (i == 0) sorts by the current column, and every later key adds it as a further
    // key. Without a current cell, column 0 is used.
    for (qsizetype i = 0; i < sortKeys.size(); ++i) {
        auto* key = new QShortcut(sortKeys[i], this);
        // With the window context, the keys work anywhere in this window, the search box included.
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, adding = i > 0] {
            const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : 0;
            Handlers::run([&] { DBGrid1TitleClick(column, adding); });
        });
    }

    // Enter in the search box searches; Enter in the grid opens its row.
    Handlers::bind(EdtZoek, &QLineEdit::returnPressed, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(DBGrid1, &DBGrid::enterPressed, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    // The desktop's Find key goes to the search box, its text selected to be typed over.
    QShortcut* find = Shortcuts::bindKey(this, Action::ToSearchBox);
    connect(find, &QShortcut::activated, this, [this] {
        EdtZoek->setFocus(Qt::ShortcutFocusReason);
        EdtZoek->selectAll();
    });
}

void TKampelorivandra_tab1TableF1::nameForAssistiveTools()
{
    EdtZoek->setAccessibleName(QStringLiteral("Search text"));
    EdtAantFilt->setAccessibleName(QStringLiteral("Number of records in filter"));
    DBGrid1->setAccessibleName(QStringLiteral("Records"));
    EdtGaNaar->setAccessibleName(QStringLiteral("Id to go to"));
    // The status line has no name of its own: assistive tools read its text
    // as its name, and learn of each change of it.
    LblStatus->setAccessibleDescription(QStringLiteral("What the grid shows"));
}

void TKampelorivandra_tab1TableF1::FormCreate(QObject*)
{
    // These three buttons were created without captions; they get them here.
    SpdBtnFilter->setCaption(QStringLiteral("Filter\rapply "));
    SpdBtnZoek->setCaption(QStringLiteral("Search in  \rtext fields"));
    SpdBtnAantRecs->setCaption(QStringLiteral("Number of recs\rin filter     "));
    // wildcard() returns this value, so it is "%" only once FormCreate has run.
    Mw = QStringLiteral("%");
    session_.describeFields();
    browse_.load();
}

void TKampelorivandra_tab1TableF1::SpdBtnZoekClick(QObject*)
{
    // The count of records in the filter is cleared before the text search runs.
    EdtAantFilt->clear();
    browse_.search(EdtZoek->text());
}

void TKampelorivandra_tab1TableF1::SpdBtnAllesClick(QObject*)
{
    EdtZoek->clear();
    EdtAantFilt->clear();
    browse_.showAll();
}

void TKampelorivandra_tab1TableF1::SpdBtnHerladenClick(QObject*)
{
    browse_.reload();
}

void TKampelorivandra_tab1TableF1::SpdBtnGaNaarClick(QObject*)
{
    // On Found the grid takes focus. Any other kind shows the session's message and selects the
    // typed Id so it can be typed over.
    const BrowseSession::GoTo outcome = browse_.goTo(EdtGaNaar->text());
    if (outcome.kind == BrowseSession::GoTo::Kind::Found) {
        DBGrid1->setFocus(Qt::OtherFocusReason);
        return;
    }
    MessageBoxes::showMessage(outcome.message);
    EdtGaNaar->setFocus(Qt::OtherFocusReason);
    EdtGaNaar->selectAll();
}

void TKampelorivandra_tab1TableF1::SpdBtnVerwijderdClick(QObject*)
{
    // showList returns only when the deleted window closes, so the grid gets focus after it.
    if (deleted_)
        deleted_->showList();
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TKampelorivandra_tab1TableF1::SpdBtnHoofdmenuClick(QObject*)
{
    close();
}

void TKampelorivandra_tab1TableF1::SpeedBtnNieuwRecClick(QObject*)
{
    EdtZoek->clear();
    EdtAantFilt->clear();
    if (editor_)
        editor_->openNew();
}

void TKampelorivandra_tab1TableF1::DBGrid1DblClick(QObject*)
{
    // The current row is chosen in the session before the editor opens it.
    session_.chooseCurrentRow();
    EdtAantFilt->clear();
    if (editor_)
        editor_->openRecord();
}

void TKampelorivandra_tab1TableF1::SpdBtnFilterClick(QObject*)
{
    EdtZoek->setText(QString());
    ModalShow::show(filter_);
    // The grid query's statement once more: it opens only when the filter's
    // run left it closed, and may then be stopped as the run could be.
    if (filter_)
        filter_->runGridAgain();
}

QString TKampelorivandra_tab1TableF1::wildcard() const
{
    return Mw;
}

void TKampelorivandra_tab1TableF1::showMatchCount(const QString& count)
{
    EdtAantFilt->setText(count);
}

void TKampelorivandra_tab1TableF1::SpdBtnPrintClick(QObject* /*Sender*/)
{
    // A null snapshot means the grid shows no records; the message says how to get some.
    const Snapshot* shown = browse_.shownRows();
    if (shown == nullptr) {
        MessageBoxes::showMessage(QStringLiteral("There is nothing to print: the grid shows no records."),
                                  QStringLiteral("Press Show all to show every record, then Print again."));
        return;
    }
    // The rows come from the snapshot under the grid's field names, and each place is turned into
    // a row through browse_.rowAt.
    const SnapshotRows rows(*shown, DBGrid1->dataSource()->fieldNames(),
                            [this](qint64 place) { return browse_.rowAt(int(place)); });
    // The PDF is offered under the database's name: a database "/data/books.db" gives "books.pdf".
    // Nothing is shown when prepare() fails.
    PrintPreview preview(rows, {browse_.databaseName(), browse_.selection(), Clock::now()}, {},
                         QFileInfo(browse_.databaseName()).completeBaseName() + QStringLiteral(".pdf"), this);
    if (preview.prepare())
        ModalShow::show(&preview);
}

void TKampelorivandra_tab1TableF1::SpdBtnExportClick(QObject*)
{
    if (!export_)
        return;
    // The first export starts from Kampelorivandra.csv in the home folder, and later ones from the
    // last path tried.
    const QString start
        = lastExport_.isEmpty() ? QDir::home().filePath(QStringLiteral("Kampelorivandra.csv")) : lastExport_;
    ExportDialog dialog(start, this);
    if (ModalShow::show(&dialog, false) != QDialog::Accepted)
        return;
    exportTo(dialog.file(), dialog.plain());
}

void TKampelorivandra_tab1TableF1::exportTo(const QString& path, bool plain)
{
    // A name of spaces only also arrives here empty, since file() trims.
    if (path.isEmpty()) {
        MessageBoxes::showMessage(
            QStringLiteral("No file was named, so nothing was written. Name a file and export again."));
        return;
    }
    // The extension must name a form the session knows before anything else is asked.
    if (!ExportSession::formFor(path, plain)) {
        MessageBoxes::showMessage(ExportSession::unknownExtension(path));
        return;
    }
    bool replace = false;
    // An existing file is written over only after a yes, and replace passes that answer to the
    // session.
    if (QFileInfo::exists(path)) {
        if (!MessageBoxes::ask(ExportSession::replaceQuestion(path)))
            return;
        replace = true;
    }
    // The path is stored before writing starts, so the next dialog offers it even when the export
    // is stopped or fails.
    lastExport_ = path;
    bool stopped = false;
    StopBox box(this, QStringLiteral("Writing the records\u2026"), [&stopped] { stopped = true; });
    Export::Progress progress;
    progress.rows = [&](long long written, std::optional<long long> total) {
        // English grouping gives, for example, "Writing the records: 12,500 of 40,000…". When the
        // total is unknown, only the written count shows. Returning false stops the export.
        static const QLocale english(QLocale::English, QLocale::UnitedStates);
        box.setText(total ? QStringLiteral("Writing the records: %1 of %2\u2026")
                                .arg(english.toString(written), english.toString(*total))
                          : QStringLiteral("Writing the records: %1\u2026").arg(english.toString(written)));
        box.wait();
        return !stopped;
    };
    progress.finishing = [&] {
        // This is the workbook's last step, which reports no count of its own.
        box.setText(QStringLiteral("Building the workbook (a last step that shows no progress)\u2026"));
        box.wait();
        return !stopped;
    };
    const ExportSession::Outcome outcome = export_->exportTo(path, plain, replace, progress);
    // Written and Stopped only report. Unfit asks whether to write CSV instead. On yes, exportTo
    // runs again with plain false, in the same folder with the same base name, so "/tmp/r.xlsx"
    // becomes "/tmp/r.csv". That call goes through the checks and the replace question once more.
    switch (outcome.kind) {
    case ExportSession::Outcome::Kind::Written:
    case ExportSession::Outcome::Kind::Stopped:
        MessageBoxes::showMessage(outcome.message);
        return;
    case ExportSession::Outcome::Kind::Unfit:
        if (MessageBoxes::ask(outcome.message)) {
            const QFileInfo info(path);
            exportTo(info.dir().filePath(info.completeBaseName() + QStringLiteral(".csv")), false);
        }
        return;
    case ExportSession::Outcome::Kind::Failed:
        MessageBoxes::showError(outcome.message, outcome.details);
        return;
    }
}

void TKampelorivandra_tab1TableF1::copyRows()
{
    if (!export_)
        return;
    const std::vector<int> rows = DBGrid1->chosenRows();
    if (rows.empty())
        return;
    // Above kCopyWithoutAsking rows the user is asked first; a no opens the export dialog instead
    // of copying.
    if (rows.size() > size_t(ExportSession::kCopyWithoutAsking)
        && !MessageBoxes::ask(ExportSession::copyQuestion(qsizetype(rows.size())))) {
        SpdBtnExportClick(this);
        return;
    }
    const ExportSession::Copied copied = export_->copyRows(rows);
    // The clipboard takes ownership of the QMimeData, which carries the rows both as plain text
    // and as HTML, decoded from UTF-8.
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(copied.text));
    data->setHtml(QString::fromUtf8(copied.html));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TKampelorivandra_tab1TableF1::copyCell()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!export_ || !current.isValid() || !DBGrid1->dataSource())
        return;
    const QStringList& fields = DBGrid1->dataSource()->fieldNames();
    // A column past the field names copies nothing.
    if (current.column() >= fields.size())
        return;
    QGuiApplication::clipboard()->setText(export_->cellText(current.row(), fields[current.column()]));
}
