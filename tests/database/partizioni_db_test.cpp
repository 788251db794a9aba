// Partition tables: names, the price trigger, keys, the upgrade of older layouts, switching
// indexes off and on; the configuration upkeep; the wholesaler tables.
#include "database/UDMQuillon.h"
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleGrossista.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/Progress.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TestDatabase.h"
#include <QDate>
#include <cmath>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

namespace {

QVariant one(kv::SqlDatabase& db, const QString& sql, const QVariantMap& binds = {}) {
    kv::SqlQuery q(db, sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.open() || q.eof()) return QStringLiteral("<none: %1>").arg(q.lastError());
    return q.value(0);
}

// Executes a statement and, when it fails, records a non-fatal test failure carrying the SQL and
// the database error. The result is also returned, but most callers ignore it.
bool run(kv::SqlDatabase& db, const QString& sql) {
    const bool ok = db.exec(sql);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << db.lastError().toStdString();
    return ok;
}

// The reference cascade of percentage discounts. Each step folds the next x into the running total
// c as 1 - (1 - x/100)(1 - c/100), times 100. For {10, 10}: c becomes 10, then (1 - 0.9 * 0.9) *
// 100 = 19. A zero leaves c unchanged, so trailing zeros do not matter.
double fold(std::initializer_list<double> p) {
    double c = 0;
    for (double x : p) c = (1 - (1 - x / 100) * (1 - c / 100)) * 100;
    return c;
}

// The older layout: the first 44 columns, EAN and EANCONFEZIONE on STRINGA25.
void makeOldPartition(kv::SqlDatabase& db, const QString& table) {
    // The column definitions come from the first NumeroCampiArticoloVecchio entries of
    // RecordArticolo, each written with its own domain. The comma goes before every column but the
    // first.
    QString sql = QStringLiteral("CREATE TABLE %1 (").arg(table);
    for (int i = 0; i < kelvara::NumeroCampiArticoloVecchio; ++i) {
        const auto& c = kelvara::RecordArticolo[i];
        QString dom = QLatin1String(c.dominio);
        // The prefix test widens every column whose name begins with EAN, not only the two named
        // above.
        if (QLatin1String(c.nome).startsWith(QLatin1String("EAN"))) dom = QStringLiteral("STRINGA25");
        sql += QStringLiteral("%1%2 %3").arg(i ? ", " : "", QLatin1String(c.nome), dom);
    }
    run(db, sql + u')');
}

} // namespace

