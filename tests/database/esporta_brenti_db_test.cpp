// The wholesaler-format export on a real wholesaler-edition database: exact lines of the three
// delimited files and of the two fixed-width files, the order of lists and articles, the
// progress windows and cancelling one pass.
#include "database/UEsportaBrenti.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/sys/Progress.h"
#include "platform/text/Win1252.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kelvara;
using kvtest::Finestra;
using kvtest::FinestraRegistrata;
using kvtest::Registro;
using kvtest::righeFile;

namespace {

// The list group whose partition tables every test in this file writes to.
const QString kGruppo = QStringLiteral("LISTINO_BRENTI");

// One article row. Empty strings in it are stored as NULL by the setup.
struct Articolo {
    QString sigla, codice, codice2, eanConf, ean, descrizione, um, categoria, stato, codFamsco, famsco;
    int npezzi, qtaRaee;
    double valRame, przPubblico, przNettoBase;
    QDate aggiornamento;
};

// Inserted out of code order: the export writes each list in SIGLACODICE order.
const Articolo kArticoli[] = {
    {"ABB", "A2", "", "", "", "interruttore", "PZ", "", "", "F00001AB", "CAVI", 1, 1, 1, 0.5, 0.25, QDate()},
    {"ABB", "A1", "ABXA1CODE", "0000900000001", "123", "cavo \"flex\" è", "mt", " 22 ", "01XYZ", "F00001AB", "CAVI",
     100, 5, 10, 1234.5, 10, QDate(2024, 3, 1)},
    {"ABB", "A3", "ABXA3", "", "12345678901234", "presa", "PZ", "", "", "F00002CD", "PRESE", 1, 1, 1, 12.5, 10.0,
     QDate(2023, 12, 31)},
    {"ABC", "Z1", "", "", "", "altra marca, stessa partizione", "PZ", "", "", "F00009ZZ", "ALTRO", 1, 1, 1, 1, 1,
     QDate()},
    {"BTI", "B1", "BT1B1", "", "8000000000001", "spina", "PZ", "22", "02", "F00003EF", "SPINE", 10, 1, 1, 2, 1.5,
     QDate(2024, 5, 6)},
};

// Pads on the right to n characters. leftJustified does not cut a longer text by default, so wider
// input would lengthen the record. For example, blanks("A1", 16) gives "A1" plus 14 spaces.
QString blanks(const QString& t, int n) { return t.leftJustified(n, QLatin1Char(' ')); }

const QString kTestaAnaga =
    "\"COD_NUMERICO\";\"COD_PRODOTTO\";\"DESCRIZIONE\";\"COD_FORNITORE\";\"SERIE_VENDITA\";\"PREZZO_LISTINO\";\"IVA\";"
    "\"GRUPPO1\";\"GRUPPO2\";\"GRUPPO3\";\"UNITA_MISURA\";\"QTAMIN_ACQUISTABILE\";\"MOLTIPL_PREZZO\";\"PREZZO_NETTO\";"
    "\"MOLTIPL_PREZZO_NETTO\";\"BARCODE\";\"STATO_PRODOTTO\"";
const QString kTestaScont = "\"COD_FORNITORE\";\"SERIE_VENDITA\";\"DESC_SERIE_VENDITA\";\"SCONTO1\";\"SCONTO2\";"
                            "\"SCONTO3\";\"SCONTO4\";\"SCONTO5\";\"DATA_VALIDITA\"";
const QString kTestaMarc = "\"RAGIONE_SOCIALE\";\"SIGLA\";\"DESCMA\";\"CODICE_FORNITORE\"";

// The database is made once per suite and shared by all its tests. A test that adds rows must
// remove them, or the line counts of later tests change. The listini member is per test, because
// gtest builds a new fixture object for each TEST_F.
class EsportaBrenti : public kvtest::ProvaConFinestre {
protected:
    // Creates the group's list table, then stores each article in the partition table chosen by
    // its brand code. The rows for "ABC" and "ABB" share one table.
    static void SetUpTestSuite() {
        fixture = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(fixture->valid()) << fixture->error().toStdString();
        kv::SqlDatabase& db = fixture->db();
        ASSERT_TRUE(fixture->dm()->CreaTabellaListino(kGruppo));
        // Empty text becomes a null QVariant, so the column is stored as NULL rather than as an
        // empty string.
        auto nullo = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        for (const Articolo& a : kArticoli) {
            ASSERT_TRUE(EseguiSQL(
                "INSERT INTO " + GetNomeTabella(kGruppo, a.sigla) +
                    " (SIGLACODICE, SIGLA, CODICE, CODICE2, EANCONFEZIONE, EAN, DESCRIZIONE, UM, CATEGORIE_MERC, "
                    "STATO, COD_FAMSCO, FAMSCO, NPEZZI, QTARAEE, VALRAME, PRZPUBBLICO, PRZNETTOBASE, ULTAGGIORNAMENTO) "
                    "VALUES (:SC, :S, :C, :C2, :EC, :E, :D, :U, :CM, :ST, :FS, :F, :N, :Q, :VR, :P, :NB, :DT)",
                db, nullptr, true,
                {{"SC", a.sigla + a.codice}, {"S", a.sigla}, {"C", a.codice}, {"C2", nullo(a.codice2)},
                 {"EC", nullo(a.eanConf)}, {"E", nullo(a.ean)}, {"D", a.descrizione}, {"U", a.um},
                 {"CM", nullo(a.categoria)}, {"ST", nullo(a.stato)}, {"FS", a.codFamsco}, {"F", a.famsco},
                 {"N", a.npezzi}, {"Q", a.qtaRaee}, {"VR", a.valRame}, {"P", a.przPubblico}, {"NB", a.przNettoBase},
                 {"DT", a.aggiornamento.isValid() ? QVariant(a.aggiornamento) : QVariant()}}))
                << db.lastError().toStdString();
        }
        // Discounts of two of the four families (the other two have none).
        ASSERT_TRUE(EseguiSQL("INSERT INTO TABSCOBRENTI (CODFOR, CODSCO, DESCSCO, SC1, SC2) VALUES "
                              "('F00001', 'AB', 'Cavi \"speciali\"', 10, 5.5)",
                              db));
        // Only families F00001AB and F00003EF get a discount row. The export must still list
        // F00002CD, with zeros.
        ASSERT_TRUE(EseguiSQL("INSERT INTO TABSCOBRENTI (CODFOR, CODSCO, DESCSCO, SC1) VALUES "
                              "('F00003', 'EF', 'Spine', 1234.5)",
                              db));
        // Three companies: SIGLA2 set to "-", SIGLA2 with blanks to trim, and one company with no
        // articles at all.
        for (const char* az : {"('ABB', '-', 'F00001', 'Abb spa')", "('BTI', ' BT1 ', 'F00003', 'Bti srl')",
                               "('XYZ', '', 'F00099', 'Senza Metel')"})
            ASSERT_TRUE(EseguiSQL(QStringLiteral("INSERT INTO AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) VALUES ") +
                                      QLatin1String(az),
                                  db))
                << az;
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }

