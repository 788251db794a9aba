// The exports of the navigator's marked lists and the family files, on a real embedded database:
// exact lines of the files, progress windows, cancelling and failures.
#include "database/UDMQuillon.h"
#include "database/UEsportaFamiglie.h"
#include "database/UEsportaGrossista.h"
#include "database/UEsportaMetel.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/data/MemTable.h"
#include "platform/sys/Progress.h"
#include "platform/text/Win1252.h"
#include "tests/support/CsvPython.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kelvara;
using kvtest::Finestra;
using kvtest::FinestraRegistrata;
using kvtest::Registro;
using kvtest::righeFile;

namespace {

// Every list in this suite belongs to this group, and GetNomeTabella(kGruppo, sigla) gives the
// table that holds each list's articles.
const QString kGruppo = QStringLiteral("LISTINI_METEL");

// One article row as the suite inserts it into its list's table. An empty family string is stored
// as NULL rather than as empty text.
struct Articolo {
    QString sigla, codice, ean, descrizione, um;
    int npezzi;
    double przPubblico, przNettoBase;
    int qtaRaee;
    QDate aggiornamento;
    QString codFamsco, famsco, codFamstat, famstat;
};

// There are four articles in three lists. ABB's two share COD_FAMSCO F1 with different FAMSCO
// descriptions, so its FSC file gets two lines for one code. ACQ has no family codes and no EAN,
// and BTI has one article.
const Articolo kArticoli[] = {
    {"ABB", "A1", "12345678", "CAVO \"FLEX\" 3X1,5", "MT", 100, 12.5, 0, 123456, QDate(2024, 3, 1), "F1", "CAVI", "S1",
     "STAT UNO"},
    {"ABB", "A2", "12345678901234", "INTERRUTTORE", "PZ", 1, 7.125, 3, 0, QDate(2023, 12, 31), "F1", "ALTRA", "S2",
     "STAT DUE"},
    {"ACQ", "Q1", "", "SENZA FAMIGLIE", "PZ", 1, 1, 1, 0, QDate(2024, 1, 2), "", "", "", ""},
    {"BTI", "B1", "8000000000001", "PRESA", "PZ", 10, 2, 1.5, 0, QDate(2024, 5, 6), "FB", "PRESE", "SB", "STAT B"},
};

// Pads on the right with spaces to n characters and never cuts longer text; for example,
// blanks("F1", 28) is "F1" followed by 26 spaces.
QString blanks(const QString& t, int n) { return t.leftJustified(n, QLatin1Char(' ')); }

// The base class supplies dir and reg. From reg the tests read every progress window opened
// (caption, maximum, cancel, moved, closed), reach the live ones, and hook allApertura, which is
// called with the caption as each window opens.
class EsportaNavigatore : public kvtest::ProvaConFinestre {
protected:
    // One database serves the whole suite. The NEG article is added later by articoloNegativo, so
    // the rows inserted here are the same for every test that runs first.
    static void SetUpTestSuite() {
        fixture = new kvtest::TestDatabase();
        ASSERT_TRUE(fixture->valid()) << fixture->error().toStdString();
        for (const Articolo& a : kArticoli) {
            const QString tabella = GetNomeTabella(kGruppo, a.sigla);
            // SIGLACODICE is sigla followed by codice, for example "ABBA1". A family field that is
            // empty becomes a null QVariant, so its column holds NULL.
            ASSERT_TRUE(EseguiSQL(
                "INSERT INTO " + tabella +
                    " (SIGLACODICE, SIGLA, CODICE, EAN, DESCRIZIONE, UM, NPEZZI, PRZPUBBLICO, PRZNETTOBASE, QTARAEE, "
                    "ULTAGGIORNAMENTO, COD_FAMSCO, FAMSCO, COD_FAMSTAT, FAMSTAT) VALUES (:SC, :S, :C, :E, :D, :U, :N, "
                    ":P, :NB, :Q, :DT, :FS, :F, :FT, :T)",
                fixture->db(), nullptr, true,
                {{"SC", a.sigla + a.codice}, {"S", a.sigla}, {"C", a.codice}, {"E", a.ean}, {"D", a.descrizione},
                 {"U", a.um}, {"N", a.npezzi}, {"P", a.przPubblico}, {"NB", a.przNettoBase}, {"Q", a.qtaRaee},
                 {"DT", a.aggiornamento}, {"FS", a.codFamsco.isEmpty() ? QVariant() : QVariant(a.codFamsco)},
                 {"F", a.famsco.isEmpty() ? QVariant() : QVariant(a.famsco)},
                 {"FT", a.codFamstat.isEmpty() ? QVariant() : QVariant(a.codFamstat)},
                 {"T", a.famstat.isEmpty() ? QVariant() : QVariant(a.famstat)}}))
                << fixture->db().lastError().toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }

    // The navigator's table of lists: (group, code, name, mark) rows.
    static std::unique_ptr<kv::MemTable> elenco(const std::vector<std::array<QString, 4>>& righe) {
        // The rows are (group, code, name, mark), and a list is marked when its mark is "S".
        return kvtest::ElencoListini(righe);
    }
    // Three lists are marked, in the order ABB, ZZZ, BTI, and ACQ is not. ZZZ has no articles, so
    // it opens a window but writes no line. That is why the wholesaler file has four lines: the
    // header, two for ABB and one for BTI.
    static std::unique_ptr<kv::MemTable> elencoTipico() {
        return elenco({{kGruppo, "ABB", "ABB SPA", "S"},
                       {kGruppo, "ACQ", "ACQUA", "N"},
                       {kGruppo, "ZZZ", "NESSUN ARTICOLO", "S"},
                       {kGruppo, "BTI", "BTI SRL", "S"}});
    }
    // Captions of every recorded window, in the order they opened.
    QStringList captions() const {
        QStringList c;
        for (const Finestra& f : reg.finestre) c << f.caption;
        return c;
    }

    // An article with negative prices and a description that holds a double quote and the
    // separator, in a list of its own.
    static void articoloNegativo() {
        // The flag keeps the NEG row from being inserted a second time when both negative-price
        // tests run on the shared database.
        static bool fatto = false;
        if (fatto) return;
        fatto = true;
        // The description holds a double quote, the separator ";" and a non-ASCII letter. Both
        // prices are negative and the date is NULL.
        ASSERT_TRUE(EseguiSQL("INSERT INTO " + GetNomeTabella(kGruppo, "NEG") +
                                  " (SIGLACODICE, SIGLA, CODICE, EAN, DESCRIZIONE, UM, NPEZZI, PRZPUBBLICO, PRZNETTOBASE, "
                                  "QTARAEE, ULTAGGIORNAMENTO, COD_FAMSCO) VALUES ('NEGN1', 'NEG', 'N1', '', :D, 'PZ', 1, "
                                  "-3.25, -1.5, 0, NULL, 'FN')",
                              fixture->db(), nullptr, true, {{"D", QString::fromUtf8("TUBO 1/2\" ; ROSSO è")}}))
            << fixture->db().lastError().toStdString();
    }

    static kvtest::TestDatabase* fixture;
};
kvtest::TestDatabase* EsportaNavigatore::fixture = nullptr;

// --- family files ------------------------------------------------------------------------------

TEST_F(EsportaNavigatore, FamilyFilesHoldOneLinePerDistinctFamily) {
    // Each case gives a list code, a file suffix and the exact lines expected.
    struct Caso {
        const char* sigla;
        const char* suff;
        QStringList righe; // empty: no file
    };
    const Caso casi[] = {
        // One code with two descriptions: two lines, by description.
        {"ABB", "FSC", {"ABB  " + blanks("F1", 28) + blanks("ALTRA", 70), "ABB  " + blanks("F1", 28) + blanks("CAVI", 70)}},
        {"ABB", "FST", {"ABB  " + blanks("S1", 28) + blanks("STAT UNO", 70), "ABB  " + blanks("S2", 28) + blanks("STAT DUE", 70)}},
        // No family codes: the code, then blanks up to place 103.
        {"ACQ", "FSC", {blanks("ACQ", 103)}},
        {"ZZZ", "FSC", {}},
        {"", "FSC", {}},
    };
    // Each case first writes an older file at the destination, so the test sees whether the export
    // replaces it or removes it.
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.sigla) + " " + c.suff);
        // For the empty code the name becomes "_FSC.txt".
        const QString nf = dir.filePath(QString(c.sigla) + "_" + c.suff + ".txt");
        {
            QFile vecchio(nf);
            ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
            vecchio.write("older file\r\n");
        }
        // Only this case's windows must be counted.
        reg.finestre.clear();
        // The call answers true in every case here, including the ones that write nothing.
        EXPECT_TRUE(EstraiFSTFSC(fixture->db(), nf, kGruppo, c.sigla, c.suff));
        // With no lines to write, the older file is removed, none takes its place and no progress
        // window opens.
        if (c.righe.isEmpty()) {
            EXPECT_FALSE(QFile::exists(nf)); // the older file is gone and nothing replaced it
            EXPECT_TRUE(reg.finestre.empty());
            continue;
        }
        EXPECT_EQ(righeFile(nf), c.righe);
        // Each line is 103 wide: the code in 5 places ("ABB  "), the family code in 28 and the
        // description in 70, so 5 + 28 + 70 = 103.
        for (const QString& r : righeFile(nf)) EXPECT_EQ(r.size(), 103);
        ASSERT_EQ(reg.finestre.size(), 1u);
        EXPECT_EQ(reg.finestre[0].caption, QString("Esportazione ") + c.sigla + " - " + c.suff);
        // The window's maximum is the number of lines written.
        EXPECT_EQ(reg.finestre[0].maximum, c.righe.size());
        EXPECT_FALSE(reg.finestre[0].cancel);
        EXPECT_TRUE(reg.finestre[0].closed);
    }
}

