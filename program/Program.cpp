#include "program/Program.h"

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "session/FilterSession.h"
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

// The filter that the filter window composes and runs, on the same queries.
std::unique_ptr<FilterSession>& filterSession()
{
    static std::unique_ptr<FilterSession> s;
    return s;
}

} // namespace

void Program::createForms(const QString& exePath)
{
    KampelorivandraDatF1 = new TKampelorivandraDatF1(exePath);
    Handlers::run([] { KampelorivandraDatF1->DataModuleCreate(); });
    session() = std::make_unique<RecordSession>(*KampelorivandraDatF1->Qry1, *KampelorivandraDatF1->Qry2);

    Kampelorivandra_tab1TableF1 = new TKampelorivandra_tab1TableF1(*session());
    Handlers::run([] { Kampelorivandra_tab1TableF1->FormCreate(Kampelorivandra_tab1TableF1); });

    Kampelorivandra_tab1RecordF1 = new TKampelorivandra_tab1RecordF1(*session());

    filterSession() = std::make_unique<FilterSession>(*KampelorivandraDatF1->Con1, *KampelorivandraDatF1->Qry1,
                                                      *KampelorivandraDatF1->Qry2, session()->fields());
    Kampelorivandra_tab1FilterF1 = new TKampelorivandra_tab1FilterF1(*filterSession(), *Kampelorivandra_tab1TableF1);
    Handlers::run([] { Kampelorivandra_tab1FilterF1->FormCreate(Kampelorivandra_tab1FilterF1); });
}

void Program::destroyForms()
{
    delete std::exchange(Kampelorivandra_tab1FilterF1, nullptr);
    filterSession().reset();
    delete std::exchange(Kampelorivandra_tab1RecordF1, nullptr);
    delete std::exchange(Kampelorivandra_tab1TableF1, nullptr);
    session().reset();
    delete std::exchange(KampelorivandraDatF1, nullptr);
}