// GetNomeTabella picks the partition from the first character of the code. A digit goes to "_0"
// and a letter of either case goes to its upper-case letter; both LISTINI_METEL and MET give the
// MET_ prefix. An empty result means rejection: a code that starts with '_' or '-', an empty code,
// a non-ASCII first character, a group holding SQL punctuation, or a group that is too long.
TEST(Partizioni, TableNames) {
    struct Case { const char* group; const char* code; const char* table; };
    const Case cases[] = {
        {"LISTINI_METEL", "3mi", "MET_0"}, {"LISTINI_METEL", "abb", "MET_A"}, {"MET", "Zen", "MET_Z"},
        {"LISTINO_BRENTI", "9X", "LISTINO_BRENTI_0"}, {"LISTINI_METEL", "_AB", ""}, {"LISTINI_METEL", "-AB", ""},
        {"LISTINI_METEL", "", ""}, {"LISTINI_METEL", "\xc3\xa8x", ""}, {"X; DROP TABLE ELENCOLIS", "A", ""},
        {"GRUPPO_CON_UN_NOME_TROPPO_LUNGO_", "A", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelvara::GetNomeTabella(QString::fromUtf8(c.group), QString::fromUtf8(c.code)), QLatin1String(c.table))
            << c.group << " " << c.code;
    // A double quote makes a table name invalid. In NomeCompValido, letters, digits, '-' and '_'
    // survive. The three characters between "Listino" and "2" shrink to two underscores, and the
    // trailing '!' is dropped.
    EXPECT_TRUE(kelvara::NomeTabellaValido(QStringLiteral("LISTINO_Orvik_A")));
    EXPECT_FALSE(kelvara::NomeTabellaValido(QStringLiteral("A\"B")));
    EXPECT_EQ(kelvara::NomeCompValido(QStringLiteral("Listino è 2-A_b!")), QStringLiteral("Listino__2-A_b"));
}

// Both editions share the partition layout but differ in what the price trigger does with the net
// prices. The MET_ partitions are used without being created here, so the test database already
// holds them. A second CreaTabellaListino must still answer true.
TEST(Partizioni, PriceTriggerByEditionAndKeys) {
    for (const QString& edition : {QStringLiteral("ZELVO"), QStringLiteral("BRENTI")}) {
        SCOPED_TRACE(edition.toStdString());
        TestDatabase t(edition);
        ASSERT_TRUE(t.valid());
        kv::SqlDatabase& db = t.db();
        ASSERT_TRUE(t.dm()->CreaTabellaListino(QStringLiteral("LISTINO_BRENTI")));
        EXPECT_TRUE(t.dm()->CreaTabellaListino(QStringLiteral("LISTINO_BRENTI"))); // second time: nothing to do
        // The trigger derives SCACC from SC1 and SC2 by the cascade: 10 and 10 give 19. SCEACC
        // takes the 50 of SCE1 alone. In ZELVO the inserted net prices are overwritten:
        // PRZNETTOBASE = 100 × (1 - 0.19) = 81, and PRZNETTISSIMO = 81 × (1 - 0.50) = 40.5. In
        // BRENTI the inserted 55 and 44 stay.
        for (const char* table : {"MET_A", "LISTINO_BRENTI_A"}) {
            kv::SqlQuery ins(db, QStringLiteral("insert into %1 (SIGLACODICE, SIGLA, PRZPUBBLICO, SC1, SC2, SCE1, "
                                                "PRZNETTOBASE, PRZNETTISSIMO) values ('ABB1', 'ABB', 100, 10, 10, 50, 55, 44)")
                                     .arg(QLatin1String(table)));
            ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
            kv::SqlQuery q(db, QStringLiteral("select SCACC, SCEACC, PRZNETTOBASE, PRZNETTISSIMO from %1").arg(QLatin1String(table)));
            ASSERT_TRUE(q.open());
            EXPECT_NEAR(q.number("SCACC"), 19.0, 1e-9);
            EXPECT_NEAR(q.number("SCEACC"), 50.0, 1e-9);
            // Column 2 of this select is PRZNETTOBASE, which must come back typed as money.
            EXPECT_EQ(q.field(2).type, kv::FieldType::Money);
            if (edition == QLatin1String("ZELVO")) {
                EXPECT_DOUBLE_EQ(q.number("PRZNETTOBASE"), 81.0);
                EXPECT_DOUBLE_EQ(q.number("PRZNETTISSIMO"), 40.5);
            } else {
                EXPECT_DOUBLE_EQ(q.number("PRZNETTOBASE"), 55.0);
                EXPECT_DOUBLE_EQ(q.number("PRZNETTISSIMO"), 44.0);
            }
        }
        // The Metel partitions are keyed on SIGLACODICE, the other groups' are not.
        EXPECT_FALSE(db.exec(QStringLiteral("insert into MET_A (SIGLACODICE) values ('ABB1')")));
        // The same SIGLACODICE as the row inserted in the loop goes in again, so this partition
        // holds two rows with that code.
        EXPECT_TRUE(db.exec(QStringLiteral("insert into LISTINO_BRENTI_A (SIGLACODICE) values ('ABB1')")));
        // Dropping the group removes its partitions, so LISTINO_BRENTI_A is gone afterwards. The
        // Metel partitions are untouched.
        EXPECT_TRUE(t.dm()->DropTabellaListino(QStringLiteral("LISTINO_BRENTI")));
        EXPECT_FALSE(t.dm()->EsisteTabella(QStringLiteral("LISTINO_BRENTI_A")));
        // EsisteTabella finds the table under a lower-case name, and the extra argument is checked
        // as a column count of 52.
        EXPECT_TRUE(t.dm()->EsisteTabella(QStringLiteral("met_a"), 52));
    }
}

// ACCORPA8S is a database procedure that combines eight discounts. It is checked against fold,
// including these edge cases: 100 then 20 stays at 100; -10 then 10 gives (1 - 0.9 × 1.1) × 100 =
// 1; all zeros give 0.
TEST(Partizioni, Accorpa8sMatchesTheCascadeInMemory) {
    TestDatabase t(QStringLiteral("ZELVO"));
    ASSERT_TRUE(t.valid());
    const std::vector<std::array<double, 8>> cases = {
        {10, 10, 0, 0, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0, 0, 0}, {12.5, 3, 7.25, 40, 1, 2, 3, 4},
        {100, 20, 0, 0, 0, 0, 0, 0}, {-10, 10, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        // A fresh query for each case, with one named bind per discount, :A to :H.
        kv::SqlQuery q(t.db(), QStringLiteral("select SCONTO from ACCORPA8S(:A, :B, :C, :D, :E, :F, :G, :H)"));
        const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
        for (int i = 0; i < 8; ++i) q.bindValue(QLatin1String(names[i]), c[i]);
        ASSERT_TRUE(q.open()) << q.lastError().toStdString();
        EXPECT_NEAR(q.number("SCONTO"), fold({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]}), 1e-9);
    }
    // NULL counts as 0.
    EXPECT_NEAR(one(t.db(), QStringLiteral("select SCONTO from ACCORPA8S(10, NULL, 10, NULL, NULL, NULL, NULL, NULL)")).toDouble(),
                19.0, 1e-9);
}

TEST(Partizioni, OldLayoutIsUpgradedAndBrokenPartitionsDoNotStopTheOthers) {
    TestDatabase t(QStringLiteral("ZELVO"));
    ASSERT_TRUE(t.valid());
    kv::SqlDatabase& db = t.db();
    // PartizioniListino lists the suffixes every group is expected to have. Leaving out B gives a
    // group with a hole in it.
    for (const QString& p : kelvara::PartizioniListino()) {
        if (p == QLatin1String("B")) continue; // a missing partition
        makeOldPartition(db, QStringLiteral("VECCHIO_") + p);
    }
    // This row checks that data survive the upgrade: a non-ASCII description, a 13-digit EAN and a
    // fractional price.
    run(db, QStringLiteral("insert into VECCHIO_A (SIGLACODICE, DESCRIZIONE, EAN, PRZPUBBLICO) values ('AB1', 'Lampada è', '8012345678901', 12.5)"));
    // Half-upgraded by an earlier run: two of the newer columns are there already.
    run(db, QStringLiteral("ALTER TABLE VECCHIO_C ADD ELECTROCOD STRINGA25"));
    run(db, QStringLiteral("ALTER TABLE VECCHIO_C ADD QUALIFBARCODE STRINGA1"));
    run(db, QStringLiteral("ALTER TABLE VECCHIO_C ALTER EAN TYPE STRINGA50"));
    // Only a group listed in ELENCOLIS is found and upgraded by the start.
    run(db, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA) values ('VECCHIO', 'AB')"));
    run(db, QStringLiteral("update TRACCIATO set VERSIONE_PRG = '3.0.0.0'"));

    // The next start upgrades the group, as the stored version is older.
    t.createModule();
    ASSERT_TRUE(t.dm());
    // Neither the missing partition nor the half-done one may produce a message.
    EXPECT_TRUE(t.messages().isEmpty()) << t.messages().join('|').toStdString();
    kv::SqlDatabase& db2 = t.db();
    for (const QString& p : kelvara::PartizioniListino()) {
        const QString table = QStringLiteral("VECCHIO_") + p;
        // The upgrade does not create a partition that was missing.
        if (p == QLatin1String("B")) {
            EXPECT_FALSE(kelvara::EsisteTabella(db2, table));
            continue;
        }
        // Each partition that existed reaches 52 columns, whether it started from the old layout
        // or the half-done one. Both EAN columns end up on STRINGA50, and DATADECOR is present on
        // DATAD_STD.
        EXPECT_TRUE(kelvara::EsisteTabella(db2, table, 52)) << table.toStdString();
        EXPECT_EQ(kelvara::DominioCampo(db2, table, QStringLiteral("EAN")), QStringLiteral("STRINGA50"));
        EXPECT_EQ(kelvara::DominioCampo(db2, table, QStringLiteral("EANCONFEZIONE")), QStringLiteral("STRINGA50"));
        EXPECT_EQ(kelvara::DominioCampo(db2, table, QStringLiteral("DATADECOR")), QStringLiteral("DATAD_STD"));
    }
    kv::SqlQuery q(db2, QStringLiteral("select DESCRIZIONE, EAN, PRZPUBBLICO, FILLER from VECCHIO_A"));
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.text("DESCRIZIONE"), QStringLiteral("Lampada è"));
    EXPECT_EQ(q.text("EAN"), QStringLiteral("8012345678901"));
    EXPECT_DOUBLE_EQ(q.number("PRZPUBBLICO"), 12.5);
    // FILLER was never set for this row, so it reads as NULL after the columns are moved.
    EXPECT_TRUE(q.isNull("FILLER"));
    // After the upgrade the stored version is the current one.
    EXPECT_EQ(one(db2, QStringLiteral("select VERSIONE_PRG from TRACCIATO")).toString(), QStringLiteral("4.0.0.0"));
}

