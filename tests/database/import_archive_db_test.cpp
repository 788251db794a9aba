// Import of discount sheets, external-list layouts and the list catalogue from another archive.
#include "database/UDMQuillon.h"
#include "mainwindow/UImportaPersonalizzazioni.h"
#include "platform/data/FetchFaults.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/WriteFaults.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/IniFile.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture pairing the test database with a second archive copied from a template into a temporary
// folder. Tests fill that archive through old_ and then close it before calling the import.
// Message and file-chooser dialogs are swapped for hooks, so each test can script the answers and
// check what was shown.
class ImportArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.valid()) << db_.error().toStdString();
        ASSERT_TRUE(dir_.isValid());
        other_ = dir_.filePath(QStringLiteral("VECCHIO.FDB"));
        // The import works on a copy of the BRENTI template, so changes a test makes to the other
        // archive never reach the template itself.
        ASSERT_TRUE(QFile::copy(kvtest::TemplateDatabase(QStringLiteral("BRENTI")), other_));
        // The copy is made readable and writable by its owner, so the inserts and the alter table
        // below work even when the template file is read-only.
        QFile::setPermissions(other_, QFile::ReadOwner | QFile::WriteOwner);
        old_ = std::make_unique<kv::SqlDatabase>();
        ASSERT_TRUE(old_->openFile(other_)) << old_->lastError().toStdString();
        // Every shown text is recorded. Confirmations take the next queued answer from answers_,
        // and Yes once the queue is empty. Any other dialog gets Ok.
        prevMsg_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_.append(r.text);
            if (r.type == kv::MsgType::Confirmation) return int(answers_.isEmpty() ? kv::mrYes : answers_.takeFirst());
            return int(kv::mrOk);
        });
        // Counts the calls and records the proposed title and file name. It returns chosen_, where
        // an empty string stands for a cancelled choice.
        prevChooser_ = kv::setFileChooserHook([this](const kv::FileChooserRequest& r) {
            ++chooserCalls_;
            title_ = r.title;
            fileName_ = r.fileName;
            return chosen_;
        });
        // By default the chooser hands back the prepared archive, so an import with no other setup
        // reads from it.
        chosen_ = other_;
    }
    // The previous hooks are put back so dialogs in later tests behave as before. Resetting old_
    // drops the fixture's own connection to the copy.
    void TearDown() override {
        kv::setMessageDlgHook(prevMsg_);
        kv::setFileChooserHook(prevChooser_);
        old_.reset();
    }

    // Values bind by position to :P0, :P1 and so on. A failed exec ends only this helper, printing
    // the SQL and its error; the calling test goes on.
    static void run(kv::SqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
        kv::SqlQuery q(db, sql);
        for (int i = 0; i < values.size(); ++i) q.bindValue(QStringLiteral("P") + QString::number(i), values.at(i));
        ASSERT_TRUE(q.exec()) << sql.toStdString() << " " << q.lastError().toStdString();
    }
    // Each row becomes its column texts, trimmed and joined by '|', so a sheet reads as
    // "DEFAULT|AAA|10". Results can then be compared as plain string lists.
    static QStringList rows(kv::SqlDatabase& db, const QString& sql) {
        QStringList out;
        kv::SqlQuery q(db, sql);
        EXPECT_TRUE(q.open()) << q.lastError().toStdString();
        // The loop stops as soon as a move fails or the end is reached, so an empty result gives
        // an empty list.
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
            QStringList cols;
            for (int i = 0; i < q.fieldCount(); ++i) cols.append(q.value(i).toString().trimmed());
            out.append(cols.join(QLatin1Char('|')));
        }
        return out;
    }
    // Always inserts into the LISTINI_METEL list with ID 0. The first test checks that no row
    // keeps an ID of zero or less after an import.
    static void sheet(kv::SqlDatabase& db, const char* id, const char* sigla, double sc1) {
        run(db, QStringLiteral("insert into SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SC1) values (0, :P0, 'LISTINI_METEL', :P1, :P2)"),
            {QString::fromLatin1(id), QString::fromLatin1(sigla), sc1});
    }

    kvtest::TestDatabase db_;
    QTemporaryDir dir_;
    QString other_;
    std::unique_ptr<kv::SqlDatabase> old_;
    kv::MessageHandler prevMsg_;
    kv::FileChooser prevChooser_;
    QStringList messages_;
    QList<int> answers_;
    QString chosen_, title_, fileName_;
    int chooserCalls_ = 0;
};

