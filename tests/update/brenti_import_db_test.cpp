// The wholesaler update without its window: brand list and dates, discounts and net prices,
// brand price files, against a fresh database and files served over loopback.
#include "database/UTabelleGrossista.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/GrossistaFixture.h"
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using kelvara::TImportaBrenti;
using kelvara::TestoInNumero;

namespace {

// Each test gets a wholesaler database with its tables, the wholesaler folders, a directory behind
// the loopback server, and an import directory. The importer is bound to that directory.
class BrentiImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
        TDMQuillon& dm = *t_->dm();
        dm.SetBrentiFolders();
        sito_ = dir_.path() + "/server/lis/BRENTI/";
        QDir().mkpath(sito_);
        base_ = dir_.path() + "/BRENTILIS";
        QDir().mkpath(base_);
        imp_ = std::make_unique<TImportaBrenti>(dm, t_->db(), base_);
    }
    // Binds the values in order to :P0, :P1, and so on. It returns an invalid QVariant on failure
    // or an empty result.
    QVariant uno(const QString& s, const QVariantList& v = {}) {
        kv::SqlQuery q(t_->db(), s);
        for (int i = 0; i < v.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), v[i]);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    // Writes the lines into the import directory and returns the full path, ready to hand to the
    // importer.
    QString file(const QString& nome, const QStringList& righe) {
        const QString p = base_ + "/" + nome;
        EXPECT_TRUE(kvtest::ScriviFileBrenti(p, righe));
        return p;
    }
    // A brand with its company row and a discount table in memory.
    void marca(const QString& sigla, const QString& metel, const QString& ragsoc, const QString& produttore) {
        // The brand goes to SIGLA1, the Metel code to SIGLA2, and the producer code to SIGLA3
        // (bound from the fourth argument). The name goes to RAGSOC.
        kv::SqlQuery q(t_->db(), "insert into AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) values (:A, :B, :C, :D)");
        q.bindValue("A", sigla);
        q.bindValue("B", metel);
        q.bindValue("C", produttore);
        q.bindValue("D", ragsoc);
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    void sconti(const QStringList& generali, const QStringList& cliente, const QStringList& netti,
                const QStringList& nettiCliente) {
        // The four files are, in order, the general discounts, the customer's discounts, the net
        // prices and the customer's net prices. A return of 0 is required.
        ASSERT_EQ(imp_->ImportaScontiPrezziNettiBrenti(file("g.txt", generali), file("c.txt", cliente),
                                                       file("n.txt", netti), file("nc.txt", nettiCliente)),
                  0);
    }

    std::unique_ptr<kvtest::TestDatabase> t_;
    QTemporaryDir dir_;
    std::unique_ptr<kv::test::HttpServer> server_;
    QString sito_, base_;
    std::unique_ptr<TImportaBrenti> imp_;
};

} // namespace

TEST(BrentiTesti, NumbersStatesAndFields) {
    struct Caso {
        const char* testo;
        int tipo;
        double atteso;
    } casi[] = {{"1.234,50", 1, 1234.5}, {" 12,5 ", 1, 12.5}, {"12.50", 2, 12.5}, {"5.00", 2, 5},
                {"", 2, 0},          {"   ", 1, 0},     {"abc", 1, 0},     {"12.50", 3, 0}, {"1,5", 2, 0}};
    // Kind 1 reads the Italian form, with dot thousands and a comma decimal, trimming blanks. Kind
    // 2 reads a dot decimal, so "1,5" gives 0. Kind 3, empty, blank and non-numeric text all give
    // 0.
    for (const Caso& c : casi) EXPECT_DOUBLE_EQ(TestoInNumero(c.testo, c.tipo), c.atteso) << c.testo << " " << c.tipo;
    // Known two-character state codes map to "code - label"; unknown ones such as "04" or "XX"
    // give an empty string.
    EXPECT_EQ(kelvara::StatoArticoloBrenti("01"), "01 - NUOVO");
    EXPECT_EQ(kelvara::StatoArticoloBrenti("90"), "90 - ART.FUORI LIS.METEL");
    EXPECT_EQ(kelvara::StatoArticoloBrenti("04"), "");
    EXPECT_EQ(kelvara::StatoArticoloBrenti("XX"), "");
    // Takes 4 characters from 1-based position 5: "ABCDEF" has only "EF" left there, and "ABC"
    // ends before position 5, so it gives "".
    EXPECT_EQ(kelvara::CampoRiga("ABCDEF", 5, 4), "EF");
    EXPECT_EQ(kelvara::CampoRiga("ABC", 5, 4), "");
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    EXPECT_EQ(kelvara::ArrotondaPari(2.5), 2);
    EXPECT_EQ(kelvara::ArrotondaPari(3.5), 4);
}