// The start's upgrade shows progress windows only when more than 3 groups are upgraded: with
// 3 none at all (neither the window of the groups nor that of each group's partitions).
TEST(Partizioni, StartUpgradeShowsProgressOnlyAboveThreeGroups) {
    // Each run builds that many groups, VEC0 onwards, each with a single old-layout partition _A,
    // and marks the stored version as older.
    for (int gruppi : {3, 4}) {
        SCOPED_TRACE(gruppi);
        TestDatabase t(QStringLiteral("ZELVO"));
        ASSERT_TRUE(t.valid());
        kv::SqlDatabase& db = t.db();
        for (int i = 0; i < gruppi; ++i) {
            const QString g = QStringLiteral("VEC%1").arg(i);
            makeOldPartition(db, g + QStringLiteral("_A"));
            run(db, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA) values ('%1', 'AB')").arg(g));
        }
        run(db, QStringLiteral("update TRACCIATO set VERSIONE_PRG = '3.0.0.0'"));
        kvtest::Registro reg;
        // setProgressFactory hands back the factory it replaces. It is put back right after the
        // start, so that no later window records into reg, which is local to the loop body.
        auto previous = kv::setProgressFactory([&reg](QObject* owner) { return new kvtest::FinestraRegistrata(owner, &reg); });
        t.createModule();
        kv::setProgressFactory(std::move(previous));
        ASSERT_TRUE(t.dm());
        for (int i = 0; i < gruppi; ++i)
            EXPECT_TRUE(kelvara::EsisteTabella(t.db(), QStringLiteral("VEC%1_A").arg(i), 52)) << i;
        QStringList captions;
        for (const kvtest::Finestra& f : reg.finestre) captions << f.caption;
        if (gruppi == 3) {
            EXPECT_TRUE(captions.isEmpty()) << captions.join('|').toStdString();
        } else {
            ASSERT_FALSE(captions.isEmpty());
            // The first window is the one for the groups, with one step per group: 4 here. The
            // windows for each group's partitions carry that group's name.
            EXPECT_EQ(captions[0], QStringLiteral("Adeguamento archivi..."));
            EXPECT_EQ(reg.finestre[0].maximum, 4);
            EXPECT_TRUE(captions.contains(QStringLiteral("Tabella \"VEC3\"..."))) << captions.join('|').toStdString();
        }
        // Every window that was opened must be closed by the end of the start.
        for (const kvtest::Finestra& f : reg.finestre) EXPECT_TRUE(f.closed) << f.caption.toStdString();
    }
}

