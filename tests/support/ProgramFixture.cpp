#include "tests/support/ProgramFixture.h"

#include "app/DBGrid.h"
#include "app/Program.h"
#include "browser/Kampelorivandra_tab1TableU1.h"

ProgramFixture::ProgramFixture(TempDatabase& db)
    : db_(db)
{
}

ProgramFixture::~ProgramFixture()
{
    if (started_)
        Program::destroyForms();
}

void ProgramFixture::start()
{
    Program::createForms(db_.exePath());
    started_ = true;
}

QStringList ProgramFixture::gridRows()
{
    QStringList out;
    const QAbstractItemModel* m = Kampelorivandra_tab1TableF1->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString();
    return out;
}