// The other file holds DEFAULT with AAA and BBB, and EXTRA with CCC. The current one holds
// EXTRA/OLD and MIA/MMM. After the import DEFAULT and EXTRA hold exactly the other file's rows,
// while MIA, which the other file lacks, is kept as it was.
TEST_F(ImportArchive, SheetsOfTheOtherFileReplaceThoseOfTheSameNameOnly) {
    run(*old_, QStringLiteral("delete from SCHEDESCONTO"));
    sheet(*old_, "DEFAULT", "AAA", 10);
    sheet(*old_, "DEFAULT", "BBB", 20);
    sheet(*old_, "EXTRA", "CCC", 30);
    sheet(db_.db(), "EXTRA", "OLD", 99);
    sheet(db_.db(), "MIA", "MMM", 5);
    // The fixture's connection is closed so that the import is the only one using the copied file.
    old_->close();

    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    EXPECT_EQ(title_, QStringLiteral("Seleziona archivio"));
    // The chooser proposes QUILLON.FDB as the file name, not the path it is about to return.
    EXPECT_EQ(fileName_, QStringLiteral("QUILLON.FDB"));
    // The single message is the confirmation, answered Yes because answers_ is empty.
    EXPECT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select IDSCHEDA, SIGLA, SC1 from SCHEDESCONTO order by IDSCHEDA, SIGLA")),
              (QStringList{"DEFAULT|AAA|10", "DEFAULT|BBB|20", "EXTRA|CCC|30", "MIA|MMM|5"}));
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select count(*) from SCHEDESCONTO where ID is null or ID <= 0")),
              QStringList{"0"});
    ASSERT_TRUE(imp.Connessione_OLD);
    EXPECT_TRUE(imp.Connessione_OLD->isOpen()); // stays attached after the import
    // With no Protocol in the configuration, the embedded client library is chosen.
    EXPECT_EQ(imp.DrvLinkVendorLib, QStringLiteral("fbembed.dll"));
}

// This test has two parts. First, a row too long for the current column makes the import fail and
// leave the catalogue untouched. Second, an empty catalogue in the other file empties the current
// one.
TEST_F(ImportArchive, CatalogueFromAnEmptyFileAndAFailedCopyLosesNothing) {
    run(db_.db(), QStringLiteral("delete from ELENCOLIS"));
    run(db_.db(), QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('LISTINI_METEL', 'ABB', 'ABB')"));
    // A row the current table cannot take (a description too long for it) stops the import,
    // and the catalogue stays as it was.
    run(*old_, QStringLiteral("delete from ELENCOLIS"));
    // The column is widened only in the other archive, so the 120-character value fits there but
    // not in the current table.
    run(*old_, QStringLiteral("alter table ELENCOLIS alter DENOMINAZIONE type varchar(200)"));
    run(*old_, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('G', 'S', :P0)"),
        {QString(120, QLatin1Char('x'))});
    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ListiniAttivati);
    // Two messages: the confirmation, then the error report.
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO, SIGLA from ELENCOLIS")), QStringList{"LISTINI_METEL|ABB"});

    run(*old_, QStringLiteral("delete from ELENCOLIS"));
    old_->close();
    messages_.clear();
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ListiniAttivati);
    // Only the confirmation is shown when the copy succeeds, and the current catalogue ends up
    // empty like the other file's.
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_TRUE(rows(db_.db(), QStringLiteral("select GRUPPO from ELENCOLIS")).isEmpty());
}

// The same simulated write fault is run once with each of the two named engine statuses. The
// sheets must stay as they were, and the second message must carry the simulated-fault marker.
TEST_F(ImportArchive, AWriteFailingForTheDiskOrTheConnectionEndsTheImportWithNothingChanged) {
    run(*old_, QStringLiteral("delete from SCHEDESCONTO"));
    sheet(*old_, "EXTRA", "AAA", 10);
    sheet(*old_, "EXTRA", "BBB", 20);
    sheet(*old_, "EXTRA", "CCC", 30);
    old_->close();
    // Only DEFAULT sheets survive here, so the check query sees nothing but the single EXTRA/OLD
    // row this test controls.
    run(db_.db(), QStringLiteral("delete from SCHEDESCONTO where IDSCHEDA <> 'DEFAULT'"));
    sheet(db_.db(), "EXTRA", "OLD", 99);
    const QString prima = QStringLiteral("select IDSCHEDA, SIGLA, SC1 from SCHEDESCONTO where IDSCHEDA <> 'DEFAULT'");
    for (const char* stato : {"isc_io_error", "isc_lost_db_connection"}) {
        SCOPED_TRACE(stato);
        messages_.clear();
        // Arms a simulated write fault on SCHEDESCONTO carrying the named engine status.
        kv::writefaults::arm(QStringLiteral("SCHEDESCONTO"), 3, kv::writefaults::statusByName(QString::fromLatin1(stato)));
        TImportaPersonalizzazioni imp(nullptr);
        imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
        // The fault is cleared before any assertion, so a failing ASSERT cannot leave it armed for
        // the next loop round or the next test.
        kv::writefaults::clear();
        ASSERT_EQ(messages_.size(), 2) << messages_.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages_.at(1).contains(QLatin1String("[guasto di scrittura simulato]"))) << messages_.at(1).toStdString();
        EXPECT_EQ(rows(db_.db(), prima), QStringList{"EXTRA|OLD|99"});
    }
}

