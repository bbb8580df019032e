#pragma once

#include "core/base_dm.h"
#include "test_database.h"

#include <memory>

// The program as it stands after start-up: a fresh database from the schema and the data
// module's loading run on it, with the key setting in place. StopProgram undoes it all,
// global state included.
void StartProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule);
void StopProgram(std::unique_ptr<TestDatabase> &database, std::unique_ptr<Tfrm_base_dm> &dataModule);

// The program started on a program folder of its own (made by the make path): global state
// reset, the data module loaded on the folder's database, the administrator "0000" logged in
// with the attachment rights (irbin, ir1, ir2, ir3).
std::unique_ptr<Tfrm_base_dm> StartProgramOn(const QString &folder);
