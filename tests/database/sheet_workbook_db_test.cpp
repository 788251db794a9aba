// The discount-sheet workbook on a real embedded database: preparing a sheet's rows and
// workbook, editing it outside, reading it back.
#include "database/UTabellaSconti.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// Shared by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
kvtest::TestDatabase* g = nullptr;

void esegui(const QString& sql, const std::vector<std::pair<QString, QVariant>>& v = {}) {
    kvtest::EseguiConValori(g->db(), sql, v);
}

// Stores the article in the table named by tabella; CODICE drops the first three characters of sc,
// and each family code comes with its description.
void articolo(const QString& tabella, const QString& sc, const QString& sigla, const QString& famsco,
              const QString& descrFamsco, const QString& famstat, const QString& descrFamstat) {
    esegui("INSERT INTO " + tabella + " (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, PRZPUBBLICO, PRZNETTOBASE, "
           "COD_FAMSCO, FAMSCO, COD_FAMSTAT, FAMSTAT) VALUES (:A, :B, :C, 'ART', 100, 100, :D, :E, :F, :G)",
           {{"A", sc}, {"B", sigla}, {"C", sc.mid(3)}, {"D", famsco}, {"E", descrFamsco}, {"F", famstat},
            {"G", descrFamstat}});
}

// SC1 is stored again as SCACC, and both substitution flags are N.
void regola(const QString& scheda, const QString& sigla, const QString& famsco, double sc1) {
    esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SC1, SCACC, SUBSTBASE, "
           "SUBSTEXTRA) VALUES (:A, 'G1', :B, :C, '', '', :D, :D, 'N', 'N')",
           {{"A", scheda}, {"B", sigla}, {"C", famsco}, {"D", sc1}});
}

// The rows of a sheet as "SIGLA/FAMSCO/FAMSTAT/ARTICOLO SC1 SC2 SCACC RIC1 RICACC", by keys.
QStringList righe(const QString& scheda) {
    // Ordered by the four keys, so the list comes out the same whatever order the rows are stored
    // in.
    kv::SqlQuery q(g->db(), "SELECT * FROM SCHEDESCONTO WHERE IDSCHEDA = :A ORDER BY SIGLA, FAMSCO, FAMSTAT, ARTICOLO");
    q.bindValue("A", scheda);
    EXPECT_TRUE(q.open()) << q.lastError().toStdString();
    QStringList r;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
        r << QString("%1/%2/%3/%4 %5 %6 %7 %8 %9")
                 .arg(q.text("SIGLA"), q.text("FAMSCO"), q.text("FAMSTAT"), q.text("ARTICOLO"))
                 .arg(q.number("SC1")).arg(q.number("SC2")).arg(q.number("SCACC")).arg(q.number("RIC1"))
                 .arg(q.number("RICACC"));
    return r;
}

class TabellaSconti : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g = new kvtest::TestDatabase;
        ASSERT_TRUE(g->valid()) << g->error().toStdString();
        ASSERT_TRUE(CreaTabellaListino(g->db(), "G1", "BRENTI"));
        esegui("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('G1', 'ABC', 'Listino G1')");
        articolo("G1_A", "ABC001", "ABC", "F1", "FAMIGLIA UNO", "S1", "STAT UNO");
        articolo("G1_A", "ABC002", "ABC", "F2", "FAMIGLIA DUE", "S1", "STAT UNO");
        articolo("G1_X", "XYZ001", "XYZ", "F9", "FAMIGLIA NOVE", "S5", "STAT CINQUE");
        regola("CLIENTE", "ABC", "F1", 10);
        regola("CLIENTE", "ABC", "", 5);
    }
    static void TearDownTestSuite() {
        delete g;
        g = nullptr;
    }
    // Templates and workbooks are written under the test database's program directory.
    QString cartella() const { return g->programDir(); }
};

// Copies a workbook, changing some cells (row, column) to numbers.
void riscrivi(const QString& da, const QString& a, const std::map<std::pair<int, int>, double>& cambi) {
    kv::XlsReader r;
    ASSERT_EQ(r.open(da), "");
    kv::XlsWriter w;
    ASSERT_EQ(w.create(a), "");
    // One sheet, TABSCONTI; each cell in the reader's range is copied by value unless it is listed
    // in cambi.
    w.addSheet("TABSCONTI");
    for (int i = 0; i < r.rowCount(); ++i)
        for (int c = 0; c < r.columnCount(); ++c) {
            const auto it = cambi.find({i, c});
            if (it != cambi.end()) w.setNumber(i, c, it->second);
            else w.setValue(i, c, r.value(i, c));
        }
    ASSERT_EQ(w.close(), "");
}

