// A database that fails while its rows are read (a fetch at a chosen row, a blob segment, a
// connection ended from outside) is never taken for the end of the rows: the cursor ends with an
// error every loop sees, and every export and host answer built on it answers its failure and
// leaves the earlier file as it was.
#include "database/UDMQuillon.h"
#include "database/UEsportaBrenti.h"
#include "database/UEsportaDataSet.h"
#include "database/UEsportaFamiglie.h"
#include "database/UEsportaGrossista.h"
#include "database/UEsportaMetel.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UHostEsporta.h"
#include "database/UHostQuery.h"
#include "database/USchedeScontoTesto.h"
#include "platform/data/FetchFaults.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// The group whose articles are generated in setup and whose maker ABB is listed in ELENCOLIS; the
// tests read those rows back from MET_A and expect kArticoli of them.
const QString kGruppo = QStringLiteral("LISTINI_METEL");
// Rows generated for each list: the fetch faults at rows 150 and kArticoli (300) fall inside them,
// row 302 falls past the end.
constexpr int kArticoli = 300;

// A fault made for the test, removed when it goes.
struct Guasto {
    // Arms a fetch fault for statements matching testo at row riga; the destructor disarms it with
    // an empty text and row 0, so the scope of a Guasto decides which calls fail, and a failed
    // EXPECT inside that scope still leaves the next statements unaffected.
    Guasto(const QString& testo, int riga) { kv::fb::setFetchFault(testo, riga); }
    ~Guasto() { kv::fb::setFetchFault(QString(), 0); }
};
// Same pattern as Guasto, for the reading of a blob's segment number segmento instead of a row.
struct GuastoBlob {
    GuastoBlob(const QString& testo, int segmento) { kv::fb::setBlobFault(testo, segmento); }
    ~GuastoBlob() { kv::fb::setBlobFault(QString(), 0); }
};

// Answers the marker "<missing>" when the file cannot be opened, so a comparison with expected
// content fails visibly instead of matching an empty file.
QByteArray contenuto(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE here returns only from this helper, not from the calling test, which then goes on
// without the file written.
void scrivi(const QString& path, const QByteArray& dati) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

// True only when f throws a std::exception; a normal return gives false, and other exception types
// pass through to the test.
bool lancia(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// One TestDatabase is shared by the whole suite through the static t_, so data written in
// SetUpTestSuite is seen by every test; each test gets its own temporary folder and its own
// message and lost-connection hooks.
class GuastiLettura : public ::testing::Test {
protected:
    // Builds the shared data once: articles for kGruppo and for LISTINO_BRENTI, list entries,
    // three discount sheets, the blob table and at least three AZIENDEMETEL rows; several faults
    // below sit at row 2 or 3, so each of these tables needs that many matching rows.
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase();
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        kvtest::OpzioniArticoli o;
        o.quanti = kArticoli;
        o.sigle = {QStringLiteral("ABB")};
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(t_->db(), kvtest::GeneraArticoli(kGruppo, o), &errore)) << errore.toStdString();
        // The edition's own lists too.
        t_->dm()->CreaTabellaListino(QStringLiteral("LISTINO_BRENTI"));
        ASSERT_TRUE(kvtest::ScriviArticoli(t_->db(), kvtest::GeneraArticoli(QStringLiteral("LISTINO_BRENTI"), o), &errore))
            << errore.toStdString();
        // SCHEDESCONTO is emptied before the three sheets PRIMA, SECONDA and TERZA are inserted,
        // so only these three are there; the three IDROTERMO_Orvik entries give the
        // non-LISTINI_METEL queries enough rows to reach a fault at row 2.
        kv::SqlDatabase& db = t_->db();
        for (const char* sql :
             {"INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('LISTINI_METEL', 'ABB', 'ABB SPA')",
              "INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('IDROTERMO_Orvik', 'ID1', 'UNO')",
              "INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('IDROTERMO_Orvik', 'ID2', 'DUE')",
              "INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('IDROTERMO_Orvik', 'ID3', 'TRE')",
              "DELETE FROM SCHEDESCONTO",
              "INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SC1) VALUES (0, 'PRIMA', 'LISTINI_METEL', 'ABB', 10)",
              "INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SC1) VALUES (0, 'SECONDA', 'LISTINI_METEL', 'ABB', 20)",
              "INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SC1) VALUES (0, 'TERZA', 'LISTINI_METEL', 'ABB', 30)",
              "CREATE TABLE T_BLOB (ID INTEGER, B BLOB SUB_TYPE 0, M BLOB SUB_TYPE TEXT)"})
            ASSERT_TRUE(EseguiSQL(QString::fromLatin1(sql), db)) << sql << ": " << db.lastError().toStdString();
        // AZIENDEMETEL may already hold rows, so AAA, BBB and CCC are inserted only when fewer
        // than three exist.
        kv::SqlQuery az(db, QStringLiteral("select count(*) from AZIENDEMETEL"));
        ASSERT_TRUE(az.open());
        if (az.value(0).toInt() < 3)
            for (const char* s : {"AAA", "BBB", "CCC"})
                ASSERT_TRUE(EseguiSQL(QStringLiteral("INSERT INTO AZIENDEMETEL (SIGLA, RAGSOC) VALUES ('%1', 'DITTA %1')")
                                          .arg(QLatin1String(s)),
                                      db))
                    << db.lastError().toStdString();
    }
    // Runs after the last test of the suite; t_ is set back to null so nothing uses the deleted
    // database.
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    // The dialog hook records each message text and answers mrOk through a comma expression, so no
    // dialog waits for a user; the lost-connection handler records each error text. The previous
    // handlers are kept for TearDown.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) { return messaggi_ << r.text, int(kv::mrOk); });
        perdita_ = kv::setLostConnectionHandler([this](const QString& e) { perdite_ << e; });
    }
    // Puts back the handlers saved in SetUp, so the recording lambdas, which capture this, are not
    // called after the fixture is gone.
    void TearDown() override {
        kv::setMessageDlgHook(previous_);
        kv::setLostConnectionHandler(perdita_);
    }
    static kv::SqlDatabase& db() { return t_->db(); }

    static inline kvtest::TestDatabase* t_ = nullptr;
    // Removed with the fixture, so each test starts with an empty folder.
    QTemporaryDir dir_;
    kv::MessageHandler previous_;
    kv::LostConnectionHandler perdita_;
    // Texts collected by the hooks set in SetUp: shown messages and lost-connection reports.
    QStringList messaggi_, perdite_;
};

} // namespace