// Three refusals in a row: answering No to the confirmation, cancelling the chooser, and choosing
// the archive already in use. None of them may change the sheets or leave a connection open.
TEST_F(ImportArchive, RefusalsEndTheImportWithoutChanges) {
    old_->close();
    const QStringList before = rows(db_.db(), QStringLiteral("select IDSCHEDA, SIGLA from SCHEDESCONTO order by ID"));
    TImportaPersonalizzazioni imp(nullptr);
    answers_ = {kv::mrNo};
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    // After a No the chooser is never opened.
    EXPECT_EQ(chooserCalls_, 0);
    chosen_.clear(); // cancelled
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    // Choosing the current database as the source must be refused as well.
    chosen_ = db_.databasePath(); // the archive in use
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    // Four messages in all over the three attempts: the two later confirmations are answered Yes
    // because the queue is empty by then.
    EXPECT_EQ(messages_.size(), 4);
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select IDSCHEDA, SIGLA from SCHEDESCONTO order by ID")), before);
    EXPECT_FALSE(imp.Connessione_OLD && imp.Connessione_OLD->isOpen());
}

// A Protocol in the Generale section switches the import to the client library. With the server
// set below, the connection attempt fails, yet the parameters still name the chosen file.
TEST_F(ImportArchive, ProtocolOnlyInTheGeneralSectionMakesAClientConnection) {
    old_->close();
    kv::IniFile ini(db_.configPath());
    const QString saved = ini.read(QStringLiteral("Generale"), QStringLiteral("Protocol"));
    ini.write(QStringLiteral("Generale"), QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
    // Pairs the Protocol with a server address, so the client library has a host to try.
    ini.write(QStringLiteral("Generale"), QStringLiteral("Server"), QStringLiteral("127.0.0.1/1"));
    ASSERT_TRUE(ini.save());
    TImportaPersonalizzazioni imp(nullptr);
    EXPECT_FALSE(imp.ApriConnessioneOld(other_));
    EXPECT_EQ(imp.DrvLinkVendorLib, QStringLiteral("fbclient.dll"));
    // The Database parameter is the file path as given, with no server prefix.
    EXPECT_EQ(kv::sqlParam(imp.Connessione_OLD->params(), QStringLiteral("Database")), other_);
    ini.deleteKey(QStringLiteral("Generale"), QStringLiteral("Protocol"));
    ini.deleteKey(QStringLiteral("Generale"), QStringLiteral("Server"));
    // A Protocol that was there before the test is put back; otherwise the key stays deleted.
    if (!saved.isEmpty()) ini.write(QStringLiteral("Generale"), QStringLiteral("Protocol"), saved);
    ASSERT_TRUE(ini.save());
    // Once the key is gone, the same file opens through the embedded library.
    EXPECT_TRUE(imp.ApriConnessioneOld(other_));
    EXPECT_EQ(imp.DrvLinkVendorLib, QStringLiteral("fbembed.dll"));
}

// The all-customisations command asks one question per import. The No refuses the sheets, the Yes
// runs the catalogue import, and so the chooser is opened only once.
TEST_F(ImportArchive, AllCustomisationsAskTwiceAndRunTheSecondAfterANo) {
    run(*old_, QStringLiteral("delete from ELENCOLIS"));
    run(*old_, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('LISTINO_BRENTI', 'XYZ', 'X')"));
    old_->close();
    const QStringList sheets = rows(db_.db(), QStringLiteral("select IDSCHEDA, SIGLA from SCHEDESCONTO order by ID"));
    answers_ = {kv::mrNo, kv::mrYes};
    TImportaPersonalizzazioni imp(nullptr);
    imp.importatuttelepersonalizzazioni1Click();
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_EQ(chooserCalls_, 1);
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select IDSCHEDA, SIGLA from SCHEDESCONTO order by ID")), sheets);
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO, SIGLA from ELENCOLIS")), QStringList{"LISTINO_BRENTI|XYZ"});
}

// For group G1 the other file's rows replace the current ones in both CONFIG_T and CONFIG_D. G2,
// which exists only in the current file, is left alone.
TEST_F(ImportArchive, LayoutsOfTheOtherFileReplaceTheirGroupsInBothTables) {
    // USER is quoted because it is a reserved word in SQL and must be read here as a column name.
    const char* t = "insert into CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG, \"USER\") values (:P0, :P1, 'TXT', :P2)";
    const char* d = "insert into CONFIG_D (GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D, CAMPO_CFG_D, POSIZIONE) "
                    "values (:P0, :P1, 'TXT', :P2, :P3)";
    run(*old_, QString::fromLatin1(t), {"G1", "NEW", "utente"});
    run(*old_, QString::fromLatin1(d), {"G1", "NEW", "CODICE", 1});
    run(db_.db(), QString::fromLatin1(t), {"G1", "OLD", "x"});
    run(db_.db(), QString::fromLatin1(d), {"G1", "OLD", "CODICE", 9});
    run(db_.db(), QString::fromLatin1(t), {"G2", "KEEP", "y"});
    old_->close();
    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ConfigurazioniEsterni);
    EXPECT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO_CFG, SIGLA_CFG, \"USER\" from CONFIG_T order by 1, 2")),
              (QStringList{"G1|NEW|utente", "G2|KEEP|y"}));
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO_CFG_D, SIGLA_CFG_D, POSIZIONE from CONFIG_D")),
              QStringList{"G1|NEW|1"});
}