// Only VEC_A and VEC_0 exist. Even so, the single window's maximum is 27, one step per expected
// partition, and the window is moved by half its height plus 4.
TEST(Partizioni, UpgradeProgressAndIndexSwitching) {
    TestDatabase t(QStringLiteral("ZELVO"));
    ASSERT_TRUE(t.valid());
    kv::SqlDatabase& db = t.db();
    for (const char* p : {"A", "0"}) makeOldPartition(db, QStringLiteral("VEC_") + QLatin1String(p));
    QList<kv::ProgressWindow*> made;
    auto previous = kv::setProgressFactory([&made](QObject* owner) {
        auto* w = new kv::ProgressWindow(owner);
        made << w;
        return w;
    });
    EXPECT_TRUE(t.dm()->AdeguaTabellaListino(QStringLiteral("VEC"), true));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->caption(), QStringLiteral("Tabella \"VEC\"..."));
    EXPECT_EQ(made[0]->maximum(), 27);
    EXPECT_EQ(made[0]->movedBy(), made[0]->height() / 2 + 4);
    EXPECT_TRUE(t.dm()->AdeguaTabellaListino(QStringLiteral("VEC"), true)); // nothing left: no window
    EXPECT_EQ(made.size(), 1);
    kv::setProgressFactory(std::move(previous));

    // Switching off the Metel partitions' indexes and trigger, then on again.
    kv::ProgressWindow bar;
    // These queries read the Firebird system tables. 27 * 9 expects nine indexes on each of the 27
    // Metel partitions, and 27 expects one trigger on each.
    const QString inactive = QStringLiteral(
        "select count(*) from rdb$indices where rdb$relation_name starting with 'MET_' and rdb$index_inactive = 1");
    const QString offTriggers = QStringLiteral(
        "select count(*) from rdb$triggers where rdb$relation_name starting with 'MET_' and rdb$trigger_inactive = 1");
    EXPECT_TRUE(t.dm()->AttivaDisattivaIndiciTriggerListino(QStringLiteral("MET"), false, &bar));
    EXPECT_EQ(one(db, inactive).toInt(), 27 * 9);
    EXPECT_EQ(one(db, offTriggers).toInt(), 27);
    EXPECT_EQ(bar.caption(), QStringLiteral("Indicizzazione..."));
    // When switching ends, the bar stands at its maximum.
    EXPECT_EQ(bar.position(), bar.maximum());
    // With the triggers off, SCACC is not derived. With them on, 10 and 10 would give 19.
    run(db, QStringLiteral("insert into MET_A (SIGLACODICE, SC1, SC2) values ('A1', 10, 10)"));
    EXPECT_TRUE(one(db, QStringLiteral("select SCACC from MET_A")).isNull()); // no trigger while off
    // A null bar is accepted when switching back on.
    EXPECT_TRUE(t.dm()->AttivaDisattivaIndiciTriggerListino(QStringLiteral("MET"), true, nullptr));
    EXPECT_EQ(one(db, inactive).toInt(), 0);
    EXPECT_EQ(one(db, offTriggers).toInt(), 0);
    // Only some partitions present: those are switched, the bar still moves once per partition.
    struct CountingBar : kv::ProgressWindow {
        int steps = 0;
        void setPosition(int p) override {
            if (p == position() + 1) ++steps;
            kv::ProgressWindow::setPosition(p);
        }
    } bar2;
    EXPECT_TRUE(t.dm()->AttivaDisattivaIndiciTriggerListino(QStringLiteral("VEC"), false, &bar2));
    // The bar moves 27 times, although only two VEC partitions exist.
    EXPECT_EQ(bar2.steps, 27);
    EXPECT_EQ(one(db, QStringLiteral("select count(*) from rdb$indices where rdb$relation_name starting with 'VEC_' "
                                     "and rdb$index_inactive = 1")).toInt(), 0); // no indexes of their own
}