// For each riga the fault stops the rows just before it: at row 150, 149 rows are read and the
// cursor then ends in error; at row 300, 299 rows are read.
TEST_F(GuastiLettura, AFailedFetchEndsTheRowsWithAnErrorNeverWithTheirEnd) {
    const QString sql = QStringLiteral("select SIGLACODICE from MET_A order by SIGLACODICE");
    for (int riga : {1, 2, 150, kArticoli}) {
        Guasto g(QStringLiteral("from MET_A order by"), riga);
        kv::SqlQuery q(db(), sql);
        const bool aperta = q.open();
        int lette = 0;
        // With the fault at row 1 the open itself can fail; lette then stays 0, which is still
        // riga - 1.
        if (aperta)
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) ++lette;
        EXPECT_EQ(lette, riga - 1) << riga;
        EXPECT_TRUE(q.isError()) << riga;
        EXPECT_TRUE(q.eof()) << riga;
        // The error text names the failing row, e.g. "row 150".
        EXPECT_TRUE(q.lastError().contains(QStringLiteral("row %1").arg(riga))) << q.lastError().toStdString();
        EXPECT_EQ(q.errorText(), q.lastError());
        // After the error no value is returned and the cursor does not move on.
        EXPECT_TRUE(q.value(0).isNull());
        EXPECT_FALSE(q.next());
        // The error stays through a close, until the statement runs again.
        q.close();
        EXPECT_TRUE(q.isError());
    }
    // The fault past the last row changes nothing; without a fault the rows are all there.
    {
        // Row 302 is never fetched from 300 rows, so the armed fault must leave the result whole
        // and error-free.
        Guasto g(QStringLiteral("from MET_A order by"), kArticoli + 2);
        kv::SqlQuery q(db(), sql);
        ASSERT_TRUE(q.open());
        int lette = 0;
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) ++lette;
        EXPECT_EQ(lette, kArticoli);
        EXPECT_FALSE(q.isError()) << q.lastError().toStdString();
    }
    // A count that fails is an error too, not a count.
    {
        // The fault is armed only after a successful open, so it is recordCount's own fetching
        // that meets row 10.
        kv::SqlQuery q(db(), sql);
        ASSERT_TRUE(q.open());
        Guasto g(QStringLiteral("from MET_A order by"), 10);
        q.recordCount();
        EXPECT_TRUE(q.isError());
    }
    // With no fault armed the same count is exactly the generated rows.
    kv::SqlQuery q(db(), sql);
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), kArticoli);
    EXPECT_FALSE(q.isError());
}