TEST_F(ImportArchive, GroupsNamedLikeOtherTablesAreNotBroughtOver) {
    // The other file's catalogue and layouts name groups whose partitions would be the
    // configuration, the Metel group's, the sheets or the wholesaler's tables.
    run(*old_, QStringLiteral("delete from ELENCOLIS"));
    run(*old_, QStringLiteral("delete from CONFIG_T"));
    run(*old_, QStringLiteral("delete from CONFIG_D"));
    // The first four names are expected to be refused and MIEI to be imported. Only that split of
    // gruppi.mid(0, 4) against MIEI is checked below.
    const QStringList gruppi{"CONFIG", "MET", "SCHEDESCONTO", "AZIENDEBRENTI", "MIEI"};
    for (const QString& g : gruppi) {
        run(*old_, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values (:P0, 'ABB', 'x')"), {g});
        run(*old_, QStringLiteral("insert into CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG) values (:P0, 'ABB', 'XLS')"), {g});
        run(*old_, QStringLiteral("insert into CONFIG_D (GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D, CAMPO_CFG_D) values "
                                  "(:P0, 'ABB', 'XLS', 'CODICE')"),
            {g});
    }
    old_->close();
    run(db_.db(), QStringLiteral("delete from CONFIG_T"));
    run(db_.db(), QStringLiteral("delete from CONFIG_D"));
    // PROPRI exists only in the current layouts and must survive the layouts import.
    run(db_.db(), QStringLiteral("insert into CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG) values ('PROPRI', 'X', 'XLS')"));

    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ListiniAttivati);
    // The catalogue is replaced as a whole: the current rows are gone, and of the other file's
    // groups only MIEI arrives.
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO from ELENCOLIS")), QStringList{"MIEI"});
    ASSERT_EQ(messages_.size(), 2) << messages_.join(QLatin1Char('|')).toStdString(); // the question, then the report
    // The report lists each refused group after a carriage return, in the order the other file
    // gave them.
    for (const QString& g : gruppi.mid(0, 4)) EXPECT_TRUE(messages_[1].contains(QLatin1Char('\r') + g)) << g.toStdString();
    EXPECT_EQ(imp.GruppiRifiutati, gruppi.mid(0, 4));

    // The same instance is reused, so GruppiRifiutati and the connection carry over from the
    // catalogue import.
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ConfigurazioniEsterni);
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO_CFG from CONFIG_T order by 1")), (QStringList{"MIEI", "PROPRI"}));
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO_CFG_D from CONFIG_D")), QStringList{"MIEI"});
    // No table was made or changed for them.
    for (const char* t : {"CONFIG_0", "SCHEDESCONTO_0", "AZIENDEBRENTI_0"})
        EXPECT_EQ(rows(db_.db(), QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = '") +
                                     QLatin1String(t) + QLatin1Char('\'')),
                  QStringList{"0"});
}