// The setup breaks the configuration tables in several ways: it drops a column, narrows a domain,
// drops a table, a unique constraint and a view, and removes a column of TABSCOBRENTI. The upkeep
// must repair each of them and keep the rows already stored.
TEST(Configurazione, UpkeepAddsColumnsMovesDomainsAndRemakesTables) {
    TestDatabase t(QStringLiteral("BRENTI"));
    ASSERT_TRUE(t.valid());
    kv::SqlDatabase& db = t.db();
    // This row is inserted before FILETIPO is dropped. Its DENOMINAZIONE must survive the column
    // being added back.
    run(db, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, FILETIPO, DENOMINAZIONE) values ('G', 'S', 'x', 'Nome')"));
    run(db, QStringLiteral("ALTER TABLE ELENCOLIS DROP FILETIPO"));
    run(db, QStringLiteral("ALTER TABLE CONFIG_D DROP COMANDO"));
    // COMANDO is put back on the narrower STRINGA50. The upkeep must move it to STRINGA100 without
    // losing 'cmd'.
    run(db, QStringLiteral("ALTER TABLE CONFIG_D ADD COMANDO STRINGA50"));
    run(db, QStringLiteral("insert into CONFIG_D (GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D, CAMPO_CFG_D, COMANDO) values ('G','S','T','C','cmd')"));
    run(db, QStringLiteral("DROP TABLE CONFIG_T"));
    run(db, QStringLiteral("ALTER TABLE SCHEDESCONTO DROP CONSTRAINT UNQ1_SCHEDESCONTO"));
    run(db, QStringLiteral("DROP VIEW ELENCOSCONTIBRENTI"));
    run(db, QStringLiteral("ALTER TABLE TABSCOBRENTI DROP APPLY_EXTRA"));
    EXPECT_FALSE(kelvara::EsisteUniqueOnSchedeSconto(db));

    t.dm()->CreaModificaTabelleConfigurazione();
    EXPECT_EQ(kelvara::DominioCampo(db, QStringLiteral("ELENCOLIS"), QStringLiteral("FILETIPO")), QStringLiteral("STRINGA500"));
    EXPECT_EQ(one(db, QStringLiteral("select DENOMINAZIONE from ELENCOLIS")).toString(), QStringLiteral("Nome"));
    EXPECT_EQ(kelvara::DominioCampo(db, QStringLiteral("CONFIG_D"), QStringLiteral("COMANDO")), QStringLiteral("STRINGA100"));
    EXPECT_EQ(one(db, QStringLiteral("select COMANDO from CONFIG_D")).toString(), QStringLiteral("cmd"));
    // The dropped table is remade with 12 columns.
    EXPECT_TRUE(kelvara::EsisteTabella(db, QStringLiteral("CONFIG_T"), 12));
    EXPECT_EQ(kelvara::DominioCampo(db, QStringLiteral("CONFIG_T"), QStringLiteral("USER")), QStringLiteral("STRINGA25"));
    EXPECT_TRUE(kelvara::EsisteVincolo(db, QStringLiteral("PK_CONFIG_T"))); // key columns were made NOT NULL
    EXPECT_TRUE(kelvara::EsisteUniqueOnSchedeSconto(db));
    EXPECT_EQ(kelvara::DominioCampo(db, QStringLiteral("TABSCOBRENTI"), QStringLiteral("APPLY_EXTRA")), QStringLiteral("STRINGA1"));
    EXPECT_FALSE(kelvara::EsisteTabella(db, QStringLiteral("ELENCOSCONTIBRENTI"))); // a view is no table
    // The view is remade and can be read. It holds no rows, and the count is compared as text.
    EXPECT_TRUE(one(db, QStringLiteral("select count(*) from ELENCOSCONTIBRENTI")).toString() == QLatin1String("0"));
}