// KELVARA_GUASTO_FETCH holds "text:row"; here the text is in upper case yet the statement's "from
// MET_A where SIGLA" is expected to fail, so the match ignores case; rows 1 to 4 are read and row
// 5 fails.
TEST_F(GuastiLettura, TheFaultIsChosenByTheEnvironmentToo) {
    qputenv("KELVARA_GUASTO_FETCH", "FROM MET_A WHERE SIGLA:5");
    kv::SqlQuery q(db(), QStringLiteral("select SIGLACODICE from MET_A where SIGLA = 'ABB'"));
    int lette = 0;
    if (q.open())
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) ++lette;
    // Cleared right after the loop so no later statement in this process meets the fault.
    qunsetenv("KELVARA_GUASTO_FETCH");
    EXPECT_EQ(lette, 4);
    EXPECT_TRUE(q.isError());
    // Malformed values make no fault.
    for (const char* v : {"", "FROM MET_A", "FROM MET_A:x", ":3", "FROM MET_A:0", "FROM MET_A:-2"}) {
        qputenv("KELVARA_GUASTO_FETCH", v);
        EXPECT_FALSE(kv::fb::fetchFault().matches(QStringLiteral("select * FROM MET_A"))) << v;
    }
    qunsetenv("KELVARA_GUASTO_FETCH");
}

TEST_F(GuastiLettura, ABlobThatCannotBeReadWholeIsAnErrorNeverAPartOfIt) {
    // 70000 bytes with the varying pattern i*7+3, e.g. byte 1 is 10; segments 1, 2 and 4 are all
    // expected to be reached below, so the value spans at least four segments.
    QByteArray grande(70000, '\0');
    for (int i = 0; i < grande.size(); ++i) grande[i] = char(i * 7 + 3);
    const QString testo = QString(40000, QLatin1Char('z'));
    kv::SqlQuery ins(db(), QStringLiteral("insert into T_BLOB (ID, B, M) values (1, :B, :M)"));
    ins.bindValue(QStringLiteral("B"), grande);
    ins.bindValue(QStringLiteral("M"), testo);
    ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();

    const QString sql = QStringLiteral("select ID, B, M from T_BLOB");
    {
        // Without a fault both blobs come back whole, which makes the null values below come only
        // from the fault.
        kv::SqlQuery q(db(), sql);
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.value(1).toByteArray(), grande);
        EXPECT_EQ(q.value(2).toString(), testo);
        EXPECT_FALSE(q.isError());
    }
    // Whatever segment fails, the blob is null rather than its first segments, while the ID column
    // of the same row is still read.
    for (int segmento : {1, 2, 4}) {
        GuastoBlob g(QStringLiteral("from T_BLOB"), segmento);
        kv::SqlQuery q(db(), sql);
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_TRUE(q.value(1).isNull()) << segmento;
        EXPECT_TRUE(q.isError()) << segmento;
        // The error names the segment, e.g. "segment 2".
        EXPECT_TRUE(q.lastError().contains(QStringLiteral("segment %1").arg(segmento))) << q.lastError().toStdString();
        // The loop over the rows ends with the error.
        EXPECT_FALSE(q.next());
        EXPECT_TRUE(q.eof());
    }
    // An export of the table fails and leaves the earlier file.
    GuastoBlob g(QStringLiteral("from T_BLOB"), 2);
    const QString nf = dir_.filePath(QStringLiteral("blob.csv"));
    // The export must keep this content when it fails.
    scrivi(nf, "earlier\r\n");
    // Only ID and the text blob M are selected, and M is the blob whose segment 2 fails.
    kv::SqlQuery q(db(), QStringLiteral("select ID, M from T_BLOB"));
    ASSERT_TRUE(q.open());
    // The text blob is not written by the export; reading it is still part of the rows.
    q.value(1);
    // With the cursor already in error the export answers false and writes nothing over the
    // earlier file.
    EXPECT_FALSE(EsportaDataSet(q, nf, QStringLiteral("CSV"), QStringLiteral(";"), QStringLiteral("\""), false));
    EXPECT_EQ(contenuto(nf), "earlier\r\n");
    // Leaves T_BLOB empty for any later run of the blob insert in the same database.
    ASSERT_TRUE(EseguiSQL(QStringLiteral("delete from T_BLOB"), db()));
}

