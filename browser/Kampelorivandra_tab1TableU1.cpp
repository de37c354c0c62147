#include "browser/Kampelorivandra_tab1TableU1.h"

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "session/RecordSession.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/DBGrid.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ModalShow.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"

#include <QHeaderView>
#include <QShortcut>

TKampelorivandra_tab1TableF1* Kampelorivandra_tab1TableF1 = nullptr;

namespace {

SpeedButton* speedButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                         const QString& caption)
{
    auto* b = Look::place(new SpeedButton(parent), name, left, top, width, height);
    b->setFont(Look::font(QStringLiteral("Courier New"), 13, true));
    b->setCaption(caption);
    return b;
}

} // namespace

TKampelorivandra_tab1TableF1::TKampelorivandra_tab1TableF1(RecordSession& session, QWidget* parent)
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
    , Veldgegevens(session.fields())
    , session_(session)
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

    if (KampelorivandraDatF1)
        DBGrid1->setDataSource(KampelorivandraDatF1->Src1);
    DBGrid1->setFont(Look::font(QStringLiteral("Consolas"), 12, true));
    DBGrid1->horizontalHeader()->setFont(Look::font(QStringLiteral("Courier New"), 13, false));
    Look::setFieldColour(DBGrid1, Look::buttonFace());
    if (DBGrid1->dataSource()) {
        DBGrid1->setColumnWidthByName(QStringLiteral("Id"), 64);
        DBGrid1->setColumnWidthByName(QStringLiteral("Steekweoorden"), 864);
        DBGrid1->setColumnWidthByName(QStringLiteral("Aantek"), 0);
        DBGrid1->setColumnWidthByName(QStringLiteral("Stamp"), 150);
    }

    setTabOrder(DBGrid1, EdtZoek);
    setTabOrder(EdtZoek, EdtAantFilt);
    DBGrid1->setFocus();
    nameForAssistiveTools();

    Handlers::bind(SpdBtnHoofdmenu, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnHoofdmenuClick);
    Handlers::bind(SpeedBtnNieuwRec, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpeedBtnNieuwRecClick);
    Handlers::bind(SpdBtnMuteren, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    Handlers::bind(SpdBtnZoek, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(SpdBtnFilter, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnFilterClick);
    Handlers::bind(SpdBtnAantRecs, &QToolButton::clicked, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(DBGrid1, &DBGrid::dblClick, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    bindKeys();
}

void TKampelorivandra_tab1TableF1::bindKeys()
{
    const QList<QKeySequence> searchKeys = Shortcuts::standardOr(QKeySequence::FindNext, Qt::Key_F3);
    Shortcuts::bind(SpdBtnHoofdmenu, QStringLiteral("Close the program"),
                    Shortcuts::standardOr(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    Shortcuts::bind(SpeedBtnNieuwRec, QStringLiteral("New record"),
                    Shortcuts::standardOr(QKeySequence::New, Qt::CTRL | Qt::Key_N));
    Shortcuts::bind(SpdBtnMuteren, QStringLiteral("Change the selected record"),
                    Shortcuts::standardOr(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
    Shortcuts::bind(SpdBtnZoek, QStringLiteral("Search the text fields"), searchKeys);
    // The same search: the first button's keys press it.
    SpdBtnAantRecs->setToolTip(Shortcuts::tip(QStringLiteral("Search the text fields"), searchKeys));
    Shortcuts::bind(SpdBtnFilter, QStringLiteral("Filter the records"),
                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)});

    // Enter in the search box searches; Enter in the grid opens its row.
    Handlers::bind(EdtZoek, &QLineEdit::returnPressed, this, &TKampelorivandra_tab1TableF1::SpdBtnZoekClick);
    Handlers::bind(DBGrid1, &DBGrid::enterPressed, this, &TKampelorivandra_tab1TableF1::DBGrid1DblClick);
    // The desktop's Find key goes to the search box, its text selected to be typed over.
    auto* find = new QShortcut(this);
    find->setKeys(Shortcuts::standardOr(QKeySequence::Find, Qt::CTRL | Qt::Key_F));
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
}

void TKampelorivandra_tab1TableF1::FormCreate(QObject*)
{
    SpdBtnFilter->setCaption(QStringLiteral("Filter\rapply "));
    SpdBtnZoek->setCaption(QStringLiteral("Search in  \rtext fields"));
    SpdBtnAantRecs->setCaption(QStringLiteral("Number of recs\rin filter     "));
    Mw = QStringLiteral("%");
    session_.describeFields();
    KampelorivandraDatF1->Qry1->reload({Statements::kFullTable});
}

void TKampelorivandra_tab1TableF1::SpdBtnZoekClick(QObject*)
{
    EdtAantFilt->clear();
    // A search never reads a file that another has replaced: the one there now is opened first.
    Connection& connection = *KampelorivandraDatF1->Con1;
    if (connection.reopenIfReplaced())
        MessageBoxes::showMessage(UserMessages::replaced(connection.dataSource()));
    KampelorivandraDatF1->Qry1->reload({SearchStatement::forText(EdtZoek->text())});
}

void TKampelorivandra_tab1TableF1::SpdBtnHoofdmenuClick(QObject*)
{
    close();
}

void TKampelorivandra_tab1TableF1::SpeedBtnNieuwRecClick(QObject*)
{
    EdtZoek->clear();
    EdtAantFilt->clear();
    Kampelorivandra_tab1RecordF1->openNew();
}

void TKampelorivandra_tab1TableF1::DBGrid1DblClick(QObject*)
{
    session_.chooseCurrentRow();
    EdtAantFilt->clear();
    Kampelorivandra_tab1RecordF1->openRecord();
}

void TKampelorivandra_tab1TableF1::SpdBtnFilterClick(QObject*)
{
    EdtZoek->setText(QString());
    ModalShow::show(Kampelorivandra_tab1FilterF1);
    // The grid query's statement once more: it opens only when the filter's
    // run left it closed, and may then be stopped as the run could be.
    Kampelorivandra_tab1FilterF1->runGridAgain();
}

QString TKampelorivandra_tab1TableF1::wildcard() const
{
    return Mw;
}

void TKampelorivandra_tab1TableF1::showMatchCount(const QString& count)
{
    EdtAantFilt->setText(count);
}
