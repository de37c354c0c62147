#include "program/Program.h"

#include "browser/DeletedRecordsWindow.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "session/BrowseSession.h"
#include "session/ExportSession.h"
#include "session/FilterSession.h"
#include "session/HistorySession.h"
#include "session/RecordSession.h"
#include "toolkit/Handlers.h"

#include <memory>
#include <utility>

namespace {

// The record that the browser chooses and the editor writes, shared by both.
std::unique_ptr<RecordSession>& session()
{
    static std::unique_ptr<RecordSession> s;
    return s;
}

// What the browser loads, searches and reloads on the grid query.
std::unique_ptr<BrowseSession>& browseSession()
{
    static std::unique_ptr<BrowseSession> s;
    return s;
}

// What the browser exports and copies of the grid's rows.
std::unique_ptr<ExportSession>& exportSession()
{
    static std::unique_ptr<ExportSession> s;
    return s;
}

// The filter that the filter window composes and runs, on the same queries.
std::unique_ptr<FilterSession>& filterSession()
{
    static std::unique_ptr<FilterSession> s;
    return s;
}

// The record history that the editor and the deleted records window read.
std::unique_ptr<HistorySession>& historySession()
{
    static std::unique_ptr<HistorySession> s;
    return s;
}

// The window of the deleted records, which the browser opens.
DeletedRecordsF1*& deletedWindow()
{
    static DeletedRecordsF1* w = nullptr;
    return w;
}

} // namespace

void Program::createForms(const QString& exePath)
{
    // The connection and its queries, which every session below works on.
    auto* data = new TKampelorivandraDatF1(exePath);
    KampelorivandraDatF1 = data;
    Handlers::run([data] { data->DataModuleCreate(); });
    session() = std::make_unique<RecordSession>(*data->Qry1, *data->Qry2);
    browseSession() = std::make_unique<BrowseSession>(*data->Qry1);

    auto* browser = new TKampelorivandra_tab1TableF1(*session(), *browseSession(), data->Src1);
    Kampelorivandra_tab1TableF1 = browser;
    Handlers::run([browser] { browser->FormCreate(browser); });

    auto* editor = new TKampelorivandra_tab1RecordF1(*session());
    Kampelorivandra_tab1RecordF1 = editor;

    filterSession() = std::make_unique<FilterSession>(*data->Con1, *data->Qry1, *data->Qry2, session()->fields());
    auto* filter = new TKampelorivandra_tab1FilterF1(*filterSession(), *browser);
    Kampelorivandra_tab1FilterF1 = filter;
    Handlers::run([filter] { filter->FormCreate(filter); });

    browser->opens(editor, filter);
    exportSession() = std::make_unique<ExportSession>(*data->Src1, *browseSession());
    browser->exports(exportSession().get());

    historySession() = std::make_unique<HistorySession>(*data->Qry2);
    editor->showsHistory(historySession().get());
    deletedWindow() = new DeletedRecordsF1(*historySession(), *session());
    browser->opensDeleted(deletedWindow());
}

void Program::destroyForms()
{
    delete std::exchange(deletedWindow(), nullptr);
    delete std::exchange(Kampelorivandra_tab1FilterF1, nullptr);
    filterSession().reset();
    delete std::exchange(Kampelorivandra_tab1RecordF1, nullptr);
    delete std::exchange(Kampelorivandra_tab1TableF1, nullptr);
    exportSession().reset();
    browseSession().reset();
    historySession().reset();
    session().reset();
    delete std::exchange(KampelorivandraDatF1, nullptr);
}