TEST_F(GuastiLettura, ACursorWhoseConnectionIsEndedFromOutsideEndsWithTheError) {
    kv::SqlDatabase vittima;
    // A separate connection, so ending it leaves the shared connection and the other tests
    // untouched.
    ASSERT_TRUE(vittima.openFile(t_->databasePath())) << vittima.lastError().toStdString();
    // The server's id of this connection, needed to end it from another one.
    kv::SqlQuery id(vittima, QStringLiteral("select current_connection from rdb$database"));
    ASSERT_TRUE(id.open());
    const qint64 numero = id.value(0).toLongLong();
    id.close();
    // Many rows: a cross join of a system table with itself.
    kv::SqlQuery q(vittima, QStringLiteral("select a.rdb$type from rdb$types a cross join rdb$types b"));
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();
    int lette = 0;
    for (bool ok = q.first(); ok && lette < 50; ok = q.next()) ++lette;
    {
        // In Firebird, deleting an attachment's row from mon$attachments ends that connection;
        // this is done from a second connection, which is closed at the end of the block.
        std::unique_ptr<kv::SqlDatabase> altra = t_->openConnection();
        ASSERT_TRUE(altra);
        kv::SqlQuery d(*altra, QStringLiteral("delete from mon$attachments where mon$attachment_id = :A"));
        d.bindValue(QStringLiteral("A"), numero);
        ASSERT_TRUE(d.exec()) << d.lastError().toStdString();
    }
    bool avanti = true;
    // Reads on until next answers false or eof is reached; the cap of 10000000 steps keeps the
    // loop finite whatever the cursor answers.
    for (int n = 0; n < 10000000 && avanti && !q.eof(); ++n) avanti = q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.isError());
    EXPECT_FALSE(q.lastError().isEmpty());
    // The lost-connection handler set in SetUp must have been called.
    EXPECT_FALSE(perdite_.isEmpty()) << "the lost connection is reported";
}