TEST_F(EsportaNavigatore, FamilyFileThatCannotBeDeletedIsLeftAndFailuresRaise) {
    // A name that cannot be removed (a folder holding a file): true, nothing touched.
    const QString nf = dir.filePath("ABB_FSC.txt");
    // mkpath makes a folder under the file's name. The file put inside it keeps that name from
    // being removed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("ABB_FSC.txt"));
    QFile dentro(nf + "/keep");
    ASSERT_TRUE(dentro.open(QIODevice::WriteOnly));
    dentro.close();
    // The answer is still true, and the folder and its file are left untouched.
    EXPECT_TRUE(EstraiFSTFSC(fixture->db(), nf, kGruppo, "ABB", "FSC"));
    EXPECT_TRUE(QFile::exists(nf + "/keep"));
    // A group without partitions, a folder that does not exist: the error reaches the caller.
    EXPECT_THROW(EstraiFSTFSC(fixture->db(), dir.filePath("X_FSC.txt"), "LISTINO_NESSUNO", "ABB", "FSC"),
                 std::runtime_error);
    // A destination whose folder is missing raises instead of answering false.
    EXPECT_THROW(EstraiFSTFSC(fixture->db(), dir.filePath("manca/ABB_FSC.txt"), kGruppo, "ABB", "FSC"),
                 std::runtime_error);
    // Even when an exception escapes, every window that was opened has been closed.
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
}

