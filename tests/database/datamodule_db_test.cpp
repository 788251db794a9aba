// The data module on a fresh program folder: settings file, schema, default rows, version.
#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/IniFile.h"
#include "tests/support/TestDatabase.h"
#include <QDate>
#include <gtest/gtest.h>

using kvtest::TestDatabase;

namespace {

// Runs the query and gathers the first column of every row, trimmed. The loop starts on `!eof()`,
// so an empty result gives an empty list. If the query fails to open, the function returns one
// "ERROR: …" entry instead of an empty list, so a comparison with an expected list fails and shows
// the database message.
QStringList column(kv::SqlDatabase& db, const QString& sql) {
    kv::SqlQuery q(db, sql);
    QStringList out;
    if (!q.open()) return {QStringLiteral("ERROR: ") + q.lastError()};
    for (bool ok = !q.eof(); ok; ok = q.next()) out << q.value(0).toString().trimmed();
    return out;
}

// Lists user relations (system flag null or 0). With views true it returns those that have view
// BLR; with views false it returns those that have none, which are the tables.
QStringList relations(kv::SqlDatabase& db, bool views) {
    return column(db, views ? QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is not null "
                                             "and coalesce(rdb$system_flag,0)=0")
                            : QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is null "
                                             "and coalesce(rdb$system_flag,0)=0"));
}

// Names of every primary-key and unique constraint, with no system-flag filter, as checked by name
// later.
QStringList constraints(kv::SqlDatabase& db) {
    return column(db, QStringLiteral("select rdb$constraint_name from rdb$relation_constraints "
                                     "where rdb$constraint_type in ('PRIMARY KEY','UNIQUE')"));
}

// Only active, non-system triggers, so a trigger that exists but is switched off counts as
// missing.
QStringList triggers(kv::SqlDatabase& db) {
    return column(db, QStringLiteral("select rdb$trigger_name from rdb$triggers where coalesce(rdb$system_flag,0)=0 "
                                     "and rdb$trigger_inactive = 0"));
}

// Returns one "FIELD DOMAIN" string per column, in column position order, so both a wrong domain
// and a wrong order fail the comparison. On failure it returns an empty list, which never equals a
// non-empty expected list.
QStringList tableColumns(kv::SqlDatabase& db, const QString& table) {
    kv::SqlQuery q(db, QStringLiteral("select trim(rdb$field_name) || ' ' || trim(rdb$field_source) from rdb$relation_fields "
                                      "where rdb$relation_name = :T order by rdb$field_position"));
    q.bindValue(QStringLiteral("T"), table);
    QStringList out;
    if (!q.open()) return out;
    for (bool ok = !q.eof(); ok; ok = q.next()) out << q.value(0).toString();
    return out;
}

// Everything the schema and the upkeep must leave in the database of an edition.
void expectCompleteSchema(kv::SqlDatabase& db, const QString& edition) {
    // Each table of the edition's layout must exist and have exactly the layout's columns and
    // domains, in the layout's order.
    const QStringList tables = relations(db, false);
    for (const auto& t : kelvara::LayoutConfigurazione(edition)) {
        ASSERT_TRUE(tables.contains(t.nome)) << t.nome.toStdString();
        QStringList expected;
        // Built in the same "name domain" shape that tableColumns returns, so the two lists
        // compare entry by entry.
        for (const auto& c : t.campi) expected << QStringLiteral("%1 %2").arg(QLatin1String(c.nome), QLatin1String(c.dominio));
        EXPECT_EQ(tableColumns(db, t.nome), expected) << t.nome.toStdString();
    }
    // The discount-sheet table, its unique key and its insert trigger are checked by name next to
    // the layout.
    EXPECT_TRUE(tables.contains(QStringLiteral("SCHEDESCONTO")));
    const QStringList keys = constraints(db);
    // Only layout tables that declare a key name are checked for that constraint.
    for (const auto& t : kelvara::LayoutConfigurazione(edition)) {
        if (!t.chiave.isEmpty()) {
            EXPECT_TRUE(keys.contains(t.chiave)) << t.chiave.toStdString();
        }
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("UNQ1_SCHEDESCONTO")));
    const QStringList trig = triggers(db);
    EXPECT_TRUE(trig.contains(QStringLiteral("SCHEDESCONTO_BI0")));
    // For each list partition p, the names are built from p. For a partition "X" these are the
    // table "MET_X" with 52 columns, the key "PK_MET_X" and the trigger "MET_X_CFIELDS".
    for (const QString& p : kelvara::PartizioniListino()) {
        const QString t = QStringLiteral("MET_") + p;
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();
        EXPECT_EQ(tableColumns(db, t).size(), 52);
        EXPECT_TRUE(keys.contains(QStringLiteral("PK_") + t));
        EXPECT_TRUE(trig.contains(t + QStringLiteral("_CFIELDS")));
    }
    // Only for wholesaler editions, the names carry the edition code as a suffix. For a code E
    // these are the triggers "AZIENDEE_BIU0" and "TABSCOE_BIU0" and the view "ELENCOSCONTIE".
    if (kelvara::EdizioneGrossista(edition)) {
        EXPECT_TRUE(trig.contains(QStringLiteral("AZIENDE") + edition + QStringLiteral("_BIU0")));
        EXPECT_TRUE(trig.contains(QStringLiteral("TABSCO") + edition + QStringLiteral("_BIU0")));
        EXPECT_TRUE(relations(db, true).contains(QStringLiteral("ELENCOSCONTI") + edition));
    }
}

} // namespace