// Each export and host extraction on a fetch that fails on the way: its failure answer, the
// earlier file unchanged, and no temporary file left.
TEST_F(GuastiLettura, EveryExportAndExtractionAnswersTheFailureAndKeepsTheEarlierFile) {
    TDMQuillon& dm = *t_->dm();
    // Fault text matched by the plain article exports; the rows chosen for it range from 1 to 299
    // of the 300.
    const QString articoli = QStringLiteral("SELECT * FROM MET_A");
    OpzioniEstraiConScheda plarko;
    plarko.variantePlarko = true;
    OpzioniEstraiConScheda is2014;
    is2014.is_2014 = true;
    // Source file for ElaboraFile, holding the single code ABB.
    const QString sorgente = dir_.filePath(QStringLiteral("codici.txt"));
    scrivi(sorgente, "ABB\r\n");
    // Builds a new one-row list table, group kGruppo, maker ABB, marked S in SELEZIONATO, for the
    // Metel and wholesaler exports; each run calls it for a table of its own.
    auto elenco = [] {
        auto t = std::make_unique<kv::MemTable>(QStringLiteral("TLis"));
        t->setFields({kv::FieldDef::str(QStringLiteral("GRUPPO"), 40), kv::FieldDef::str(QStringLiteral("SIGLA"), 10),
                      kv::FieldDef::str(QStringLiteral("DENOMINAZIONE"), 60),
                      kv::FieldDef::str(QStringLiteral("SELEZIONATO"), 1)});
        t->open();
        t->append();
        t->setValue(QStringLiteral("GRUPPO"), kGruppo);
        t->setValue(QStringLiteral("SIGLA"), QStringLiteral("ABB"));
        t->setValue(QStringLiteral("DENOMINAZIONE"), QStringLiteral("ABB SPA"));
        t->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("S"));
        t->post();
        return t;
    };
    const std::vector<ListinoBrenti> brenti = {{QStringLiteral("ABB"), QStringLiteral("ABB SPA"), QDate(2024, 1, 1)}};
    // delimitato keeps the default layout, fisso sets tracciato 1; the matching file names come
    // from FileArticoliBrenti and FileFamiglieBrenti with 0 or 1.
    ModalitaBrenti delimitato, fisso;
    fisso.tracciato = 1;
    // A case pairs a run under the fault with the same run without it; exports that throw report
    // failure through lancia, the others through their answer ("ERRORE", -1 or false).
    struct Caso {
        const char* nome;
        QString guasto; // the statement that fails
        int riga;
        std::function<bool(const QString&)> fallita; // runs the export; true when it answered failure
        std::function<bool(const QString&)> riuscita; // the same without the fault: true on success
        QString file = {}; // the export's own file name in the folder (empty: one of the test's)
    };
    // The inner lambda copies tipo by value, since it is a parameter of the outer lambda and would
    // be gone when the inner one runs; each run opens a fresh query over the articles.
    auto dataset = [&](const char* tipo) {
        return [&, tipo](const QString& f) {
            kv::SqlQuery q(db(), QStringLiteral("SELECT * FROM MET_A order by SIGLACODICE"));
            return q.open() && EsportaDataSet(q, f, QString::fromLatin1(tipo), QStringLiteral(";"), QStringLiteral("\""), true);
        };
    };
    const std::vector<Caso> casi = {
        {"Estrai CSV (EsportaDataSet)", articoli, 150, [&](const QString& f) { return !dataset("CSV")(f); }, dataset("CSV")},
        {"Estrai TXT (EsportaDataSet)", articoli, 2, [&](const QString& f) { return !dataset("TXT")(f); }, dataset("TXT")},
        {"EstraiConScheda CSV", articoli, 150,
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "PRIMA") == "ERRORE"; },
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "PRIMA") == "OK"; }},
        {"EstraiConScheda TXT", articoli, 1,
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "TXT", f, "") == "ERRORE"; },
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "TXT", f, "") == "OK"; }},
        {"EstraiConScheda customer variant", articoli, 299,
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "", plarko) == "ERRORE"; },
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "", plarko) == "OK"; }},
        {"EstraiConScheda 2014", articoli, 100,
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "TXT", f, "", is2014) == "ERRORE"; },
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "TXT", f, "", is2014) == "OK"; }},
        {"EstraiConScheda, the sheet's rows", QStringLiteral("FROM SCHEDESCONTO WHERE IDSCHEDA"), 1,
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "PRIMA") == "ERRORE"; },
         [&](const QString& f) { return EstraiConScheda(db(), kGruppo, "ABB", "CSV", f, "PRIMA") == "OK"; }},
        {"GetSigleProduttori", QStringLiteral("from AZIENDEMETEL A left join"), 2,
         [&](const QString& f) { return GetSigleProduttori(db(), f) == -1; },
         [&](const QString& f) { return GetSigleProduttori(db(), f) == 1; }},
        {"GetSigleProduttori, the maker's lists", QStringLiteral("from ELENCOLIS where GRUPPO = :G"), 2,
         [&](const QString& f) { return GetSigleProduttori(db(), f) == -1; },
         [&](const QString& f) { return GetSigleProduttori(db(), f) == 1; }},
        {"GetSigleProduttoriNoMetel", QStringLiteral("GRUPPO<>'LISTINI_METEL'"), 2,
         [&](const QString& f) { return GetSigleProduttoriNoMetel(db(), f) == -1; },
         [&](const QString& f) { return GetSigleProduttoriNoMetel(db(), f) == 1; }},
        {"GetElencoSchedeSco_csv", QStringLiteral("IDSCHEDA from SCHEDESCONTO"), 2,
         [&](const QString& f) { return GetElencoSchedeSco_csv(db(), f) == "ERRORE"; },
         [&](const QString& f) { return GetElencoSchedeSco_csv(db(), f) == "OK"; }},
        {"GetElencoListini2", QStringLiteral("GRUPPO,FILETIPO"), 2,
         [&](const QString& f) { return !GetElencoListini2(db(), f); },
         [&](const QString& f) { return GetElencoListini2(db(), f); }},
        {"ElaboraFile", QStringLiteral("SIGLACODICE starting with"), 40,
         [&](const QString& f) { return lancia([&] { ElaboraFile(db(), sorgente, f); }); },
         [&](const QString& f) { return ElaboraFile(db(), sorgente, f) == "OK"; }},
        {"EsportaFormatoMetel", articoli, 120,
         [&](const QString& f) {
             // The list table lives only for this run, after the export has been called.
             auto t = elenco();
             return lancia([&] { EsportaFormatoMetel(dm, *t, f); });
         },
         [&](const QString& f) {
             auto t = elenco();
             return EsportaFormatoMetel(dm, *t, f) == "OK";
         }},
        {"EsportaListinoGrossista", articoli, 120,
         [&](const QString& f) {
             auto t = elenco();
             return lancia([&] { EsportaListinoGrossista(dm, *t, f); });
         },
         [&](const QString& f) {
             auto t = elenco();
             return EsportaListinoGrossista(dm, *t, f) == "OK";
         }},
        {"EsportaArticoliBrenti", QStringLiteral("FROM LISTINO_BRENTI_A WHERE"), 150,
         [&](const QString&) { return lancia([&] { EsportaArticoliBrenti(db(), "BRENTI", brenti, delimitato, dir_.path()); }); },
         [&](const QString&) { return !lancia([&] { EsportaArticoliBrenti(db(), "BRENTI", brenti, delimitato, dir_.path()); }); },
         FileArticoliBrenti("BRENTI", 0)},
        {"EsportaArticoliBrenti fixed width", QStringLiteral("FROM LISTINO_BRENTI_A WHERE"), 2,
         [&](const QString&) { return lancia([&] { EsportaArticoliBrenti(db(), "BRENTI", brenti, fisso, dir_.path()); }); },
         [&](const QString&) { return !lancia([&] { EsportaArticoliBrenti(db(), "BRENTI", brenti, fisso, dir_.path()); }); },
         FileArticoliBrenti("BRENTI", 1)},
        {"EsportaFamiglieBrenti", QStringLiteral("select distinct cod_famsco"), 3,
         [&](const QString&) { return lancia([&] { EsportaFamiglieBrenti(db(), "BRENTI", brenti, fisso, dir_.path()); }); },
         [&](const QString&) { return !lancia([&] { EsportaFamiglieBrenti(db(), "BRENTI", brenti, fisso, dir_.path()); }); },
         FileFamiglieBrenti("BRENTI", 1)},
    };
    // Without a file of its own, a case writes to its name with spaces turned into underscores
    // plus ".out", e.g. "Estrai_CSV_(EsportaDataSet).out"; the Brenti exports write into the
    // folder under their own names.
    for (const Caso& c : casi) {
        const QString nf = c.file.isEmpty()
                               ? dir_.filePath(QString::fromLatin1(c.nome).replace(u' ', u'_') + QStringLiteral(".out"))
                               : dir_.filePath(c.file);
        // Each case starts from this content, so a changed or missing file shows the failed run
        // wrote over it.
        scrivi(nf, "the earlier export\r\n");
        {
            // The fault lives only for this block, so the success run below reads every row.
            Guasto g(c.guasto, c.riga);
            EXPECT_TRUE(c.fallita(nf)) << c.nome;
        }
        EXPECT_EQ(contenuto(nf), "the earlier export\r\n") << c.nome;
        // QStringList::filter keeps every name containing the file's name, so a count of exactly 1
        // means only the file itself is there.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(nf).fileName()).size(), 1)
            << c.nome << ": no temporary file stays";
        // Without the fault the same export succeeds and replaces the file.
        EXPECT_TRUE(c.riuscita(nf)) << c.nome;
        // The success run must change the file, which shows the unchanged content above came from
        // the failure and not from an export that writes nothing.
        EXPECT_NE(contenuto(nf), "the earlier export\r\n") << c.nome;
    }
}

