// Every import that writes through the bulk writer, failed at one of its rows by an error that is
// not about the row (a full disk, a lost connection): the import answers failure, the earlier
// rows and dates stay, nothing is recorded as up to date. Next to it, a row refused for its own
// value: the import completes with the row counted.
#include "database/UDownload.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/WriteFaults.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/GrossistaFixture.h"
#include "tests/support/MetelFixture.h"
#include "tests/update/ListinoXlsFixture.h"
#include "update/UAggioListiniMetel.h"
#include "update/UAziendeMetel.h"
#include "update/UImportaListinoXLS.h"
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ibase.h>
#include <memory>

using namespace kelvara;

namespace {

// Every prepared earlier state is dated kPrima, and each vecchi* check expects it still; a date
// moved to kOggi or to a list's own date would show that a failed import recorded itself as up to
// date.
const QDate kPrima(2024, 1, 10);
const QDate kOggi(2024, 5, 17);

// Each test gets a fresh temporary folder and grossista database. Helpers come in threes per
// import: prepara* stores an earlier state, often with a real import, importa* runs the import
// under test, and vecchi* checks that the earlier rows and dates are still there.
class ErroriImport : public ::testing::Test {
protected:
    void SetUp() override {
        kv::writefaults::clear();
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
        t_->dm()->SetBrentiFolders();
        base_ = dir_.path() + "/BRENTILIS";
        temp_ = dir_.path() + "/TEMP";
        lista_ = dir_.path() + "/server/src";
        for (const QString& d : {base_, temp_, lista_}) QDir().mkpath(d);
        // The importers live for the whole test and are reused by every case, so fields such as
        // LastErrorSconti or RigheScartate hold what the latest call left.
        brenti_ = std::make_unique<TImportaBrenti>(*t_->dm(), db(), base_);
        metel_ = std::make_unique<TAggioListiniMetel>(db(), dl_, temp_, "http://127.0.0.1:1/");
        xls_ = std::make_unique<TImportaListinoXLS>(db(), "BRENTI");
        // Every message box is answered mrOk and its text kept in messaggi_, so an import that
        // asks the user never waits; the earlier hook is kept for TearDown.
        prevMsg_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override {
        kv::writefaults::clear();
        kv::setMessageDlgHook(prevMsg_);
    }
    kv::SqlDatabase& db() { return t_->db(); }
    // Parameters are named :P0, :P1 and so on, bound from v in order. A failed statement is a
    // fatal assertion that returns only from this helper, so callers wrap the prepara* helpers in
    // ASSERT_NO_FATAL_FAILURE.
    void sql(const QString& s, const QVariantList& v = {}) {
        kv::SqlQuery q(db(), s);
        for (int i = 0; i < v.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), v[i]);
        ASSERT_TRUE(q.exec()) << s.toStdString() << ": " << q.lastError().toStdString();
    }
    // Gives the first column of the first row, or a null QVariant when the query fails or finds no
    // row; that reads as 0 or an invalid date, so a missing row fails the comparison.
    QVariant uno(const QString& s, const QVariantList& v = {}) {
        kv::SqlQuery q(db(), s);
        for (int i = 0; i < v.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), v[i]);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    QString file(const QString& nome, const QStringList& righe) {
        const QString p = base_ + "/" + nome;
        EXPECT_TRUE(kvtest::ScriviFileBrenti(p, righe));
        return p;
    }