// Importing the brand list drops the old companies and rebuilds them. Each producer gets the list
// date from the first of its lines in the date file.
TEST_F(BrentiImport, BrandListAndDatesRebuildTheCompaniesTable) {
    marca("OL", "OLD", "VECCHIA", "OLDPRO"); // gone after the rebuild
    const QString nf1 = file("marca.txt", {
        kvtest::RigaMarca("AB", "ABB", "ABB SPA", "PRO001"),
        kvtest::RigaMarca("ab", "ab2", "seconda riga", "pro002"),  // upper-cased
        kvtest::RigaMarca("AB", "ABB", "ABB ITALIA", "PRO001"),     // same codes: the name of this line
        kvtest::RigaMarca("CD", "", "SENZA METEL", "PRO003").left(70), // shorter than 71: SIGLA3 "-"
        "XXXXXXXXX",                                                // shorter than 16: all "-"
    });
    const QString nf2 = file("LISTINO.txt", {
        kvtest::RigaDataListino("PRO001", "2026", "03", "15"),
        kvtest::RigaDataListino("PRO001", "2025", "01", "01"), // the first line of a producer counts
        kvtest::RigaDataListino("PRO002", "2025", "13", "10"), // month 13: January of the next year
        kvtest::RigaDataListino("-", "ABCD", "02", "03"),      // year not a number: 2000
    });
    // OL is gone. The four rows are AB/PRO001 (two lines merged), AB/PRO002 (read from "ab"), CD,
    // and the all-"-" row from the short fragment.
    ASSERT_TRUE(imp_->ImportaAziendeBrenti(nf1, nf2));
    EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI").toInt(), 4);
    EXPECT_EQ(uno("select RAGSOC from AZIENDEBRENTI where SIGLA1='AB' and SIGLA3='PRO001'").toString(), "ABB ITALIA");
    EXPECT_EQ(uno("select SIGLA2 from AZIENDEBRENTI where SIGLA3='PRO002'").toString(), "AB2");
    EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI where SIGLA1='CD' and SIGLA2='-' and SIGLA3='-'").toInt(), 1);
    // The fragment becomes a row whose codes are all "-" and whose name is empty.
    EXPECT_EQ(uno("select RAGSOC from AZIENDEBRENTI where SIGLA1='-'").toString(), "");
    // The 2026-03-15 line comes first for PRO001, so the later 2025 line is not used.
    EXPECT_EQ(uno("select ULTDATADISP from AZIENDEBRENTI where SIGLA3='PRO001'").toDate(), QDate(2026, 3, 15));
    // Month 13 of 2025 rolls over to January 2026.
    EXPECT_EQ(uno("select ULTDATADISP from AZIENDEBRENTI where SIGLA3='PRO002'").toDate(), QDate(2026, 1, 10));
    // CD's SIGLA3 is "-", so it takes the date of the "-" line, whose unreadable year becomes
    // 2000.
    EXPECT_EQ(uno("select ULTDATADISP from AZIENDEBRENTI where SIGLA1='CD'").toDate(), QDate(2000, 2, 3));
    // QUANDO is today, and every rebuilt company starts as not active ("N").
    EXPECT_EQ(uno("select QUANDO from AZIENDEBRENTI where SIGLA1='AB' and SIGLA3='PRO001'").toDate(), QDate::currentDate());
    EXPECT_EQ(uno("select ATTIVA from AZIENDEBRENTI where SIGLA1='AB' and SIGLA3='PRO001'").toString(), "N");
    // The in-memory date table receives the same four rows.
    EXPECT_EQ(imp_->TDateMarchiBrenti.recordCount(), 4);

    // A file with an empty first line fails before anything is deleted.
    const QString vuoto = file("vuoto.txt", {"", kvtest::RigaMarca("ZZ", "ZZZ", "ZETA", "PROZZZ")});
    // The empty first line makes the import fail before the delete, so all four rows survive.
    EXPECT_FALSE(imp_->ImportaAziendeBrenti(vuoto, nf2));
    EXPECT_EQ(uno("select count(*) from AZIENDEBRENTI").toInt(), 4);
}