// The answers that are texts: their failure answers, never a part of the list.
TEST_F(GuastiLettura, TheHostsListAnswersSayTheFailure) {
    // Fault text matched by the two memory-table loaders, which read articles.
    const QString articoli = QStringLiteral("SELECT SIGLACODICE, DESCRIZIONE FROM MET_A");
    // Each case answers true when the call reports the failure: an error text, an empty list, a
    // false answer or an exception.
    struct Caso {
        const char* nome;
        QString guasto;
        std::function<bool()> fallita;
    };
    const std::vector<Caso> casi = {
        {"GetElencoListini", QStringLiteral("GRUPPO from ELENCOLIS"), [&] { return GetElencoListini(db()) == kErroreTraVirgolette; }},
        {"GetSigleListino", QStringLiteral("SIGLA from ELENCOLIS where GRUPPO"),
         [&] { return GetSigleListino(db(), QStringLiteral("IDROTERMO_Orvik")) == kErroreTraVirgolette; }},
        {"GetElencoSchedeSco", QStringLiteral("IDSCHEDA from SCHEDESCONTO"), [&] { return GetElencoSchedeSco(db()) == kErroreTraVirgolette; }},
        {"GetElencoSchedeScontoSemplice", QStringLiteral("IDSCHEDA from SCHEDESCONTO"),
         [&] { return GetElencoSchedeScontoSemplice(db()) == QLatin1String("errore"); }},
        {"Listino2Sigle", QStringLiteral("SIGLA from MET_A"), [&] { return Listino2Sigle(db(), kGruppo).isEmpty(); }},
        {"EsportaSchedaSconti", QStringLiteral("FROM SCHEDESCONTO WHERE IDSCHEDA"),
         [&] { return lancia([&] { EsportaSchedaSconti(db(), QStringLiteral("PRIMA")); }); }},
        {"CaricaListaDaQuery", QStringLiteral("GRUPPO as GGG"),
         [&] {
             QStringList l;
             // The list is filled from the column named GGG; the fault at row 2 must give false.
             return !CaricaListaDaQuery(QStringLiteral("select GRUPPO as GGG from ELENCOLIS"), db(), l, nullptr, "GGG");
         }},
        {"CaricaQueryInMemTable", articoli,
         [&] {
             kv::MemTable t;
             OpzioniCaricaQuery o;
             o.senzaGauge = true;
             o.creaStruttura = true;
             // senzaGauge and creaStruttura are set so the load runs with no progress window and
             // builds the table's fields from the query.
             return !CaricaQueryInMemTable(articoli, db(), t, o);
         }},
        {"CopiaDataSetInMemTable", articoli,
         [&] {
             // The test does not open this query; the fault still has to reach
             // CopiaDataSetInMemTable.
             kv::SqlQuery q(db(), articoli);
             kv::MemTable t;
             t.setFields({kv::FieldDef::str(QStringLiteral("SIGLACODICE"), 30)});
             return !CopiaDataSetInMemTable(t, q);
         }},
    };
    for (const Caso& c : casi) {
        // Row 2 for every case, so a list that stops after its first row is not taken for a
        // complete one; each query here has at least two rows from setup.
        Guasto g(c.guasto, 2);
        EXPECT_TRUE(c.fallita()) << c.nome;
    }
}

