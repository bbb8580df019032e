#include "program_fixture.h"

#include "core/base_var.h"
#include "db/database_key.h"

void StartProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule)
{
    Globals().reset();
    database = std::make_unique<TestDatabase>();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
    dataModule = std::make_unique<Tfrm_base_dm>(database->folder());
    dataModule->DataModuleCreate();
}

void StopProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule)
{
    dataModule.reset();
    database.reset();
    qunsetenv(db::DatabaseKey::environmentVariable());
    Globals().reset();
}

std::unique_ptr<Tfrm_base_dm> StartProgramOn(const QString &folder)
{
    Globals().reset();
    auto dataModule = std::make_unique<Tfrm_base_dm>(folder);
    dataModule->DataModuleCreate();
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights.irbin = g.UserRights.ir1 = g.UserRights.ir2 = g.UserRights.ir3 = 1;
    return dataModule;
}