// Only general discounts for list code L1 are kept, whereas customer discounts apply whatever
// their list code. A customer row replaces the general row for the same family.
TEST_F(BrentiImport, DiscountFilesKeepTheUsersListAndLetTheCustomerOverride) {
    sconti({kvtest::RigaSconto("PRO001", "A1", "L1", "", "  famiglia a1", {"10", "10"}),
            kvtest::RigaSconto("PRO001", "B2", "L2", "", "altro listino", {"50"}), // other list code: ignored
            kvtest::RigaSconto("PRO001", "C3", "L1", "", "famiglia c3", {"5.00", "2.5"})},
           {kvtest::RigaSconto("PRO001", "A1", "L9", "C001", "cliente a1", {"20"}), // any list code
            kvtest::RigaSconto("PRO001", "D4", "L9", "C001", "nuova", {"30"})},
           {kvtest::RigaPrezzoNetto("100000001", "", "L1", "1.234,50", "12"),
            kvtest::RigaPrezzoNetto("100000002", "", "L1", "50,00", "0", "F"),
            kvtest::RigaPrezzoNetto("100000003", "", "L2", "9,00", "1")}, // other list code
           {kvtest::RigaPrezzoNetto("100000004", "C001", "L9", "7,50", "2")});
    // Reads one column of TABSCOBRENTI by producer and discount code.
    auto riga = [&](const char* codfor, const char* codsco, const char* campo) {
        return uno(QStringLiteral("select %1 from TABSCOBRENTI where CODFOR=:P0 and CODSCO=:P1").arg(campo),
                   {QString(codfor), QString(codsco)});
    };
    // 2 general discounts, 1 new customer one, 2 + 1 net prices, the fallback row.
    EXPECT_EQ(uno("select count(*) from TABSCOBRENTI").toInt(), 7);
    EXPECT_EQ(riga("PRO001", "A1", "TIPO").toInt(), 1);
    // The customer's 20 replaces both general discounts, so SC2 drops from 10 to 0. The
    // description is upper-cased.
    EXPECT_DOUBLE_EQ(riga("PRO001", "A1", "SC1").toDouble(), 20);
    EXPECT_DOUBLE_EQ(riga("PRO001", "A1", "SC2").toDouble(), 0);
    EXPECT_EQ(riga("PRO001", "A1", "DESCSCO").toString(), "CLIENTE A1");
    EXPECT_FALSE(riga("PRO001", "B2", "TIPO").isValid());
    EXPECT_DOUBLE_EQ(riga("PRO001", "C3", "SC1").toDouble(), 5);
    EXPECT_DOUBLE_EQ(riga("PRO001", "C3", "SC2").toDouble(), 2.5);
    EXPECT_EQ(riga("PRO001", "D4", "TIPO").toInt(), 1);
    // Net prices are stored under "0000" plus the nine-digit article number, with SYS as the
    // discount code. "1.234,50" is read as 1234.5.
    EXPECT_DOUBLE_EQ(riga("0000100000001", "SYS", "PREZZO").toDouble(), 1234.5);
    EXPECT_EQ(riga("0000100000001", "SYS", "MOLT").toInt(), 12);
    // With no flag in the line APPLY_EXTRA is "T". An "F" line gets "F" and the fixed-price
    // description.
    EXPECT_EQ(riga("0000100000001", "SYS", "APPLY_EXTRA").toString(), "T");
    EXPECT_EQ(riga("0000100000002", "SYS", "APPLY_EXTRA").toString(), "F");
    EXPECT_EQ(riga("0000100000002", "SYS", "DESCSCO").toString(), "ARTICOLI A PREZZO FISSO");
    EXPECT_FALSE(riga("0000100000003", "SYS", "TIPO").isValid());
    EXPECT_EQ(riga("0000100000004", "SYS", "TIPO").toInt(), 1);
    // The fallback row SYS/SYS has a multiple of 0.
    EXPECT_EQ(riga("SYS", "SYS", "MOLT").toInt(), 0);
    EXPECT_EQ(riga("PRO001", "A1", "DATAULT").toDate(), QDate::currentDate());
    // The discount view leaves out the rows of "SYS".
    EXPECT_EQ(uno("select count(*) from ELENCOSCONTIBRENTI").toInt(), 3);

    // A file that cannot be measured: nothing is read, nothing uploaded.
    EXPECT_EQ(imp_->ImportaScontiPrezziNettiBrenti(file("g2.txt", {"", "x"}), "", "", ""), 2);
    EXPECT_EQ(uno("select count(*) from TABSCOBRENTI").toInt(), 7);
}