// --- wholesaler list export ----------------------------------------------------------------------

const QString kTestaGrossista =
    "\"SIGLA\";\"CODICE\";\"EAN\";\"EANCONFEZIONE\";\"DESCRIZIONE\";\"UM\";\"NPEZZI\";\"PRZPUBBLICO\";\"SCACC\";"
    "\"PRZNETTOBASE\";\"SCEACC\";\"PRZNETTISSIMO\";\"RAEE\";\"QTARAEE\";\"ULTAGGIORNAMENTO\";\"COD_FAMSCO\";\"FAMSCO\";"
    "\"COD_FAMSTAT\";\"FAMSTAT\";\"PRODUTTORE\";\"PESORAME\";\"VALRAME\";\"STATO\";\"SCHEDA\";\"RICARICO\";"
    "\"PREZZOVENDITA\"";

// The values of a delimited line (none of the test's values holds the separator ";"); a quote
// inside a value is written twice.
QStringList valori(const QString& riga) {
    // Strips the outer quotes, splits on the quote-separator-quote between values, then turns each
    // doubled quote back into one. For example, "A";"B""C" gives {A, B"C}.
    QString r = riga;
    // Any line that is not wrapped in quotes gives a single marker value, so the comparisons that
    // follow fail visibly.
    if (!r.startsWith('"') || !r.endsWith('"')) return {"<not quoted>"};
    QStringList v = r.mid(1, r.size() - 2).split("\";\"");
    for (QString& x : v) x.replace("\"\"", "\"");
    return v;
}