    // --- Metel ---------------------------------------------------------------------------
    bool importaMetel(int righe, const QDate& oggi) {
        QStringList l;
        for (int i = 0; i < righe; ++i) l << kvtest::RigaMET(kvtest::ArticoloMET("ABC", i));
        const QString z = kvtest::ScriviZipMET(dir_.path() + "/metel", "ABC", l);
        QFile::remove(metel_->NomeArchivio("ABC"));
        EXPECT_TRUE(QFile::copy(z, metel_->NomeArchivio("ABC")));
        metel_->Oggi = oggi;
        return metel_->ImportaArchivio("ABC", metel_->NomeArchivio("ABC"));
    }
    // The earlier state: 10 articles imported as on kPrima, then every description rewritten to
    // VECCHIA, so any row the failing import replaces before its fault shows up in vecchiMetel.
    void preparaMetel() {
        sql("delete from MET_A where SIGLA='ABC'");
        sql("update or insert into ELENCOLIS (GRUPPO, SIGLA, ULTIMOAGGIORNAMENTO) values ('LISTINI_METEL', 'ABC', :P0) "
            "matching (GRUPPO, SIGLA)", {kPrima});
        sql("update or insert into AZIENDEMETEL (SIGLA, DATAULTDWL) values ('ABC', :P0) matching (SIGLA)", {kPrima});
        ASSERT_TRUE(importaMetel(10, kPrima)) << metel_->CodiceErrore;
        sql("update MET_A set DESCRIZIONE='VECCHIA' where SIGLA='ABC'");
        // Dates are set again after the import, so the checked values are kPrima whatever the
        // import itself stored.
        sql("update ELENCOLIS set ULTIMOAGGIORNAMENTO=:P0 where SIGLA='ABC'", {kPrima});
        sql("update AZIENDEMETEL set DATAULTDWL=:P0 where SIGLA='ABC'", {kPrima});
    }
    void vecchiMetel() {
        EXPECT_EQ(metel_->CodiceErrore, 312);
        EXPECT_FALSE(metel_->Errore.isEmpty());
        EXPECT_EQ(uno("select count(*) from MET_A where SIGLA='ABC'").toInt(), 10);
        EXPECT_EQ(uno("select count(*) from MET_A where SIGLA='ABC' and DESCRIZIONE='VECCHIA'").toInt(), 10);
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABC'").toDate(), kPrima);
        EXPECT_EQ(uno("select DATAULTDWL from AZIENDEMETEL where SIGLA='ABC'").toDate(), kPrima);
    }