// A brand price file becomes priced articles. The discount comes from the producer-and-class
// family, and a net price for the article replaces it.
TEST_F(BrentiImport, BrandPriceFileBecomesPricedArticles) {
    marca("AB", "ABB", "ABB PRIMA", "PRO001");
    // Every article's PRODUTTORE is "ABB SECONDA", the name of the brand's last company row.
    marca("AB", "ABB", "ABB SECONDA", "PRO002"); // two producer codes; the name of the last row
    sconti({kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA A1", {"10", "10"}),
            kvtest::RigaSconto("PRO002", "B1", "L1", "", "FAMIGLIA B1", {"25"}),
            kvtest::RigaSconto("PRO009", "A1", "L1", "", "ALTRA MARCA", {"50"})},
           {kvtest::RigaSconto("PRO001", "C1", "L1", "C001", "CLIENTE C1", {"10"})},
           {kvtest::RigaPrezzoNetto("000000002", "", "L1", "50,00", "12"),
            kvtest::RigaPrezzoNetto("000000003", "", "L1", "40,00", "0", "F")},
           {kvtest::RigaPrezzoNetto("000000004", "C001", "L1", "80,00", "0")});
    // Every article is given a multiple of 6 and a minimum of "2,5". Only the article number,
    // Metel code, producer, class, price and state vary.
    auto art = [](const char* n, const char* metel, const char* codfor, const char* classe, const char* prezzo,
                  const char* stato) {
        kvtest::ArticoloBrenti a;
        a.articolo = n;
        a.marca = "ab";
        a.metel = metel;
        a.codice = QStringLiteral("cod") + n;
        a.descrizione = "Descrizione àè";
        a.produttore = codfor;
        a.classe = classe;
        a.prezzo = prezzo;
        a.multiplo = "6";
        a.minimo = "2,5";
        a.stato = stato;
        return kvtest::RigaArticoloBrenti(a);
    };
    const QString nf = file("VOVAZAB.txt", {
        art("000000001", "ABB", "PRO001", "A1", "100,00", "01"), // family discount 10+10
        art("000000002", "ABB", "PRO001", "A1", "100,00", "02"), // net price 50, MOLT 12
        art("000000003", "", "PRO001", "A1", "100,00", "04"),    // net price "F", blank Metel code
        art("000000004", "ABB", "PRO001", "C1", "100,00", "XX"), // customer net price less customer family 10
        art("000000005", "ABB", "PRO009", "A1", "1.000,00", "90"), // another brand's producer: fallback
        art("000000006", "ABB", "PRO002", "B1", "10,00", "09"),
    });
    // All six lines are written, including the article of another brand's producer.
    ASSERT_TRUE(imp_->ImportaMarcaBrenti("AB", nf, 0, 7));
    EXPECT_EQ(imp_->RigheScritte, 6);
    // Looks articles up by EANCONFEZIONE, which is "0000" plus the article number.
    auto val = [&](const char* num, const char* campo) {
        return uno(QStringLiteral("select %1 from LISTINO_BRENTI_A where EANCONFEZIONE=:P0").arg(campo),
                   {QStringLiteral("0000") + num});
    };
    struct Caso {
        const char* num;
        double scacc, netto;
        int npezzi;
        const char* famsco;
        const char* stato;
    } casi[] = {{"000000001", 19, 81, 6, "FAMIGLIA A1", "01 - NUOVO"},
                {"000000002", 0, 50, 12, "ARTICOLI A PREZZO FISSO", "02 - IN ESAURIM."},
                {"000000003", 0, 40, 6, "ARTICOLI A PREZZO FISSO", ""},
                {"000000004", 0, 72, 6, "ARTICOLI A PREZZO FISSO", ""},
                {"000000005", 0, 1000, 6, "", "90 - ART.FUORI LIS.METEL"},
                {"000000006", 25, 7.5, 6, "FAMIGLIA B1", "09 - ANNULLATO-OBSOLETO"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.num);
        EXPECT_DOUBLE_EQ(val(c.num, "SCACC").toDouble(), c.scacc);
        EXPECT_DOUBLE_EQ(val(c.num, "PRZNETTOBASE").toDouble(), c.netto);
        EXPECT_DOUBLE_EQ(val(c.num, "PRZNETTISSIMO").toDouble(), c.netto);
        EXPECT_EQ(val(c.num, "NPEZZI").toInt(), c.npezzi);
        EXPECT_DOUBLE_EQ(val(c.num, "VALRAME").toDouble(), 6);
        EXPECT_EQ(val(c.num, "FAMSCO").toString(), c.famsco);
        EXPECT_EQ(val(c.num, "STATO").toString(), c.stato);
        EXPECT_EQ(val(c.num, "PRODUTTORE").toString(), "ABB SECONDA");
        EXPECT_EQ(val(c.num, "QTARAEE").toInt(), 2); // 2,5 to the even neighbour
    }
    // Article 2's family has only a general discount: its net price takes no further discount;
    // article 4's family has the customer's own 10%.
    EXPECT_EQ(val("000000001", "SIGLACODICE").toString(), "ABCOD000000001");
    EXPECT_EQ(val("000000001", "CODICE2").toString(), "ABBCOD000000001");
    EXPECT_EQ(val("000000003", "CODICE2").toString(), "ABCOD000000003");
    // The description is kept as written, accented letters and case included.
    EXPECT_EQ(val("000000001", "DESCRIZIONE").toString(), "Descrizione àè");
    EXPECT_EQ(val("000000001", "VALUTA").toString(), "EUR");
    // COD_FAMSCO joins producer and class, and SC1 holds the family's first discount.
    EXPECT_EQ(val("000000001", "COD_FAMSCO").toString(), "PRO001A1");
    EXPECT_DOUBLE_EQ(val("000000001", "SC1").toDouble(), 10);

    // A second import replaces the brand's rows; an empty file keeps them.
    ASSERT_TRUE(imp_->ImportaMarcaBrenti("AB", file("VOVAZAB.txt", {art("000000009", "ABB", "PRO001", "A1", "1,00", "01")}), 0, 7));
    // The new import replaced the six earlier rows with its single row.
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1);
    // An unreadable file fails and leaves the previous row in place.
    EXPECT_FALSE(imp_->ImportaMarcaBrenti("AB", file("VOVAZAB.txt", {"", "x"}), 0, 7));
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1);
    // Interrupted half way: the brand keeps its rows.
    int righe = 0;
    // The cancel callback answers true from its fourth call on. The import then fails, and the
    // single earlier row must remain.
    imp_->Annullato = [&] { return ++righe > 3; };
    EXPECT_FALSE(imp_->ImportaMarcaBrenti("AB", nf, 0, 7));
    // Reset, so later imports are not cancelled.
    imp_->Annullato = nullptr;
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_A where SIGLA='AB'").toInt(), 1);
    // Not in the companies table.
    EXPECT_FALSE(imp_->ImportaMarcaBrenti("ZZ", nf, 0, 7));
}