TEST_F(EsportaNavigatore, WholesalerExportWritesTheMarkedListsInOrder) {
    auto lis = elencoTipico();
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaListinoGrossista(*fixture->dm(), *lis, nf), "OK");
    const QStringList righe = righeFile(nf);
    // Header plus ABB A1, ABB A2 and BTI B1. The unmarked ACQ and the empty ZZZ add no line.
    ASSERT_EQ(righe.size(), 4);
    EXPECT_EQ(righe[0], kTestaGrossista);
    const QStringList a1 = valori(righe[1]);
    ASSERT_EQ(a1.size(), 26);
    // Prices are written with five implied decimals, so 12.5 becomes "1250000", and the zero
    // discount and net fields become "000000".
    const QStringList attesi = {"ABB", "A1", "12345678", "", "CAVO \"FLEX\" 3X1,5", "MT", "100", "1250000", "000000",
                                "000000", "000000"};
    EXPECT_EQ(a1.mid(0, attesi.size()), attesi);
    // Fields 13 to 18 are QTARAEE, the date as dd/MM/yyyy, and the four family fields.
    EXPECT_EQ(a1.mid(13, 6), QStringList({"123456", "01/03/2024", "F1", "CAVI", "S1", "STAT UNO"}));
    EXPECT_EQ(valori(righe[2]).mid(0, 2), QStringList({"ABB", "A2"}));
    // 7.125 × 100000 = 712500, and PRZNETTOBASE 3 gives 300000.
    EXPECT_EQ(valori(righe[2])[7], "712500"); // 7.125
    EXPECT_EQ(valori(righe[2])[9], "300000");
    EXPECT_EQ(valori(righe[3]).mid(0, 2), QStringList({"BTI", "B1"}));

    // One window for the lists, one per marked list (also the one without articles).
    EXPECT_EQ(captions(), QStringList({"Esportazione listino...", "Esportazione marchio \"ABB\"",
                                       "Esportazione marchio \"ZZZ\"", "Esportazione marchio \"BTI\""}));
    // Only the outer window offers cancelling. Its maximum is 4, the rows of the list marked or
    // not, while the list windows count articles.
    EXPECT_TRUE(reg.finestre[0].cancel);
    EXPECT_EQ(reg.finestre[0].maximum, 4);
    EXPECT_EQ(reg.finestre[0].moved, -(58 + 20));
    // ABB's window counts its two articles.
    EXPECT_EQ(reg.finestre[1].maximum, 2);
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
    // After the export the data module's EsportaInBaseAListino is empty again and the list's
    // controls are enabled again.
    EXPECT_TRUE(fixture->dm()->EsportaInBaseAListino.isEmpty());
    EXPECT_FALSE(lis->controlsDisabled());
}

TEST_F(EsportaNavigatore, WholesalerExportStopsWritingWhenCancelledAndRaisesFileErrors) {
    // Cancelled when the second marked list begins: the first list is complete, no later
    // list writes a line, but every marked list is still gone through.
    reg.allApertura = [this](const QString& c) {
        // ABB's two lines are already written, so the file has the header and those two lines.
        // BTI's window still opens, but it writes nothing.
        if (c == "Esportazione marchio \"ZZZ\"") reg.vive[0]->requestCancel();
    };
    auto lis = elencoTipico();
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaListinoGrossista(*fixture->dm(), *lis, nf), "OK");
    const QStringList righe = righeFile(nf);
    ASSERT_EQ(righe.size(), 3);
    EXPECT_EQ(valori(righe[2]).mid(0, 2), QStringList({"ABB", "A2"}));
    EXPECT_EQ(captions().last(), "Esportazione marchio \"BTI\"");

    // No marked list: the header alone.
    auto nessuno = elenco({{kGruppo, "ABB", "ABB SPA", "N"}});
    // The file from the cancelled run is replaced by one holding the header alone.
    EXPECT_EQ(EsportaListinoGrossista(*fixture->dm(), *nessuno, nf), "OK");
    EXPECT_EQ(righeFile(nf), QStringList({kTestaGrossista}));

    reg.finestre.clear();
    // The hook is cleared so it cannot cancel the failing export that follows.
    reg.allApertura = nullptr;
    // With the destination folder missing, the failure raises, yet the windows close and the data
    // module and the list are restored.
    EXPECT_THROW(EsportaListinoGrossista(*fixture->dm(), *lis, dir.filePath("manca/ART.txt")), std::runtime_error);
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
    EXPECT_TRUE(fixture->dm()->EsportaInBaseAListino.isEmpty());
    EXPECT_FALSE(lis->controlsDisabled());
}

