#pragma once
// The set-up of the suites that show a list group in the program's pages: a fresh database of
// the "ZELVO" edition with the group's table made, and the state each test starts from (no
// article selected, no saved grid layout of the group).
#include <QString>

namespace kvtest {

class TestDatabase;

// Makes `db` a fresh database of the "ZELVO" edition and the list group `gruppo` in it; a test
// failure when either fails (call it under ASSERT_NO_FATAL_FAILURE). `db` is set even then, for
// the suite's tear-down to delete.
void NuovoDatabaseConGruppo(TestDatabase*& db, const QString& gruppo);

// Empties the selected articles and removes the saved grid layout of the group.
void AzzeraSelezione(TestDatabase& db, const QString& gruppo);

} // namespace kvtest