// Only complete lines of the requested brand are stored, and an article seen twice keeps its later
// line. Running the import twice checks that the second run replaces rather than adds.
TEST_F(BrentiImport, OnlyWellFormedLinesOfTheBrandAreStoredOncePerArticle) {
    marca("MX", "MXX", "EMME ICS", "PRO001");
    sconti({kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA A1", {"10"})},
           {kvtest::RigaSconto("PRO001", "B1", "L1", "C001", "CLIENTE B1", {"5"})},
           {kvtest::RigaPrezzoNetto("999999999", "", "L1", "1,00", "1")},
           {kvtest::RigaPrezzoNetto("999999998", "C001", "L1", "2,00", "1")});
    // Every article gets the same producer, class, Metel code and EAN; only number, brand, code
    // and price vary.
    auto art = [](const char* numero, const char* marca, const char* codice, const char* prezzo) {
        kvtest::ArticoloBrenti a;
        a.articolo = numero;
        a.marca = marca;
        a.metel = "MXX";
        a.codice = codice;
        a.descrizione = QStringLiteral("ARTICOLO ") + codice;
        a.produttore = "PRO001";
        a.classe = "A1";
        a.prezzo = prezzo;
        a.ean = "8000000000001";
        return kvtest::RigaArticoloBrenti(a);
    };
    const QStringList righe = {
        art("000000001", "MX", "C1", "10,00"),
        art("000000002", "ZZ", "Z1", "20,00"),           // another brand's article
        art("000000003", "MX", "C2", "30,00").left(40),  // cut short inside the description
        "MX",                                            // a fragment
        art("000000004", "mx", "C3", "40,00"),           // the brand in lower case is the brand
        art("000000005", "MX", "C1", "11,00"),           // the same article again: the later line
        art("000000006", "  ", "C4", "50,00"),           // no brand at all
        art("000000007", "MX", "", "60,00"),             // no article code
        QString(),                                       // a blank line
        art("000000008", "MX", "C5", "80,00"),
    };
    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        ASSERT_TRUE(imp_->ImportaMarcaBrenti("MX", file("VOVAZMX.txt", righe), 0, 7));
        // C1 (its later line), C3 and C5.
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_M").toInt(), 3);
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_M where SIGLA='MX'").toInt(), 3);
        EXPECT_EQ(uno("select count(distinct SIGLACODICE) from LISTINO_BRENTI_M").toInt(), 3);
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_M where SIGLACODICE='MXC1'").toInt(), 1);
        // The second C1 line (11,00) replaced the first (10,00).
        EXPECT_DOUBLE_EQ(uno("select PRZPUBBLICO from LISTINO_BRENTI_M where SIGLACODICE='MXC1'").toDouble(), 11);
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_M where SIGLACODICE in ('MXC3', 'MXC5')").toInt(), 2);
        // The ZZ article is not stored in a ZZ table either.
        EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_Z").toInt(), 0);
        // The repeated C1 is counted in RigheDoppie rather than among the ignored lines, and no
        // line is discarded.
        EXPECT_EQ(imp_->RigheIgnorate, 5);
        EXPECT_EQ(imp_->RigheDoppie, 1);
        EXPECT_EQ(imp_->RigheScartate, 0);
    }
}