// Checks the submenu's title and item order. A separator is written as "-", and the layouts item
// is there but hidden.
TEST_F(ImportArchive, MenuItemsInOrderWithTheLayoutsItemHidden) {
    QMenu parent;
    TImportaPersonalizzazioni imp(nullptr);
    QMenu* m = imp.CreaMenu(&parent);
    EXPECT_EQ(m->title(), QStringLiteral("Importazione dati da altro archivio"));
    QStringList items;
    for (QAction* a : m->actions())
        items.append(a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isVisible() ? "" : " (hidden)"));
    EXPECT_EQ(items, (QStringList{"importazione delle schede sconto",
                                  "importazione configurazioni listini esterni (hidden)",
                                  "importazione listini attivati", "-", "importa tutte le personalizzazioni"}));
}

} // namespace

// The current database already uses PROVA. The other file's spellings that differ only in case or
// trailing blanks must be refused, and within the other file only the first of two such spellings
// of a group is brought over.
TEST_F(ImportArchive, SpellingsTheDatabaseTakesForOneGroupAreNotBroughtOverBesideIt) {
    // The current database holds PROVA: its catalogue line, a sheet and a layout.
    const char* t = "insert into CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG, \"USER\") values (:P0, :P1, 'TXT', :P2)";
    // LISTINO carries the group name in sheets, so the comparison applies to sheets too.
    const char* s = "insert into SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SC1) values (0, :P0, :P1, :P2, :P3)";
    const char* e = "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values (:P0, :P1, 'x')";
    run(db_.db(), QStringLiteral("delete from ELENCOLIS"));
    run(db_.db(), QString::fromLatin1(e), {"PROVA", "ABB"});
    run(db_.db(), QString::fromLatin1(s), {"MIA", "PROVA", "ABB", 5});
    run(db_.db(), QString::fromLatin1(t), {"PROVA", "ABB", "mio"});
    // The other file spells it otherwise (letter case, a trailing blank), and holds two spellings
    // of another group.
    for (const char* tab : {"ELENCOLIS", "SCHEDESCONTO", "CONFIG_T", "CONFIG_D"})
        run(*old_, QStringLiteral("delete from ") + QLatin1String(tab));
    for (const auto& [g, sigla] : {std::pair{"Prova", "ABB"}, std::pair{"PROVA ", "XYZ"}, std::pair{"ALTRO", "QQQ"},
                                   std::pair{"altro", "RRR"}})
        run(*old_, QString::fromLatin1(e), {g, sigla});
    run(*old_, QString::fromLatin1(s), {"EXTRA", "Prova", "ABB", 10});
    run(*old_, QString::fromLatin1(s), {"EXTRA", "ALTRO", "QQQ", 20});
    run(*old_, QString::fromLatin1(t), {"PROVA ", "ABB", "loro"});
    old_->close();
    // char_length = 5 keeps only the exact spelling PROVA, so padded or differently cased rows
    // cannot be taken for the current group's rows.
    auto prova = [&] {
        return rows(db_.db(), QStringLiteral("select 'S', IDSCHEDA, SC1 from SCHEDESCONTO where LISTINO = 'PROVA' and "
                                             "char_length(LISTINO) = 5 union all select 'T', SIGLA_CFG, \"USER\" "
                                             "from CONFIG_T where GRUPPO_CFG = 'PROVA' and char_length(GRUPPO_CFG) = 5"));
    };
    const QStringList diProva = prova();
    // One sheet row ('S') and one layout row ('T') belong to PROVA before any import.
    ASSERT_EQ(diProva.size(), 2);

    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ConfigurazioniEsterni);
    // Among layouts only "PROVA " is refused. The current PROVA layout is the only row left in
    // CONFIG_T.
    EXPECT_EQ(imp.GruppiRifiutati, QStringList{"PROVA "});
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select count(*) from CONFIG_T")), QStringList{"1"});
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    // Among sheets "Prova" is refused, while EXTRA/ALTRO arrives because the current file has no
    // ALTRO.
    EXPECT_EQ(imp.GruppiRifiutati, QStringList{"Prova"});
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select LISTINO, SC1 from SCHEDESCONTO where IDSCHEDA = 'EXTRA'")),
              QStringList{"ALTRO|20"});
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::ListiniAttivati);
    // The catalogue refuses both spellings of PROVA, and also "altro" because "ALTRO" came first
    // in the same file. ALTRO|QQQ is the only row that remains.
    EXPECT_EQ(imp.GruppiRifiutati, (QStringList{"Prova", "PROVA ", "altro"}));
    EXPECT_EQ(rows(db_.db(), QStringLiteral("select GRUPPO, SIGLA from ELENCOLIS")), QStringList{"ALTRO|QQQ"});
    // The current PROVA sheet and layout keep their rows even though the catalogue was replaced.
    EXPECT_EQ(prova(), diProva);
    EXPECT_TRUE(messages_.last().contains(QStringLiteral("solo per maiuscole o spazi finali"))) << messages_.last().toStdString();
}