    // --- the maker's manufacturer list ----------------------------------------------------
    bool importaMarche(int righe, QString* e) {
        // Codes run M00, M01, … (i padded to two digits), so of 40 rows the first five are the
        // codes preparaMarche stored.
        QList<QVariantList> r;
        for (int i = 0; i < righe; ++i) r << kvtest::RigaAzienda(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')),
                                                                QStringLiteral("NUOVA %1").arg(i), QDate(2024, 3, 1));
        const QString x = dir_.path() + "/Aziende_Met.xls";
        EXPECT_TRUE(kvtest::ScriviAziendeXls(x, kvtest::IntestazioniAziende(), r));
        // Failure shows both in the result and in the text left in e; the manufacturer case checks
        // both.
        return AggiornaMarche(db(), x, kOggi, {}, e);
    }
    void preparaMarche() {
        sql("delete from AZIENDEMETEL");
        for (int i = 0; i < 5; ++i)
            sql("insert into AZIENDEMETEL (SIGLA, RAGSOC, ATTIVATA) values (:P0, 'VECCHIA', 1)",
                {QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0'))});
    }
    void vecchiMarche() {
        EXPECT_EQ(uno("select count(*) from AZIENDEMETEL").toInt(), 5);
        EXPECT_EQ(uno("select count(*) from AZIENDEMETEL where RAGSOC='VECCHIA' and ATTIVATA=1").toInt(), 5);
    }

    // --- the wholesaler's brand list ----------------------------------------------------------
    bool importaAziende(int righe) {
        QStringList m, d;
        for (int i = 0; i < righe; ++i) {
            // Producer codes are P00000, P00001, …; each brand line in marca.txt points at one,
            // and LISTINO.txt gives each a list date of 2024-05-01.
            const QString p = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
            m << kvtest::RigaMarca(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "MET", "NUOVA", p);
            d << kvtest::RigaDataListino(p, "2024", "05", "01");
        }
        return brenti_->ImportaAziendeBrenti(file("marca.txt", m), file("LISTINO.txt", d));
    }
    void preparaAziende() {
        // Four brands named VECCHIA; vecchiAziende expects exactly these four after a failed
        // import, each with ULTDATADISP at 2000-01-01, which this insert does not set itself.
        sql("delete from AZIENDEBRENTI");
        for (int i = 0; i < 4; ++i)
            sql("insert into AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) values ('OL', 'OLD', :P0, 'VECCHIA')",
                {QStringLiteral("OLD%1").arg(i)});
    }
    void vecchiAziende() {
        EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI").toInt(), 4);
        EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI where RAGSOC='VECCHIA' and ULTDATADISP = '2000-01-01'").toInt(), 4);
    }

    // --- the wholesaler's discounts and net prices, and a brand ------------------------------
    int importaSconti(int righe) {
        QStringList g, n;
        for (int i = 0; i < righe; ++i) {
            // Every line is for PRO001 and group codes repeat every 100 lines (i % 100), so 200
            // lines carry each of 00–99 twice; net-price codes start at 100000000, one per line.
            g << kvtest::RigaSconto("PRO001", QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0')), "L1", "",
                                    QStringLiteral("FAMIGLIA %1").arg(i), {"10"});
            n << kvtest::RigaPrezzoNetto(QStringLiteral("%1").arg(100000000 + i), "", "L1", "1,50", "1");
        }
        return brenti_->ImportaScontiPrezziNettiBrenti(file("g.txt", g), QString(), file("n.txt", n), QString());
    }
    void preparaSconti() {
        ASSERT_EQ(importaSconti(20), 0) << brenti_->LastErrorSconti.toStdString();
        // The table as an earlier day left it (its trigger dates every row it writes today).
        sql("alter trigger TABSCOBRENTI_BIU0 inactive");
        sql("update TABSCOBRENTI set DATAULT=:P0, DESCSCO='VECCHIA'", {kPrima});
        sql("alter trigger TABSCOBRENTI_BIU0 active");
        // The count is read rather than assumed, since the table ends up with more rows than the
        // 20 discount lines given.
        scontiPrima_ = uno("select count(*) from TABSCOBRENTI").toInt();
        ASSERT_GT(scontiPrima_, 20);
    }
    void vecchiSconti() {
        EXPECT_EQ(uno("select count(*) from TABSCOBRENTI").toInt(), scontiPrima_);
        EXPECT_EQ(uno("select count(*) from TABSCOBRENTI where DATAULT=:P0 and DESCSCO='VECCHIA'", {kPrima}).toInt(),
                  scontiPrima_);
        EXPECT_EQ(uno("select max(DATAULT) from TABSCOBRENTI").toDate(), kPrima); // not "downloaded today"
        EXPECT_FALSE(brenti_->LastErrorSconti.isEmpty());
        EXPECT_FALSE(brenti_->TMemSconti.isOpen()); // no brand is priced from a table not stored
    }
    bool importaMarca(int righe) {
        return brenti_->ImportaMarcaBrenti("AB", file("VOVAZAB.txt", kvtest::ArticoliBrentiGenerati("AB", "PRO001", "01", righe)),
                                           0, 7);
    }
    void preparaMarca() {
        // One brand, AB for PRO001, its discounts before its 20 articles; their update date is
        // then moved back to kPrima so vecchiMarca can tell them from newer rows.
        sql("delete from AZIENDEBRENTI");
        sql("insert into AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) values ('AB', 'ABB', 'PRO001', 'ABB')");
        ASSERT_EQ(importaSconti(5), 0);
        ASSERT_TRUE(importaMarca(20));
        sql("update LISTINO_BRENTI_A set ULTAGGIORNAMENTO=:P0 where SIGLA='AB'", {kPrima});
    }
    void vecchiMarca() {
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 20);
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB' and ULTAGGIORNAMENTO=:P0", {kPrima}).toInt(), 20);
    }

    // --- the special list and a yearly Metel set, through the server -----------------------
    EsitoAggiornamento importaXls(int tipo, const QString& sigla, int righe, const QDate& data,
                                  std::vector<kvtest::ArticoloXls> extra = {}) {
        // tipo selects the list type, whose folder, suffix and group build both the server path
        // and the table name.
        const TipoListinoXLS& t = *TipoListino(tipo);
        auto a = kvtest::ArticoliXls(sigla, righe);
        // The extra articles follow the generated ones, so one extra on 200 rows is the 201st row.
        a.insert(a.end(), extra.begin(), extra.end());
        const QString wb = lista_ + "/_X_" + sigla + "_1.XLS";
        EXPECT_EQ(kvtest::ScriviListinoXls(wb, a), QString());
        // The server's path is asked upper-cased.
        const QString percorso =
            dir_.path() + "/server" + (QLatin1String(t.cartella) + sigla + QLatin1String(t.suffisso) + ".zip").toUpper();
        EXPECT_EQ(kvtest::ZippaFile(percorso, {wb}), QString());
        return AggiornaSiglaCorrente(*xls_, t, server_->url(""), temp_, sigla, sigla + " SPA", data, kOggi);
    }
    void preparaXls(int tipo, const QString& sigla) {
        const TipoListinoXLS& t = *TipoListino(tipo);
        // The sigla's ELENCOLIS row is removed so the 30-row import at kPrima starts with no
        // recorded date.
        sql("delete from ELENCOLIS where SIGLA=:P0", {sigla});
        ASSERT_TRUE(importaXls(tipo, sigla, 30, kPrima).ok) << xls_->Errore.toStdString();
        ASSERT_EQ(uno("select count(*) from " + tabellaXls(t, sigla) + " where SIGLA=:P0", {sigla}).toInt(), 30);
    }
    static QString tabellaXls(const TipoListinoXLS& t, const QString& sigla) {
        // For type 1 and ABB the rows land in LISTINO_ORVIK_A, the table the special-list case
        // arms its fault on.
        return GetNomeTabella(QLatin1String(t.gruppo), sigla);
    }
    void vecchiXls(int tipo, const QString& sigla) {
        const TipoListinoXLS& t = *TipoListino(tipo);
        EXPECT_FALSE(xls_->Errore.isEmpty());
        EXPECT_EQ(uno("select count(*) from " + tabellaXls(t, sigla) + " where SIGLA=:P0", {sigla}).toInt(), 30);
        EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA=:P0", {sigla}).toDate(), kPrima);
        // The indexes and the trigger switched off for the list are on again.
        EXPECT_EQ(uno("select count(*) from RDB$INDICES where RDB$INDEX_INACTIVE = 1").toInt(), 0);
        EXPECT_EQ(uno("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE = 1").toInt(), 0);
        EXPECT_TRUE(xls_->ErroreIndici.isEmpty()) << xls_->ErroreIndici.toStdString();
    }

    QTemporaryDir dir_;
    std::unique_ptr<kvtest::TestDatabase> t_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString base_, temp_, lista_;
    TDownload dl_;
    // Members are destroyed in reverse order, so these importers go before dl_ and t_, which they
    // were given.
    std::unique_ptr<TImportaBrenti> brenti_;
    std::unique_ptr<TAggioListiniMetel> metel_;
    std::unique_ptr<TImportaListinoXLS> xls_;
    kv::MessageHandler prevMsg_;
    QStringList messaggi_;
    int scontiPrima_ = 0;
};

} // namespace

// Three statuses times seven cases give 21 runs in the one fixture database; each run prepares its
// earlier state again, since earlier runs leave their own data behind.
TEST_F(ErroriImport, AnErrorNotAboutTheRowEndsEveryImportWithTheEarlierData) {
    struct Caso {
        const char* nome;
        QString tabella; // where the fault is armed
        // The row the fault strikes, within the import's own count: 2000 of 3000 Metel rows, 20 of
        // 40 manufacturers, 12 of 30 brands, 150 of 200 or 300 elsewhere, so earlier rows were
        // sent first.
        qint64 riga;
        std::function<void()> prepara;
        std::function<bool()> importa; // true: the import answered success
        std::function<void()> vecchi;
    };
    // Shared by the manufacturer case's import and check, and cleared before each run so text from
    // an earlier run cannot satisfy the check.
    QString e;
    const std::vector<Caso> casi = {
        {"Metel list", "MET_A", 2000, [&] { preparaMetel(); }, [&] { return importaMetel(3000, kOggi); },
         [&] { vecchiMetel(); }},
        {"manufacturer list", "AZIENDEMETEL", 20, [&] { preparaMarche(); }, [&] { return importaMarche(40, &e); },
         [&] {
             vecchiMarche();
             EXPECT_FALSE(e.isEmpty());
         }},
        {"wholesaler's brand list", "AZIENDEBRENTI", 12, [&] { preparaAziende(); }, [&] { return importaAziende(30); },
         [&] { vecchiAziende(); }},
        {"discounts and net prices", "TABSCOBRENTI", 150, [&] { preparaSconti(); },
         [&] { return importaSconti(200) == 0; }, [&] { vecchiSconti(); }},
        {"brand", "LISTINO_BRENTI_A", 150, [&] { preparaMarca(); }, [&] { return importaMarca(300); },
         [&] { vecchiMarca(); }},
        {"special list", "LISTINO_ORVIK_A", 150, [&] { preparaXls(1, "ABB"); },
         [&] { return importaXls(1, "ABB", 200, QDate(2024, 5, 2)).ok; }, [&] { vecchiXls(1, "ABB"); }},
        {"yearly Metel set", "MET_G", 150, [&] { preparaXls(20, "GEW"); },
         [&] { return importaXls(20, "GEW", 200, QDate(2024, 5, 2)).ok; }, [&] { vecchiXls(20, "GEW"); }},
    };
    for (const char* stato : {"isc_io_error", "isc_lost_db_connection", "isc_lock_conflict"})
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.nome) + ", " + stato);
            // No fault is armed while prepara runs, since several prepara* helpers run real
            // imports into the same tables.
            kv::writefaults::clear();
            e.clear();
            ASSERT_NO_FATAL_FAILURE(c.prepara());
            // statusByName turns the status name into the code that is armed for that table and
            // row.
            kv::writefaults::arm(c.tabella, c.riga, kv::writefaults::statusByName(stato));
            EXPECT_FALSE(c.importa());
            kv::writefaults::clear();
            c.vecchi();
        }
}

