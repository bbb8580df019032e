#pragma once

#include "core/base_dm.h"
#include "test_database.h"

#include <memory>

// The program as it stands after start-up: a fresh database from the schema and the data
// module's loading run on it, with the key setting in place. StopProgram undoes it all,
// global state included.
void StartProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule);
void StopProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule);