TEST_F(EsportaNavigatore, WholesalerExportKeepsTheSignAndQuotesTheQuote) {
    articoloNegativo();
    auto lis = elenco({{kGruppo, "NEG", "NEGATIVI", "S"}});
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaListinoGrossista(*fixture->dm(), *lis, nf), "OK");
    const QStringList righe = righeFile(nf);
    ASSERT_EQ(righe.size(), 2);
    const QStringList v = valori(righe[1]);
    ASSERT_EQ(v.size(), 26);
    EXPECT_EQ(v[4], QString::fromUtf8("TUBO 1/2\" ; ROSSO è"));
    EXPECT_EQ(v[7], "-325000");  // PRZPUBBLICO -3.25: five decimals, digits only, the sign in front
    EXPECT_EQ(v[9], "-150000");  // PRZNETTOBASE
    EXPECT_EQ(v[25], "-325000"); // PREZZOVENDITA
    EXPECT_EQ(v[14], "");        // no date
    // In the raw line the quote inside the description is doubled.
    EXPECT_TRUE(righe[1].contains("\"TUBO 1/2\"\" ; ROSSO")) << righe[1].toStdString();

    QString errore;
    // Python's csv reader checks the quoting independently. The test is skipped when that reader
    // cannot be run.
    const auto letti = kvtest::LeggiCsvConPython(nf, ';', &errore);
    if (!letti) GTEST_SKIP() << errore.toStdString();
    ASSERT_EQ(letti->size(), 2) << errore.toStdString();
    EXPECT_EQ(letti->at(0).size(), 26);
    ASSERT_EQ(letti->at(1).size(), 26);
    EXPECT_EQ(letti->at(1)[4], QString::fromUtf8("TUBO 1/2\" ; ROSSO è"));
    // -325000 / 100000 gives back -3.25.
    EXPECT_EQ(letti->at(1)[7].toLongLong() / 100000.0, -3.25);
}

// --- Metel-like export ---------------------------------------------------------------------------

TEST(SimilMetel, HeaderAndPrices) {
    // The header line is 177 characters wide, the same width as each article record.
    const QString t = TestataSimilMetel("BRENTI", QDate(2026, 2, 3));
    EXPECT_EQ(t.size(), 177);
    // The list name is padded to 20, and the next field holds its first three letters.
    EXPECT_EQ(t.mid(0, 20), "LISTINO BRENTI      ");
    EXPECT_EQ(t.mid(20, 3), "BRE");
    EXPECT_EQ(t.mid(23, 17), "00000000000000000");
    // The given date appears twice as yyyyMMdd.
    EXPECT_EQ(t.mid(40, 16), "2026020320260203");
    EXPECT_EQ(t.mid(56, 30), "LISTINO BRENTI FORMATO SIMIL-M");
    EXPECT_EQ(t.mid(86, 39), QString(39, ' '));
    EXPECT_EQ(t.mid(125, 11), "02020260203");
    EXPECT_EQ(t.mid(136), QString(41, ' '));

    // Prices become cents rounded to the nearest unit. 0.005 gives 1, 7.125 gives 713, 1.004 gives
    // 100 and 123456.789 gives 12345679. Zero gives "0" with no padding.
    const std::pair<double, const char*> prezzi[] = {
        {12.5, "1250"}, {0, "0"}, {0.005, "1"}, {7.125, "713"}, {1.004, "100"}, {123456.789, "12345679"}};
    for (const auto& [p, c] : prezzi) EXPECT_EQ(CentesimiSimilMetel(p), c) << p;
}

