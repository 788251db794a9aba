// The set-up of the suites over a list group: the database with the group, the clean selection.
#include "tests/support/GruppoDiProva.h"

#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kvtest {

void NuovoDatabaseConGruppo(TestDatabase*& db, const QString& gruppo) {
    db = new TestDatabase(QStringLiteral("ZELVO"));
    ASSERT_TRUE(db->valid()) << db->error().toStdString();
    ASSERT_TRUE(db->dm()->CreaTabellaListino(gruppo));
}

void AzzeraSelezione(TestDatabase& db, const QString& gruppo) {
    kv::MemTable& sel = db.dm()->Selezione->TMemSelezionati;
    sel.close();
    sel.open();
    QFile::remove(QDir(db.programDir()).filePath("GrigliaLis_" + gruppo + ".ini"));
}

} // namespace kvtest