TEST(DataModule, EmptyProgramFolderGetsSettingsAndCompleteDatabase) {
    // Runs once per edition. With writeConfig false, the module itself must create the settings
    // file on the empty folder.
    for (const QString& edition : {QStringLiteral("BRENTI"), QStringLiteral("ZELVO")}) {
        SCOPED_TRACE(edition.toStdString());
        TestDatabase::Options o;
        o.edition = edition;
        o.writeConfig = false;
        TestDatabase t(o);
        ASSERT_TRUE(t.valid()) << t.error().toStdString() << " " << t.messages().join('|').toStdString();
        ASSERT_TRUE(t.dm()->Connessione->isOpen());
        EXPECT_TRUE(t.dm()->Connessione->embedded());
        // The global module pointer must be the instance the fixture created.
        EXPECT_EQ(DMQuillon, t.dm());

        const kv::IniFile ini(t.configPath());
        // Exact key lists, in order, for both settings sections.
        EXPECT_EQ(ini.keys(QStringLiteral("Generale")),
                  QStringList({"User_name", "Password", "DriverID", "InstanceName"}));
        EXPECT_EQ(ini.keys(QStringLiteral("Listini")),
                  QStringList({"User_name", "Password", "DriverID", "InstanceName", "Database"}));
        EXPECT_EQ(ini.read(QStringLiteral("Listini"), QStringLiteral("Password")), QStringLiteral("quorvelta"));
        // The list section points the program at the fixture's database file.
        EXPECT_EQ(ini.read(QStringLiteral("Listini"), QStringLiteral("Database")), t.databasePath());

        expectCompleteSchema(t.db(), edition);
        EXPECT_EQ(column(t.db(), QStringLiteral("select VERSIONE_PRG from TRACCIATO")), QStringList{"4.0.0.0"});
        // The first list group chosen at start depends on the edition.
        EXPECT_EQ(t.dm()->start_lis1,
                  edition == QLatin1String("BRENTI") ? QStringLiteral("LISTINO_BRENTI") : QStringLiteral("LISTINI_METEL"));
        // A clean first start shows no messages to the user.
        EXPECT_TRUE(t.messages().isEmpty()) << t.messages().join('|').toStdString();
    }
}