// Brand lines whose trailing blanks were cut (a blank EAN and state code, or more) read as if
// padded; only a line that does not reach its key fields (the list price) is refused. The lines
// are written from the file's positions, then cut.
TEST_F(BrentiImport, BrandLinesThatLostTheirTrailingBlanksAreReadAsPadded) {
    marca("TB", "TBB", "TI BI", "PRO001");
    sconti({kvtest::RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA A1", {"10"})},
           {kvtest::RigaSconto("PRO001", "B1", "L1", "C001", "CLIENTE B1", {"5"})},
           {kvtest::RigaPrezzoNetto("999999999", "", "L1", "1,00", "1")},
           {kvtest::RigaPrezzoNetto("999999998", "C001", "L1", "2,00", "1")});
    // Positions 1-9 article number, 10-11 brand, 12-14 Metel code, 15-34 code, 35-74
    // description, 75-80 producer, 81-82 class, 83-96 price, 97-101 multiple, 102-105 VAT,
    // 106-107 unit, 108-112 minimum, 113-125 EAN, 126-127 state.
    auto riga = [](const QString& n, const QString& codice, const QString& iva, const QString& um, const QString& minimo,
                   const QString& ean, const QString& stato) {
        // Each value is placed at its 1-based position with the given width, and the line is
        // padded to 127 characters.
        return kvtest::RigaFissa({{1, 9, n}, {10, 2, "TB"}, {12, 3, "TBB"}, {15, 20, codice}, {35, 40, "ARTICOLO " + codice},
                                  {75, 6, "PRO001"}, {81, 2, "A1"}, {83, 14, "100,00"}, {97, 5, "2"}, {102, 4, iva},
                                  {106, 2, um}, {108, 5, minimo}, {113, 13, ean}, {126, 2, stato}},
                                 127);
    };
    // Strips trailing blanks, as a file that lost them would show.
    auto taglia = [](QString r) {
        while (r.endsWith(u' ')) r.chop(1);
        return r;
    };
    const QString intera = riga("000000001", "K1", "22", "PZ", "3", "8001234567890", "01");
    ASSERT_EQ(intera.size(), 127);
    const QStringList righe = {
        intera,
        taglia(riga("000000002", "K2", "22", "PZ", "3", "", "")),  // no EAN, no state: 108 characters
        taglia(riga("000000003", "K3", "", "", "", "", "")),       // nothing after the multiple: 97
        taglia(riga("000000004", "K4", "22", "PZ", "3", "8001234567891", "")), // no state: 125
        intera.left(80),                                           // cut before the price
        intera.left(20),                                           // cut inside the code
    };
    // K2 ends at position 108, the first character of its minimum; K3 ends at 97, the first
    // character of its multiple.
    EXPECT_EQ(righe[1].size(), 108);
    EXPECT_EQ(righe[2].size(), 97);
    ASSERT_TRUE(imp_->ImportaMarcaBrenti("TB", file("VOVAZTB.txt", righe), 0, 7));
    // The two refused lines are the ones cut at 80 and 20 characters, both short of the price at
    // 83–96.
    EXPECT_EQ(imp_->RigheIgnorate, 2);
    EXPECT_EQ(uno("select count(*) from LISTINO_BRENTI_T where SIGLA='TB'").toInt(), 4);
    auto val = [&](const char* codice, const char* campo) {
        return uno(QStringLiteral("select %1 from LISTINO_BRENTI_T where SIGLACODICE=:P0").arg(campo),
                   {QStringLiteral("TB") + codice});
    };
    for (const char* c : {"K1", "K2", "K3", "K4"}) {
        SCOPED_TRACE(c);
        // Each line reads as 100 less the A1 family's 10%, giving 90, with a piece count of 2
        // taken from the multiple.
        EXPECT_DOUBLE_EQ(val(c, "PRZPUBBLICO").toDouble(), 100);
        EXPECT_DOUBLE_EQ(val(c, "SCACC").toDouble(), 10);
        EXPECT_DOUBLE_EQ(val(c, "PRZNETTOBASE").toDouble(), 90);
        EXPECT_EQ(val(c, "NPEZZI").toInt(), 2);
    }
    EXPECT_EQ(val("K1", "EAN").toString(), "8001234567890");
    EXPECT_EQ(val("K1", "STATO").toString(), "01 - NUOVO");
    EXPECT_EQ(val("K2", "EAN").toString(), "");
    EXPECT_EQ(val("K2", "STATO").toString(), "");
    // The VAT field is stored in CATEGORIE_MERC. The minimum of 3 becomes QTARAEE, while K3's
    // blank minimum gives 0 and a blank UM.
    EXPECT_EQ(val("K2", "CATEGORIE_MERC").toString(), "22");
    EXPECT_EQ(val("K2", "QTARAEE").toInt(), 3);
    EXPECT_EQ(val("K3", "UM").toString(), "");
    EXPECT_EQ(val("K3", "QTARAEE").toInt(), 0);
    EXPECT_EQ(val("K4", "EAN").toString(), "8001234567891");
    EXPECT_EQ(val("K4", "STATO").toString(), "");
}