// On insert into AZIENDEKORMEL, the trigger sets ATTIVA to 'N', puts both update dates on
// 2000-01-01 and sets QUANDO to today.
TEST(Grossista, TriggerDefaultsAndView) {
    TestDatabase t(QStringLiteral("KORMEL"));
    ASSERT_TRUE(t.valid());
    kv::SqlDatabase& db = t.db();
    run(db, QStringLiteral("insert into AZIENDEKORMEL (SIGLA1, SIGLA2, SIGLA3, RAGSOC) values ('A', 'B', 'M1', 'Ditta')"));
    kv::SqlQuery a(db, QStringLiteral("select ATTIVA, ULTAGG, ULTDATADISP, QUANDO from AZIENDEKORMEL"));
    ASSERT_TRUE(a.open());
    EXPECT_EQ(a.text("ATTIVA"), QStringLiteral("N"));
    EXPECT_EQ(a.date("ULTAGG"), QDate(2000, 1, 1));
    EXPECT_EQ(a.date("ULTDATADISP"), QDate(2000, 1, 1));
    EXPECT_EQ(a.date("QUANDO"), QDate::currentDate());

    // Three discounts are inserted: S1 and SYS for supplier M1, which has a company, and S2 for
    // NOCO, which has none.
    run(db, QStringLiteral("insert into TABSCOKORMEL (CODFOR, CODSCO, DESCSCO, SC1, SC2) values ('M1', 'S1', 'Sconto', 10, 10)"));
    run(db, QStringLiteral("insert into TABSCOKORMEL (CODFOR, CODSCO, SC1) values ('M1', 'SYS', 5)"));
    run(db, QStringLiteral("insert into TABSCOKORMEL (CODFOR, CODSCO, SC1) values ('NOCO', 'S2', 5)"));
    kv::SqlQuery s(db, QStringLiteral("select SC3, SC4, SC5, SCACC, PREZZO, MOLT, TIPO, DATAULT from TABSCOKORMEL where CODSCO = 'S1'"));
    ASSERT_TRUE(s.open());
    // The discounts not given default to 0, none left NULL.
    for (const char* c : {"SC3", "SC4", "SC5"}) {
        EXPECT_FALSE(s.isNull(QLatin1String(c))) << c;
        EXPECT_EQ(s.value(QLatin1String(c)).toDouble(), 0.0) << c;
    }
    // SC1 = 10 and SC2 = 10 give the cascade's 19.
    EXPECT_NEAR(s.number("SCACC"), 19.0, 1e-9);
    EXPECT_EQ(s.number("PREZZO"), 0.0);
    EXPECT_EQ(s.integer("MOLT"), 1);
    EXPECT_EQ(s.integer("TIPO"), 0);
    EXPECT_EQ(s.date("DATAULT"), QDate::currentDate());

    // The expected rows show S1 with the name of the company whose SIGLA3 is M1, and S2 with an
    // empty name. SYS has no row.
    kv::SqlQuery v(db, QStringLiteral("select CODSCO, RAGSOC from ELENCOSCONTIKORMEL order by CODSCO"));
    ASSERT_TRUE(v.open());
    QStringList rows;
    // ok starts as "not at end", and each next() answers whether another row is there.
    for (bool ok = !v.eof(); ok; ok = v.next()) rows << v.text("CODSCO") + u'=' + v.text("RAGSOC");
    EXPECT_EQ(rows, QStringList({"S1=Ditta", "S2="}));
    // Running the creators again changes nothing.
    EXPECT_TRUE(t.dm()->CreaTabellaAziendeGrossista(QStringLiteral("KORMEL")));
    EXPECT_TRUE(t.dm()->CreaTabellaScontiGrossista(QStringLiteral("KORMEL")));
    // The creators must not add, remove or copy rows: the three inserted above remain.
    EXPECT_EQ(one(db, QStringLiteral("select count(*) from TABSCOKORMEL")).toInt(), 3);
}