    // Clears the recorded windows first, so captions() and the finestre indices describe only this
    // run.
    void esporta(int tracciato, int codifica) {
        reg.finestre.clear();
        reg.vive.clear();
        EsportaFileBrenti(fixture->db(), "BRENTI", listini, ModalitaBrenti{tracciato, codifica}, dir.path());
    }
    QStringList file(const QString& nome) const { return righeFile(dir.filePath(nome)); }
    QStringList captions() const {
        QStringList c;
        for (const Finestra& f : reg.finestre) c << f.caption;
        return c;
    }

    static kvtest::TestDatabase* fixture;
    // In navigator order: BTI before ABB.
    std::vector<ListinoBrenti> listini = {{"BTI", "BTI SRL", QDate(2024, 6, 1)}, {"ABB", "ABB SPA", QDate()}};
};
kvtest::TestDatabase* EsportaBrenti::fixture = nullptr;

TEST_F(EsportaBrenti, OwnLayoutWritesTheThreeFiles) {
    esporta(0, 0);
    // Traced from A1: EANCONFEZIONE "0000900000001" loses its leading zeros, and the description
    // is upper-cased with its quotes doubled. COD_FAMSCO "F00001AB" splits into "F00001" and "AB".
    // The price 1234.5 becomes "1.234,50", the category " 22 " is trimmed to "22" and STATO
    // "01XYZ" keeps "01". After the unit, the values are QTARAEE 5, VALRAME 10, PRZNETTOBASE,
    // NPEZZI 100 and EAN.
    const QString a1 = "\"900000001\";\"ABBA1\";\"CAVO \"\"FLEX\"\" È\";\"F00001\";\"AB\";\"1.234,50\";\"22\";\"00\";"
                       "\"00\";\"00\";\"MT\";\"5\";\"10\";\"10,00\";\"100\";\"123\";\"01\"";
    const QString a2 = "\"\";\"ABBA2\";\"INTERRUTTORE\";\"F00001\";\"AB\";\"0,50\";\"\";\"00\";\"00\";\"00\";\"PZ\";"
                       "\"1\";\"1\";\"0,25\";\"1\";\"\";\"\"";
    const QStringList anaga = file("ANAGA00.csv");
    // One header plus four articles: B1, then A1, A2 and A3. Z1 is in the same partition but
    // belongs to another brand.
    ASSERT_EQ(anaga.size(), 5) << anaga.join('\n').toStdString();
    EXPECT_EQ(anaga[0], kTestaAnaga);
    // The lists in the order given, each in code order; "ABC" is not an article of "ABB".
    EXPECT_TRUE(anaga[1].startsWith("\"\";\"BTIB1\";\"SPINA\""));
    EXPECT_EQ(anaga[2], a1);
    EXPECT_EQ(anaga[3], a2);
    EXPECT_TRUE(anaga[4].startsWith("\"\";\"ABBA3\";\"PRESA\";\"F00002\";\"CD\";\"12,50\""));

    const QStringList scont = file("SCONT00.csv");
    // One line per family of the exported lists, with BTI's first. Discounts have five decimals,
    // and the date is the list's date, or empty when the list has none. F00002CD has no discount
    // row, so it gets an empty description and zeros. F00009ZZ belongs only to "ABC" and is
    // absent.
    EXPECT_EQ(scont, QStringList({kTestaScont,
                                  "\"F00003\";\"EF\";\"SPINE\";1.234,50000;0,00000;0,00000;0,00000;0,00000;\"01/06/2024\"",
                                  "\"F00001\";\"AB\";\"CAVI \"\"SPECIALI\"\"\";10,00000;5,50000;0,00000;0,00000;0,00000;\"\"",
                                  "\"F00002\";\"CD\";\"\";0,00000;0,00000;0,00000;0,00000;0,00000;\"\""}));

    // Every company is written, even XYZ with no articles. In this coding the brand column is
    // SIGLA1.
    EXPECT_EQ(file("MARC00.csv"), QStringList({kTestaMarc, "\"ABB SPA\";\"ABB\";\"ABB SPA\";\"F00001\"",
                                               "\"BTI SRL\";\"BTI\";\"BTI SRL\";\"F00003\"",
                                               "\"SENZA METEL\";\"XYZ\";\"SENZA METEL\";\"F00099\""}));

    // Windows opened, in order: one for the lists pass, one per list, one for the families and one
    // for the brands.
    EXPECT_EQ(captions(), QStringList({"Esportazione listini selezionati (2/2)", "Esportazione: BTI SRL  (BTI)...",
                                       "Esportazione: ABB SPA  (ABB)...", "Esportazione famiglie di sconto (2/2)",
                                       "Esportazione elenco marche"}));
    const Finestra& liste = reg.finestre[0];
    EXPECT_TRUE(liste.cancel);
    EXPECT_EQ(liste.maximum, 2);
    // The lists window and the families window are both shifted by the same -68.
    EXPECT_EQ(liste.moved, -(58 + 10));
    // The per-list window for ABB cannot be cancelled. It counts its three articles, and all three
    // are advanced.
    EXPECT_FALSE(reg.finestre[2].cancel);
    EXPECT_EQ(reg.finestre[2].maximum, 3);
    EXPECT_EQ(reg.finestre[2].advanced, 3);
    EXPECT_EQ(reg.finestre[3].moved, -(58 + 10));
    EXPECT_TRUE(reg.finestre[4].cancel);
    // Every window is closed when the export returns.
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed) << f.caption.toStdString();
}

