// Which list groups may have partition tables, on a real embedded database: a group whose 27
// partition names would be the system's tables or views or another group's partitions is
// refused by the partition routines and by the start-up upgrade, and none of those tables
// changes.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace kelvara;

namespace {

int conta(kv::SqlDatabase& db, const QString& sql) {
    kv::SqlQuery q(db, sql);
    return q.open() && q.first() ? q.value(0).toInt() : -1;
}

class Gruppi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        kv::SqlDatabase& db = t_->db();
        ASSERT_TRUE(db.exec("CREATE TABLE MIATABELLA (X INTEGER)"));
        ASSERT_TRUE(db.exec("CREATE TABLE ALTRO_A (X INTEGER)"));
        ASSERT_TRUE(db.exec("CREATE VIEW VISTA_B AS SELECT SIGLA AS SIGLACODICE FROM ELENCOLIS"));
        ASSERT_TRUE(CreaTabellaListino(db, "PELKO", "BRENTI"));
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    static inline kvtest::TestDatabase* t_ = nullptr;
};

} // namespace

TEST_F(Gruppi, AGroupIsRefusedWhenItsNamesReachOtherTables) {
    kv::SqlDatabase& db = t_->db();
    const char* rifiutati[] = {
        "CONFIG",          // CONFIG_D and CONFIG_T, every group's import layouts
        "MET",             // the Metel group's MET_*
        "met",             // in any letter case
        "SCHEDESCONTO",    // the discount sheets
        "ELENCOLIS",       // the catalogue
        "AZIENDEBRENTI",   // the wholesaler tables and view of every edition
        "TABSCOKORMEL",
        "ELENCOSCONTIDRAVO",
        "MIATABELLA",      // a table of the archive
        "ALTRO",           // ALTRO_A is no table of articles
        "VISTA",           // VISTA_B is a view
        "PELKO_A",         // another group's partition
        "",                // nothing
        "MIEI_A; DROP",    // no table name at all
        "G2345678901234567890123456789X", // partitions longer than 31 characters
    };
    for (const char* g : rifiutati) {
        const QString m = MotivoGruppoNonAmmesso(db, QString::fromUtf8(g));
        EXPECT_TRUE(m.startsWith(QStringLiteral("Il nome del listino \"") + QString::fromUtf8(g) + "\" non è ammesso"))
            << g << ": " << m.toStdString();
    }
    for (const char* g : {"LISTINI_METEL", "LISTINO_BRENTI", "PELKO", "IDROTERMO_Orvik", "NUOVO", "MIEI"})
        EXPECT_EQ(MotivoGruppoNonAmmesso(db, QString::fromUtf8(g)), QString()) << g;

    // The names alone, as every partition name is formed.
    EXPECT_TRUE(GruppoListinoValido("LISTINI_METEL"));
    EXPECT_FALSE(GruppoListinoValido("MET"));
    EXPECT_FALSE(GruppoListinoValido("CONFIG"));
    EXPECT_TRUE(PrefissoListinoValido("MET"));
    EXPECT_FALSE(NomeTabellaValido("CONFIG_D", "CONFIG"));
    EXPECT_TRUE(NomeTabellaValido("LISTINO_BRENTI_A", "LISTINO_BRENTI"));
    EXPECT_FALSE(NomeTabellaValido("LISTINO_BRENTI", "LISTINO")); // not one of LISTINO's 27
    EXPECT_EQ(GetNomeTabella("CONFIG", "D"), QString());
    EXPECT_EQ(GetNomeTabella("SCHEDESCONTO", "A"), QString());
    EXPECT_EQ(GetNomeTabella("LISTINI_METEL", "3mi"), "MET_0");
}

TEST_F(Gruppi, ThePartitionRoutinesTouchNothingOfARefusedGroup) {
    kv::SqlDatabase& db = t_->db();
    ASSERT_TRUE(EseguiSQL("INSERT INTO CONFIG_D (GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D, CAMPO_CFG_D) VALUES "
                          "('PELKO', 'A', 'XLS', 'CODICE')",
                          db));
    ASSERT_TRUE(EseguiSQL("INSERT INTO MET_A (SIGLACODICE, SIGLA) VALUES ('ABB1', 'ABB')", db));
    const int campiConfig = NumeroCampiTabella(db, "CONFIG_D");
    for (const char* g : {"CONFIG", "ALTRO", "VISTA"}) {
        SCOPED_TRACE(g);
        EXPECT_FALSE(CreaTabellaListino(db, g, "BRENTI"));
        EXPECT_FALSE(EsisteTabella(db, QString::fromLatin1(g) + "_0"));
        EXPECT_TRUE(AdeguaTabellaListino(db, g, nullptr));
        EXPECT_TRUE(PartizioniDaAdeguare(db, g).isEmpty());
        AttivaDisattivaIndiciTriggerListino(db, g, false, nullptr);
        EXPECT_FALSE(DropTabellaListino(db, g));
    }
    EXPECT_EQ(NumeroCampiTabella(db, "CONFIG_D"), campiConfig);
    EXPECT_EQ(conta(db, "SELECT COUNT(*) FROM CONFIG_D"), 1);
    EXPECT_TRUE(EsisteTabella(db, "ALTRO_A"));
    EXPECT_EQ(conta(db, "SELECT COUNT(*) FROM VISTA_B"), conta(db, "SELECT COUNT(*) FROM ELENCOLIS"));
    EXPECT_EQ(conta(db, "SELECT COUNT(*) FROM MET_A"), 1);
    // The Metel group drops only tables of articles.
    EXPECT_TRUE(PartizioneListino(db, "MET_A"));
    EXPECT_FALSE(PartizioneListino(db, "CONFIG_D"));
    EXPECT_FALSE(PartizioneListino(db, "VISTA_B"));
}

TEST_F(Gruppi, TheStartUpUpgradeLeavesTheTablesOfACatalogueGroupNamedLikeThem) {
    kv::SqlDatabase& db = t_->db();
    ASSERT_TRUE(EseguiSQL("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('CONFIG', 'X', 'x')", db));
    ASSERT_TRUE(EseguiSQL("UPDATE TRACCIATO SET VERSIONE_PRG='0000'", db)); // the upgrade runs at the next start
    const int campiD = NumeroCampiTabella(db, "CONFIG_D"), campiT = NumeroCampiTabella(db, "CONFIG_T");
    t_->createModule();
    EXPECT_TRUE(t_->dm()->ErroreAvvio.isEmpty()) << t_->dm()->ErroreAvvio.toStdString();
    EXPECT_EQ(NumeroCampiTabella(t_->db(), "CONFIG_D"), campiD);
    EXPECT_EQ(NumeroCampiTabella(t_->db(), "CONFIG_T"), campiT);
    EXPECT_FALSE(EsisteTabella(t_->db(), "CONFIG_0"));
}