// Rows of the other archive that cannot be read end the import as a failure: the current
// sheets, layouts and catalogue stay as they were and an error is shown, never success.
TEST_F(ImportArchive, RowsOfTheOtherArchiveThatCannotBeReadLeaveEverythingAsItWas) {
    run(*old_, QStringLiteral("delete from SCHEDESCONTO"));
    for (const char* s : {"AAA", "BBB", "CCC", "DDD", "EEE"}) sheet(*old_, "DEFAULT", s, 10);
    run(*old_, QStringLiteral("delete from ELENCOLIS"));
    for (const char* s : {"AAA", "BBB", "CCC", "DDD"})
        run(*old_, QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('LISTINI_METEL', :P0, 'x')"),
            {QString::fromLatin1(s)});
    run(db_.db(), QStringLiteral("delete from SCHEDESCONTO"));
    sheet(db_.db(), "DEFAULT", "OLD", 99);
    run(db_.db(), QStringLiteral("delete from ELENCOLIS"));
    run(db_.db(), QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('LISTINI_METEL', 'ABB', 'ABB')"));
    old_->close();
    const QString schede = QStringLiteral("select IDSCHEDA, SIGLA, SC1 from SCHEDESCONTO order by SIGLA");
    const QString catalogo = QStringLiteral("select GRUPPO, SIGLA from ELENCOLIS order by SIGLA");
    const QStringList schedePrima = rows(db_.db(), schede), catalogoPrima = rows(db_.db(), catalogo);
    // One failing read: the import tag, a piece of the query text the fault is tied to, and the
    // row at which fetching fails.
    struct Caso {
        int tag;
        const char* guasto;
        int riga;
    };
    const Caso casi[] = {
        {TImportaPersonalizzazioni::SchedeSconto, "Select * from SCHEDESCONTO", 3},
        {TImportaPersonalizzazioni::SchedeSconto, "Select * from SCHEDESCONTO", 1},
        {TImportaPersonalizzazioni::SchedeSconto, "distinct(IDSCHEDA) from SCHEDESCONTO", 1},
        {TImportaPersonalizzazioni::ListiniAttivati, "Select * from ELENCOLIS", 2},
        {TImportaPersonalizzazioni::ListiniAttivati, "Select * from ELENCOLIS", 4},
    };
    for (const Caso& c : casi) {
        // Names the failing query and row, so a broken assertion inside the loop can be traced to
        // its case.
        SCOPED_TRACE(std::string(c.guasto) + " at " + std::to_string(c.riga));
        messages_.clear();
        TImportaPersonalizzazioni imp(nullptr);
        // Arms a fetch fault that fails the read of the given row in a query matching the given
        // text.
        kv::fb::setFetchFault(QString::fromLatin1(c.guasto), c.riga);
        imp.importazionedelleschedesconto1Click(c.tag);
        // The fault is cleared before the assertions, so an aborting check cannot leave it active.
        kv::fb::setFetchFault(QString(), 0);
        ASSERT_EQ(messages_.size(), 2) << messages_.join(QLatin1Char('|')).toStdString();
        // The error names the failing row, e.g. "row 3" for the third sheet.
        EXPECT_TRUE(messages_.last().contains(QStringLiteral("row %1").arg(c.riga))) << messages_.last().toStdString();
        EXPECT_EQ(rows(db_.db(), schede), schedePrima);
        EXPECT_EQ(rows(db_.db(), catalogo), catalogoPrima);
    }
    // Without the fault the same import brings the rows over.
    messages_.clear();
    TImportaPersonalizzazioni imp(nullptr);
    imp.importazionedelleschedesconto1Click(TImportaPersonalizzazioni::SchedeSconto);
    EXPECT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString();
    // All five DEFAULT sheets of the other file replace the single current OLD sheet.
    EXPECT_EQ(rows(db_.db(), schede).size(), 5);
}