// The families' file of a list: its older file is deleted first (so nothing of it can stay), and
// a fetch that fails raises and leaves no file, never a part of the families.
TEST_F(GuastiLettura, TheFamiliesFileOfAFailedReadIsNotWritten) {
    // Both family files, FSC and FST, through the same function.
    for (const char* suff : {"FSC", "FST"}) {
        const QString nf = dir_.filePath(QStringLiteral("famiglie_%1.txt").arg(QLatin1String(suff)));
        {
            // A fault at row 3 gives two families read before the failure, which must not end up
            // in a file.
            Guasto g(QStringLiteral("Select distinct SIGLA, COD_FAM"), 3);
            EXPECT_TRUE(lancia([&] { EstraiFSTFSC(db(), nf, kGruppo, QStringLiteral("ABB"), QLatin1String(suff)); })) << suff;
        }
        // No file at all is left, not even the two families read before the fault.
        EXPECT_FALSE(QFile::exists(nf)) << suff;
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(nf).fileName()).size(), 0)
            << suff << ": no temporary file stays";
        // Without the fault the same call succeeds and the file exists.
        EXPECT_TRUE(EstraiFSTFSC(db(), nf, kGruppo, QStringLiteral("ABB"), QLatin1String(suff)));
        EXPECT_TRUE(QFile::exists(nf)) << suff;
    }
}