TEST_F(EsportaBrenti, OwnLayoutWithMetelCoding) {
    // Older files are replaced.
    QFile vecchio(dir.filePath("ANAGA00.csv"));
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    // A seven-line older file. Getting exactly five lines back shows the export overwrites it
    // rather than appending.
    vecchio.write("older\r\nlines\r\nand more\r\n1\r\n2\r\n3\r\n4\r\n");
    vecchio.close();
    // The second coding takes the product code from CODICE2: "BT1B1" and "ABXA1CODE". A2 has no
    // CODICE2, so its code is empty.
    esporta(0, 1);
    const QStringList anaga = file("ANAGA00.csv");
    ASSERT_EQ(anaga.size(), 5);
    EXPECT_TRUE(anaga[1].startsWith("\"\";\"BT1B1\";")) << anaga[1].toStdString();
    EXPECT_TRUE(anaga[2].startsWith("\"900000001\";\"ABXA1CODE\";"));
    EXPECT_TRUE(anaga[3].startsWith("\"\";\"\";\"INTERRUTTORE\";")); // no second code
    // SIGLA2 "-" and empty give SIGLA1; otherwise SIGLA2 trimmed.
    EXPECT_EQ(file("MARC00.csv"), QStringList({kTestaMarc, "\"ABB SPA\";\"ABB\";\"ABB SPA\";\"F00001\"",
                                               "\"BTI SRL\";\"BT1\";\"BTI SRL\";\"F00003\"",
                                               "\"SENZA METEL\";\"XYZ\";\"SENZA METEL\";\"F00099\""}));
}