// Index of the column whose header in row 0 is nome, or -1 if there is none.
int colonna(const kv::XlsReader& r, const QString& nome) {
    for (int c = 0; c < r.columnCount(); ++c)
        if (r.cellText(0, c) == nome) return c;
    return -1;
}

} // namespace

TEST_F(TabellaSconti, PreparesRulesAndZeroRowsWithDescriptions) {
    TTabellaSconti t(g->db());
    // Expected rows: the sheet's rules, plus a zero row for each manufacturer, family and
    // family/statistic-family pair found among the articles, each with its family descriptions;
    // XYZ gets zero rows too, though CLIENTE has no rule for it.
    ASSERT_TRUE(t.PreparaTabSconti("CLIENTE", "G1"));
    QStringList chiavi;
    kv::MemTable& T = t.TABSCONTI;
    for (bool ok = T.first(); ok && !T.eof(); ok = T.next())
        chiavi << QString("%1/%2/%3/%4 %5 %6|%7").arg(T.text("SIGLA"), T.text("FAM_SCO"), T.text("FAM_STAT"),
                                                     T.text("ARTICOLO")).arg(T.number("BASE_1"))
                      .arg(T.text("DESCR_FAMSCO"), T.text("DESCR_FAMSTAT"));
    EXPECT_EQ(chiavi, QStringList({"ABC/// 5 |",                       // the code rule
                                   "ABC/F1// 10 FAMIGLIA UNO|",         // the family rule
                                   "ABC/F1/S1/ 0 FAMIGLIA UNO|STAT UNO",
                                   "ABC/F2// 0 FAMIGLIA DUE|",
                                   "ABC/F2/S1/ 0 FAMIGLIA DUE|STAT UNO",
                                   "XYZ/// 0 |",
                                   "XYZ/F9// 0 FAMIGLIA NOVE|",
                                   "XYZ/F9/S5/ 0 FAMIGLIA NOVE|STAT CINQUE"}));
    QString errore;
    // A group outside the catalogue fails with an error text.
    EXPECT_FALSE(t.PreparaTabSconti("CLIENTE", "NOTINCATALOGUE", nullptr, &errore));
    EXPECT_FALSE(errore.isEmpty());
}

TEST_F(TabellaSconti, WorkbookRoundTripWritesTheChangedCellsWithFoldedValues) {
    const QString templ = FileTemplateTabellaSconti(cartella());
    TTabellaSconti t(g->db());
    ASSERT_TRUE(t.PreparaTabSconti("CLIENTE", "G1"));
    const QString out = FileTabellaSconti(cartella(), "CLIENTE", "G1");
    // The template is removed first to check the error text for a missing template, whose two
    // sentences are joined by a carriage return.
    QFile::remove(templ);
    EXPECT_EQ(t.ScriviFoglio(templ, out),
              "Template esportazione non trovato.\rImpossibile proseguire nell'operazione.");
    ASSERT_EQ(CreaTemplateTabellaSconti(templ), "");
    ASSERT_EQ(t.ScriviFoglio(templ, out), "");
    // The file name is built from the sheet and the group.
    EXPECT_TRUE(out.endsWith("/Sconti_CLIENTE_G1.xls"));

    kv::XlsReader r;
    ASSERT_EQ(r.open(out), "");
    // Row 0 is the header, followed by the eight prepared rows in the same order.
    ASSERT_EQ(r.rowCount(), 9); // header and eight rows
    const int b1 = colonna(r, "BASE_1"), b2 = colonna(r, "BASE_2"), r1 = colonna(r, "RIC_1");
    ASSERT_GE(b1, 0);
    // Row 1 is the code rule, row 4 the zero row of family F2.
    ASSERT_EQ(r.cellText(4, colonna(r, "FAM_SCO")), "F2");
    ASSERT_EQ(r.cellText(4, colonna(r, "FAM_STAT")), "");
    const QString modificato = QDir(cartella()).filePath("modificato.xls");
    // Row 4, the F2 zero row, gets BASE_1 20 and BASE_2 10; row 1, the code rule, gets RIC_1 10.
    riscrivi(out, modificato, {{{4, b1}, 20.0}, {{4, b2}, 10.0}, {{1, r1}, 10.0}});

    const EsitoImportaXLS e = ImportaDaXLS(g->db(), modificato);
    EXPECT_EQ(e.errore, "");
    EXPECT_EQ(e.scheda, "CLIENTE");
    EXPECT_EQ(e.lotti, 1);
    EXPECT_EQ(e.righeScritte, 3); // the zero rows stay out
    // SCACC folds the chained discounts: 100 less 20% is 80, and less 10% is 72, so F2 gets 28;
    // with RIC_1 as the only mark-up, RICACC equals it at 10.
    EXPECT_EQ(righe("CLIENTE"), QStringList({"ABC/// 5 0 5 10 10", "ABC/F1// 10 0 10 0 0", "ABC/F2// 20 10 28 0 0"}));
}