// A refused row is counted in RigheScartate and the import completes; the same list meeting a full
// disk fails and keeps the earlier list; then the same pair for a brand.
TEST_F(ErroriImport, ARowRefusedForItsOwnValueIsCountedAndTheListCompletes) {
    // A code too long for its column (the special list's cells hold any text).
    ASSERT_NO_FATAL_FAILURE(preparaXls(1, "ABB"));
    kvtest::ArticoloXls lungo("ABB", QString(80, QLatin1Char('X')));
    // 200 generated rows plus the long one make 201: 200 written, 1 discarded, and ELENCOLIS moves
    // to the list's date.
    const EsitoAggiornamento ok = importaXls(1, "ABB", 200, QDate(2024, 5, 2), {lungo});
    EXPECT_TRUE(ok.ok) << xls_->Errore.toStdString();
    EXPECT_EQ(xls_->RigheScartate, 1);
    EXPECT_EQ(xls_->RigheScritte, 200);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLA='ABB'").toInt(), 200);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 5, 2));

    // The same list on a disk that is full at its 150th row: the list of before stays.
    ASSERT_NO_FATAL_FAILURE(preparaXls(1, "ABB"));
    kv::writefaults::arm("LISTINO_ORVIK_A", 150, isc_io_error);
    const EsitoAggiornamento pieno = importaXls(1, "ABB", 200, QDate(2024, 5, 2), {lungo});
    EXPECT_FALSE(pieno.ok);
    EXPECT_TRUE(xls_->Errore.contains("No space left on device")) << xls_->Errore.toStdString();
    vecchiXls(1, "ABB");

    // A brand line whose row the database refuses (an armed conversion error) next to one that
    // meets a full disk.
    ASSERT_NO_FATAL_FAILURE(preparaMarca());
    // Row 7 refused for a conversion error: the other 29 of 30 lines are stored, replacing
    // preparaMarca's 20 rather than adding to them.
    kv::writefaults::arm("LISTINO_BRENTI_A", 7, isc_convert_error);
    EXPECT_TRUE(importaMarca(30));
    EXPECT_EQ(brenti_->RigheScartate, 1);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 29);
    ASSERT_NO_FATAL_FAILURE(preparaMarca());
    // The same row with an I/O error fails the brand import, and its 20 earlier rows dated kPrima
    // stay.
    kv::writefaults::arm("LISTINO_BRENTI_A", 7, isc_io_error);
    EXPECT_FALSE(importaMarca(30));
    vecchiMarca();
}