TEST_F(EsportaBrenti, MetelLikeLayoutRecords) {
    const QString oggi = QDate::currentDate().toString("yyyyMMdd");
    // The header is built from fixed fields, today's date written three times and space padding,
    // to a total of 177 characters.
    const QString testa = blanks("LISTINO BRENTI", 20) + "BRE" + QString(17, '0') + oggi + oggi +
                          blanks("LISTINO BRENTI FORMATO SIMIL-METEL", 69) + "020" + oggi + QString(41, ' ');
    const QString famTesta = blanks("FAMIGLIE DI SCONTO  020", 94);
    struct Caso {
        int codifica;
        QString a1;
        QStringList famiglie;
    };
    // Traced from A1: the EAN "123" is zero-filled to 13 digits and the description padded to 43
    // with case kept. The prices 1234.5 and 10 are in hundredths, 11 digits each ("00000123450"
    // and "00000001000"). NPEZZI 100 becomes "000100", and the unit "mt" is padded to 3 and kept
    // in lower case. Then come the date and the family padded to 36.
    const QString corpoA1 = "0000000000123" + blanks("cavo \"flex\" è", 43) + "0000000000" + "00005" + "999999" + "Z" +
                            "00000123450" + "00000001000" + "000100" + "EUR" + "mt " + "0" + "1" + "20240301" +
                            blanks("F00001AB", 36);
    // In the second coding, "ABXA1CODE" splits into the brand "ABX" and the code "A1CODE".
    // F00001AB then appears under both ABB (from A2) and ABX (from A1). Each family line is
    // 3+3+18+70 = 94 characters.
    const Caso casi[] = {
        {0,
         "ABB" + blanks("A1", 16) + corpoA1,
         {famTesta, "BTIBTI" + blanks("F00003EF", 18) + blanks("SPINE", 70),
          "ABBABB" + blanks("F00001AB", 18) + blanks("CAVI", 70), "ABBABB" + blanks("F00002CD", 18) + blanks("PRESE", 70)}},
        // Metel coding: brand and code from CODICE2; a family whose articles have no CODICE2
        // keeps the list's code.
        {1,
         "ABX" + blanks("A1CODE", 16) + corpoA1,
         {famTesta, "BT1BT1" + blanks("F00003EF", 18) + blanks("SPINE", 70),
          "ABBABB" + blanks("F00001AB", 18) + blanks("CAVI", 70), "ABXABX" + blanks("F00001AB", 18) + blanks("CAVI", 70),
          "ABXABX" + blanks("F00002CD", 18) + blanks("PRESE", 70)}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codifica);
        esporta(1, c.codifica);
        const QStringList art = file("BRENTI_MET.txt");
        ASSERT_EQ(art.size(), 5);
        EXPECT_EQ(art[0], testa);
        EXPECT_EQ(art[2], c.a1);
        for (const QString& r : art) EXPECT_EQ(r.size(), 177) << r.toStdString();
        // EAN cut to 13, prices 12.50 and 10.00, no STATO, date.
        const QString a3 = art[4];
        EXPECT_EQ(a3.mid(19, 13), "1234567890123");
        EXPECT_EQ(a3.mid(97, 11), "00000001250");
        EXPECT_EQ(a3.mid(108, 11), "00000001000");
        EXPECT_EQ(a3.mid(132, 9), " 20231231");
        // No date: the day 0 of the old date values.
        EXPECT_EQ(art[3].mid(133, 8), "18991230");
        const QStringList fam = file("BRENTI_FSC_MET.txt");
        EXPECT_EQ(fam, c.famiglie);
        for (const QString& r : fam) EXPECT_EQ(r.size(), 94);
        // This layout writes no brands file and so opens no brands window. That leaves the lists
        // window, two per-list windows and the families window.
        EXPECT_FALSE(QFile::exists(dir.filePath("MARC00.csv")));
        EXPECT_EQ(captions().size(), 4); // no brands pass
    }
}