TEST_F(TabellaSconti, ReimportTakesRowsInBatchesAndSkipsWhatItCannotStore) {
    const QString nf = QDir(cartella()).filePath("molte.xls");
    {
        kv::XlsWriter w;
        ASSERT_EQ(w.create(nf), "");
        w.addSheet("S");
        // Only these columns exist; nome_scheda gives each row its sheet.
        const QStringList h = {"nome_scheda", "GRUPPO_LISTINO", "SIGLA", "FAM_SCO", "BASE_1", "RIC_5", "SOST_BASE"};
        for (int c = 0; c < h.size(); ++c) w.setText(0, c, h[c]);
        int r = 1;
        // 249 rows for sheet molte, each with its own family and BASE_1 of 1.
        for (int i = 0; i < 249; ++i, ++r) {
            w.setText(r, 0, "molte");
            w.setText(r, 1, "G1");
            w.setText(r, 2, "ABC");
            w.setText(r, 3, QString("F%1").arg(i));
            w.setNumber(r, 4, 1);
        }
        // A row of zeros, a group outside the catalogue, an unusable sheet name, only a flag.
        const QList<QStringList> altre = {{"molte", "G1", "ZER", "", "0", "0", "N"},
                                          {"molte", "NOPE", "ABC", "", "1", "0", "N"},
                                          {"1BAD", "G1", "ABC", "", "1", "0", "N"},
                                          {"molte", "G1", "FLG", "", "0", "0", "S"}};
        // The all-zero row is left out without being counted as discarded; the NOPE group and the
        // 1BAD name are discarded; the S flag alone is enough for FLG to be written.
        for (const QStringList& a : altre) {
            for (int c = 0; c < a.size(); ++c)
                if (c == 4 || c == 5) w.setNumber(r, c, a[c].toDouble());
                else w.setText(r, c, a[c]);
            ++r;
        }
        // The last used row, with only RIC_5, of a second sheet.
        w.setText(r, 0, "altra");
        w.setText(r, 1, "G1");
        w.setText(r, 2, "ABC");
        w.setNumber(r, 5, 7);
        ASSERT_EQ(w.close(), "");
    }
    const EsitoImportaXLS e = ImportaDaXLS(g->db(), nf);
    EXPECT_EQ(e.errore, "");
    EXPECT_EQ(e.scheda, "MOLTE"); // the first row's sheet, upper-cased
    // 249 rows plus FLG make 250 for MOLTE, and ALTRA adds one: 251 rows in two batches, with two
    // discarded.
    EXPECT_EQ(e.righeScritte, 251);
    EXPECT_EQ(e.lotti, 2);
    EXPECT_EQ(e.scartate, 2);
    EXPECT_EQ(righe("MOLTE").size(), 250);
    EXPECT_EQ(righe("ALTRA").size(), 1);
    // The generator goes on after the highest ID.
    kv::SqlQuery q(g->db(), "SELECT (SELECT MAX(ID) FROM SCHEDESCONTO), GEN_ID(GEN_SCHEDESCONTO_ID, 0) FROM RDB$DATABASE");
    ASSERT_TRUE(q.open());
    EXPECT_GT(q.value(1).toLongLong(), q.value(0).toLongLong());
    // Read again: the same rows are updated, not added.
    EXPECT_EQ(ImportaDaXLS(g->db(), nf).righeScritte, 251);
    EXPECT_EQ(righe("MOLTE").size(), 250);
}

TEST_F(TabellaSconti, WorkbookWithoutSheetHeaderOrUnreadableImportsNothing) {
    // There is no nome_scheda column, so no sheet name is found and nothing is written.
    const QString nf = QDir(cartella()).filePath("senza.xls");
    kv::XlsWriter w;
    ASSERT_EQ(w.create(nf), "");
    w.addSheet("S");
    w.setText(0, 0, "GRUPPO_LISTINO");
    w.setText(0, 1, "BASE_1");
    w.setText(1, 0, "G1");
    w.setNumber(1, 1, 5);
    ASSERT_EQ(w.close(), "");
    EsitoImportaXLS e = ImportaDaXLS(g->db(), nf);
    EXPECT_EQ(e.scheda, "");
    EXPECT_EQ(e.righeScritte, 0);

    const QString rotto = QDir(cartella()).filePath("rotto.xls");
    QFile f(rotto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes that are not a workbook make the read fail, and the failure is reported in errore.
    f.write("not a workbook");
    f.close();
    e = ImportaDaXLS(g->db(), rotto);
    EXPECT_FALSE(e.errore.isEmpty());
    EXPECT_EQ(e.righeScritte, 0);
}
