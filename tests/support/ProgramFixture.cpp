#include "tests/support/ProgramFixture.h"

#include "app/Program.h"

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