TEST_F(EsportaBrenti, MetelLikeLayoutKeepsTheSignOfNegativePrices) {
    // A row in its own partition with negative prices. It is removed at the end because the suite
    // shares the database.
    ASSERT_TRUE(EseguiSQL("INSERT INTO " + GetNomeTabella(kGruppo, "NEG") +
                              " (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, UM, COD_FAMSCO, NPEZZI, PRZPUBBLICO, "
                              "PRZNETTOBASE) VALUES ('NEGN1', 'NEG', 'N1', 'reso', 'PZ', 'F00004GH', 1, -3.25, -0.05)",
                          fixture->db()))
        << fixture->db().lastError().toStdString();
    // Only this list is exported, so the file holds the header and the one article.
    listini = {{"NEG", "NEGATIVI", QDate()}};
    esporta(1, 0);
    const QStringList art = file("BRENTI_MET.txt");
    ASSERT_EQ(art.size(), 2);
    const QString r = art[1];
    EXPECT_EQ(r.size(), 177);
    // Places 98-108 and 109-119: the sign first, then the hundredths zero-filled.
    EXPECT_EQ(r.mid(97, 11), "-0000000325");
    EXPECT_EQ(r.mid(108, 11), "-0000000005");
    // NPEZZI 1, zero-filled to six digits, follows the two prices.
    EXPECT_EQ(r.mid(119, 6), "000001");
    // The signed field reads back as the price in hundredths.
    EXPECT_EQ(r.mid(97, 11).toLongLong(), -325);
    EXPECT_TRUE(EseguiSQL("DELETE FROM " + GetNomeTabella(kGruppo, "NEG"), fixture->db()));
}

TEST_F(EsportaBrenti, CancelEndsOnlyThePassUnderWay) {
    // Cancelled when the second list begins: its articles are not written, the families and the
    // brands still are, in full.
    reg.allApertura = [this](const QString& c) {
        if (c.startsWith("Esportazione: ABB")) reg.vive[0]->requestCancel();
    };
    esporta(0, 0);
    const QStringList anaga = file("ANAGA00.csv");
    ASSERT_EQ(anaga.size(), 2);
    EXPECT_TRUE(anaga[1].startsWith("\"\";\"BTIB1\";"));
    // The families and brands files are complete, so the families pass does not depend on which
    // articles were written.
    EXPECT_EQ(file("SCONT00.csv").size(), 4);
    EXPECT_EQ(file("MARC00.csv").size(), 4);
    // After the three list windows, the later passes still open their windows.
    EXPECT_EQ(captions().mid(3), QStringList({"Esportazione famiglie di sconto (2/2)", "Esportazione elenco marche"}));

    // Cancelled at the first list: no list is looked at any further.
    reg.allApertura = [this](const QString& c) {
        if (c.startsWith("Esportazione listini selezionati")) reg.vive[0]->requestCancel();
    };
    esporta(1, 0);
    // Cancelled before any list: only the header line is written, while the families file still
    // has its header and three families.
    EXPECT_EQ(file("BRENTI_MET.txt").size(), 1);
    EXPECT_EQ(file("BRENTI_FSC_MET.txt").size(), 4);
}

TEST_F(EsportaBrenti, ErrorsReachTheCallerWithTheWindowsClosed) {
    // A destination that does not exist.
    EXPECT_THROW(EsportaFileBrenti(fixture->db(), "BRENTI", listini, {}, dir.filePath("manca")), std::runtime_error);
    // An edition without companies table: the error comes before the file is made.
    reg.finestre.clear();
    // The brands file must not exist afterwards, which shows the error comes before the file is
    // opened.
    EXPECT_THROW(EsportaMarcheBrenti(fixture->db(), "NESSUNA", {}, dir.path()), std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath("MARC00.csv")));
    // An edition code that is no table name never reaches SQL.
    EXPECT_THROW(EsportaMarcheBrenti(fixture->db(), "X; drop", {}, dir.path()), std::runtime_error);
    // Windows opened before the errors are still closed.
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
    // A list whose code names no partition has no articles and no families.
    std::vector<ListinoBrenti> strani = {{"-AB", "STRANO", QDate()}};
    // The odd code does not throw. Both files get only their header line.
    EsportaFileBrenti(fixture->db(), "BRENTI", strani, {}, dir.path());
    EXPECT_EQ(file("ANAGA00.csv"), QStringList({kTestaAnaga}));
    EXPECT_EQ(file("SCONT00.csv"), QStringList({kTestaScont}));
}

} // namespace