TEST(DataModule, DefaultSheetRowsAndSecondStartChangesNothing) {
    // Groups are added to ELENCOLIS before createModule runs, so module start must make one
    // default sheet row per group.
    TestDatabase t(QStringLiteral("ZELVO"));
    ASSERT_TRUE(t.valid());
    for (const char* g : {"LISTINI_METEL", "ZUB", "GARVEL", "ALTRO"}) {
        kv::SqlQuery q(t.db(), QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA) values (:G, 'X1')"));
        q.bindValue(QStringLiteral("G"), QString::fromLatin1(g));
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    t.createModule();
    ASSERT_TRUE(t.dm());
    EXPECT_EQ(t.dm()->start_lis1, QStringLiteral("GARVEL"));
    // Each dumped row reads "ID IDSCHEDA LISTINO" followed by SUBSTBASE and SUBSTEXTRA with no
    // space between them. So " DEFAULT " matches IDSCHEDA, and the ending " NN" means both flags
    // are N.
    const QString dump = QStringLiteral(
        "select ID || ' ' || IDSCHEDA || ' ' || LISTINO || ' ' || SUBSTBASE || SUBSTEXTRA from SCHEDESCONTO order by ID");
    const QStringList rows = column(t.db(), dump);
    ASSERT_EQ(rows.size(), 4) << rows.join('|').toStdString();
    QStringList groups, ids;
    for (const QString& r : rows) {
        // Section 0 is the ID and section 2 is the group.
        ids << r.section(' ', 0, 0);
        groups << r.section(' ', 2, 2);
        EXPECT_TRUE(r.contains(QStringLiteral(" DEFAULT "))) << r.toStdString();
        EXPECT_TRUE(r.endsWith(QStringLiteral(" NN"))) << r.toStdString();
        EXPECT_NE(r.section(' ', 0, 0), QStringLiteral("0"));
    }
    // Four distinct non-zero IDs show that every row got its own generated key.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 4);
    groups.sort();
    EXPECT_EQ(groups, QStringList({"ALTRO", "GARVEL", "LISTINI_METEL", "ZUB"}));

    // A second start: same rows, same version, same schema, and the version row is not written
    // again (a watcher counts its updates).
    ASSERT_TRUE(t.db().exec(QStringLiteral("CREATE SEQUENCE KV_SCRITTURE")));
    // Each update of TRACCIATO bumps the sequence. Reading it with step 0 later returns the count
    // of updates without changing it.
    ASSERT_TRUE(t.db().exec(QStringLiteral(
        "CREATE TRIGGER KV_SCRITTURE_AU FOR TRACCIATO AFTER UPDATE AS declare variable n bigint; "
        "BEGIN n = gen_id(KV_SCRITTURE, 1); END")));
    // Snapshot of table, key and trigger names. It is compared as a set, so only presence counts,
    // not order.
    const QStringList before = relations(t.db(), false) + constraints(t.db()) + triggers(t.db());
    t.createModule();
    ASSERT_TRUE(t.dm());
    EXPECT_EQ(column(t.db(), dump), rows);
    EXPECT_EQ(column(t.db(), QStringLiteral("select VERSIONE_PRG from TRACCIATO")), QStringList{"4.0.0.0"});
    EXPECT_EQ(column(t.db(), QStringLiteral("select gen_id(KV_SCRITTURE, 0) from rdb$database")), QStringList{"0"});
    const QStringList after = relations(t.db(), false) + constraints(t.db()) + triggers(t.db());
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()), QSet<QString>(before.begin(), before.end()));
}

TEST(DataModule, StringCipherRoundTripUnderTheConfiguredKey) {
    TestDatabase t;
    ASSERT_TRUE(t.valid()) << t.error().toStdString();
    const QString testo = QStringLiteral("Codice cliente \u00e8 42");
    // With the variable unset, the built-in key applies.
    qunsetenv("KELVARA_CIPHER_KEY");
    EXPECT_EQ(TDMQuillon::ChiaveCifratura(), QByteArray("DORKAMIN_TOBUZ"));
    const QString c = t.dm()->Crypt(testo);
    EXPECT_NE(c, testo);
    EXPECT_EQ(t.dm()->DeCrypt(c), testo);

    // A key from the environment changes the ciphertext but still decrypts its own output.
    // Unsetting it afterwards keeps the other tests on the built-in key.
    qputenv("KELVARA_CIPHER_KEY", "ALTRA");
    EXPECT_NE(t.dm()->Crypt(testo), c);
    EXPECT_EQ(t.dm()->DeCrypt(t.dm()->Crypt(testo)), testo);
    qunsetenv("KELVARA_CIPHER_KEY");
    // Text that is not valid ciphertext decrypts to an empty string.
    EXPECT_TRUE(t.dm()->DeCrypt(QStringLiteral("%%%")).isEmpty());
}