TEST_F(EsportaNavigatore, MetelLikeExportWritesHeaderAndArticleRecords) {
    auto lis = elencoTipico();
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaFormatoMetel(*fixture->dm(), *lis, nf), "OK");
    const QStringList righe = righeFile(nf);
    ASSERT_EQ(righe.size(), 4);
    // The export stamps its header with today's date.
    EXPECT_EQ(righe[0], TestataSimilMetel("BRENTI", QDate::currentDate()));
    // The code is padded to 16, the EAN is zero-filled on the left to 13, and the description is
    // padded to 43. The prices are in cents, zero-filled to 11 (12.5 gives 00000001250), NPEZZI is
    // zero-filled to 6 and the date is written as yyyyMMdd.
    const QString a1 = "ABB" + blanks("A1", 16) + "0000012345678" + blanks("CAVO \"FLEX\" 3X1,5", 43) + "00000" +
                       "00000" + "12345" + "999999" + "Z" + "00000001250" + "00000000000" + "000100" + "EUR" + "MT " +
                       "0" + "20240301" + " " + blanks("F1", 36);
    const QString a2 = "ABB" + blanks("A2", 16) + "1234567890123" + blanks("INTERRUTTORE", 43) + "00000" + "00000" +
                       "00000" + "999999" + "Z" + "00000000713" + "00000000300" + "000001" + "EUR" + "PZ " + "0" +
                       "20231231" + " " + blanks("F1", 36);
    EXPECT_EQ(righe[1], a1);
    EXPECT_EQ(righe[2], a2);
    EXPECT_TRUE(righe[3].startsWith("BTI" + blanks("B1", 16) + "8000000000001"));
    for (const QString& r : righe) EXPECT_EQ(r.size(), 177);

    // The outer caption counts the marked lists. Here its maximum is 3, the marked lists, unlike
    // the wholesaler export's 4.
    EXPECT_EQ(captions(), QStringList({"Esportazione listini selezionati (3/3)", "Esportazione: ABB SPA  (ABB)...",
                                       "Esportazione: NESSUN ARTICOLO  (ZZZ)...", "Esportazione: BTI SRL  (BTI)..."}));
    EXPECT_TRUE(reg.finestre[0].cancel);
    EXPECT_EQ(reg.finestre[0].maximum, 3);
    EXPECT_EQ(reg.finestre[0].moved, -(58 + 10));
    // ABB's window counts its two articles.
    EXPECT_EQ(reg.finestre[1].maximum, 2);
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
    EXPECT_FALSE(lis->controlsDisabled());
}

TEST_F(EsportaNavigatore, MetelLikeRecordsKeepTheSignOfNegativePrices) {
    articoloNegativo();
    auto lis = elenco({{kGruppo, "NEG", "NEGATIVI", "S"}});
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaFormatoMetel(*fixture->dm(), *lis, nf), "OK");
    const QStringList righe = righeFile(nf);
    ASSERT_EQ(righe.size(), 2);
    const QString r = righe[1];
    EXPECT_EQ(r.size(), 177);
    // Fields 10 and 11 (places 98 and 109, 11 wide): the sign in the first place, the digits
    // zero-filled after it.
    EXPECT_EQ(r.mid(97, 11), "-0000000325");
    EXPECT_EQ(r.mid(108, 11), "-0000000150");
    // NPEZZI 1, zero-filled to 6.
    EXPECT_EQ(r.mid(119, 6), "000001");
    EXPECT_EQ(r.mid(132, 8), "18991230");
    EXPECT_EQ(r.mid(97, 11).toLongLong(), -325);
    EXPECT_EQ(r.mid(108, 11).toLongLong(), -150);
}

TEST_F(EsportaNavigatore, MetelLikeExportCancelNoMarksAndFileErrors) {
    // Cancelled while the first list is written: nothing after it.
    reg.allApertura = [this](const QString& c) {
        // Cancelling as ABB's window opens stops before any of ABB's lines are written. Only the
        // header stays, and no later list's window opens: just the outer window and ABB's, which
        // makes two.
        if (c.startsWith("Esportazione: ABB")) reg.vive[0]->requestCancel();
    };
    auto lis = elencoTipico();
    const QString nf = dir.filePath("ART.txt");
    EXPECT_EQ(EsportaFormatoMetel(*fixture->dm(), *lis, nf), "OK");
    EXPECT_EQ(righeFile(nf).size(), 1);
    EXPECT_EQ(reg.finestre.size(), 2u);
    reg.allApertura = nullptr;

    auto nessuno = elenco({{kGruppo, "ABB", "ABB SPA", "N"}});
    // With no list marked, the file holds only today's header.
    EXPECT_EQ(EsportaFormatoMetel(*fixture->dm(), *nessuno, nf), "OK");
    EXPECT_EQ(righeFile(nf), QStringList({TestataSimilMetel("BRENTI", QDate::currentDate())}));

    reg.finestre.clear();
    // A missing destination folder raises, yet every window is closed and the list's controls are
    // enabled again.
    EXPECT_THROW(EsportaFormatoMetel(*fixture->dm(), *lis, dir.filePath("manca/ART.txt")), std::runtime_error);
    for (const Finestra& f : reg.finestre) EXPECT_TRUE(f.closed);
    EXPECT_FALSE(lis->controlsDisabled());
}

} // namespace
