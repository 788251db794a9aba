// The article search on a real embedded database with a few thousand generated articles.
#include "database/UDMQuillon_Ricerca.h"
#include "database/UTabelleListino.h"
#include "tests/support/ArticleFixture.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kelvara;
using kvtest::ArticoloGenerato;

namespace {

// The folder is declared before the database, so the database is destroyed first and closes before
// the folder and its file are removed.
struct Ambiente {
    QTemporaryDir dir;
    kv::SqlDatabase db;
    std::vector<ArticoloGenerato> articoli;
};

// amb is created in SetUpTestSuite and deleted in TearDownTestSuite; outside the suite it is null.
Ambiente* amb = nullptr;

// speciale builds one hand-made article. Its SIGLACODICE is sigla+codice, both prices are 10, it
// has no package barcode, and its partition table is chosen from the sigla.
ArticoloGenerato speciale(const QString& sigla, const QString& codice, const QString& codice2, const QString& ean,
                          const QString& descrizione) {
    ArticoloGenerato a;
    a.sigla = sigla;
    a.codice = codice;
    a.siglacodice = sigla + codice;
    a.codice2 = codice2;
    a.ean = ean;
    a.eanConfezione = QString();
    a.descrizione = descrizione;
    a.przPubblico = 10;
    a.przNettoBase = 10;
    a.tabella = kvtest::TabellaPartizione("LISTINI_METEL", sigla);
    return a;
}

class Ricerca : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        amb = new Ambiente;
        ASSERT_TRUE(amb->dir.isValid());
        const QString path = amb->dir.filePath("Quillon.FDB");
        QString errore;
        ASSERT_TRUE(CreaDatabaseVuoto(path, "ZELVO", &errore)) << errore.toStdString();
        ASSERT_TRUE(amb->db.openFile(path)) << amb->db.lastError().toStdString();
        ASSERT_TRUE(CreaTabellaListino(amb->db, "MET", "ZELVO"));
        kvtest::OpzioniArticoli o;
        o.quanti = 3000;
        // The 3000 generated articles give the prefix and word searches enough hits to compare
        // counts and order.
        amb->articoli = kvtest::GeneraArticoli("LISTINI_METEL", o);
        // Rows that show the edge cases: a code with an apostrophe, a 13-character code that is
        // not a barcode, two partitions with one hit each for the same second code, one barcode
        // in two partitions.
        amb->articoli.push_back(speciale("DAL", "O'NEIL1", "ZZTWIN", "1112223334445", "CAVO APOSTROFO"));
        amb->articoli.push_back(speciale("EBE", "TWIN2", "ZZTWIN", "1112223334445", "CAVO GEMELLO"));
        amb->articoli.push_back(speciale("ABC", "1234567890", "", "", "CODICE TREDICI"));
        // A code and a second code as wide as their columns (50), a description word of 100.
        ArticoloGenerato lungo = speciale("LNG", "X", QString(50, 'W'), "", QString(100, 'Q'));
        // Overriding SIGLACODICE to 3+47 characters makes it exactly as wide as its column, while
        // codice stays "X".
        lungo.siglacodice = "LNG" + QString(47, 'Y');
        amb->articoli.push_back(lungo);
        ASSERT_TRUE(kvtest::ScriviArticoli(amb->db, amb->articoli, &errore)) << errore.toStdString();
    }
    static void TearDownTestSuite() {
        delete amb;
        amb = nullptr;
    }

    // Runs a search; answers the count and the rows' SIGLACODICE in the order read.
    static int cerca(const QString& codice, const QString& filtro, bool like, bool codice2, QStringList* righe,
                     const QString& gruppo = "LISTINI_METEL") {
        kv::SqlQuery q(amb->db);
        // PreparaQuery answers the count, or -1 for input it cannot search. The rows are only read
        // when the query was opened.
        const int n = PreparaQuery(q, gruppo, codice, filtro, like, codice2);
        if (righe) {
            righe->clear();
            if (q.isOpen())
                for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) *righe << q.text("SIGLACODICE");
        }
        // A non-negative count must match q.tag; for -1 the check compares the tag with itself and
        // always passes.
        EXPECT_EQ(q.tag, n < 0 ? q.tag : n);
        return n;
    }

    // attesi builds the expected SIGLACODICE list from the articles in memory, sorted when the
    // search is expected to order its rows.
    static QStringList attesi(const std::function<bool(const ArticoloGenerato&)>& vale, bool ordinati) {
        QStringList r;
        for (const auto& a : amb->articoli)
            if (vale(a)) r << a.siglacodice;
        if (ordinati) std::sort(r.begin(), r.end());
        return r;
    }
};

// ordinata is for searches over several partitions, whose row order the test does not fix.
QStringList ordinata(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

TEST_F(Ricerca, PlainPrefixReadsOnePartitionInCodeOrder) {
    IstruzioniRicerca ir;
    // The partition comes from the code's start, so "3mi" names only MET_0.
    ASSERT_TRUE(CostruisciRicerca("LISTINI_METEL", "3mi", "", false, false, ir));
    EXPECT_EQ(ir.tabelle, QStringList{"MET_0"});

    QStringList righe;
    // The spaces around " 3mi " are trimmed and the text upper-cased, and more than 100 hits must
    // arrive sorted by code.
    const int n = cerca(" 3mi ", "", false, false, &righe);
    const QStringList exp = attesi([](const ArticoloGenerato& a) { return a.siglacodice.startsWith("3MI"); }, true);
    ASSERT_GT(exp.size(), 100);
    EXPECT_EQ(n, exp.size());
    EXPECT_EQ(righe, exp); // the database's order

    // The same search with the second code reads every partition.
    ASSERT_TRUE(CostruisciRicerca("LISTINI_METEL", "3mi", "", false, true, ir));
    // A second code is not tied to a partition, so all 27 tables, MET_0 to MET_Z, are read.
    EXPECT_EQ(ir.tabelle.size(), 27);
    EXPECT_EQ(ir.tabelle.first(), "MET_0");
    EXPECT_EQ(ir.tabelle.last(), "MET_Z");
}

TEST_F(Ricerca, PrefixWithSecondCodeSumsThePartitionsCounts) {
    QStringList righe;
    // One hit in MET_D and one in MET_E: equal counts of two partitions are both counted.
    EXPECT_EQ(cerca("ZZTW", "", false, true, &righe), 2);
    EXPECT_EQ(ordinata(righe), (QStringList{"DALO'NEIL1", "EBETWIN2"}));

    // With the second code, a row matches when either SIGLACODICE or codice2 starts with the text.
    const int n = cerca("K00001", "", false, true, &righe);
    const QStringList exp = attesi([](const ArticoloGenerato& a) {
        return a.siglacodice.startsWith("K00001") || a.codice2.startsWith("K00001");
    }, true);
    ASSERT_GT(exp.size(), 5);
    EXPECT_EQ(n, exp.size());
    EXPECT_EQ(ordinata(righe), exp);
    // The user's own wildcards stay wildcards.
    EXPECT_EQ(cerca("ZZ_WIN", "", false, true, &righe), 2);
}

TEST_F(Ricerca, AnywhereAndDescriptionWords) {
    struct Case { const char* codice; const char* filtro; std::function<bool(const ArticoloGenerato&)> vale; };
    // In like mode the code may appear anywhere, in either code, and every filter word must appear
    // in the description. Spaces, "&" and "+" separate the words.
    auto parole = [](QStringList w) {
        return [w](const ArticoloGenerato& a) {
            for (const QString& x : w)
                if (!a.descrizione.contains(x)) return false;
            return true;
        };
    };
    const std::vector<Case> casi = {
        {"00012", "", [](const ArticoloGenerato& a) { return a.siglacodice.contains("00012") || a.codice2.contains("00012"); }},
        {"", "cavo rosso", parole({"CAVO", "ROSSO"})},
        {"", "cavo&rosso", parole({"CAVO", "ROSSO"})},
        {"", "cavo + rosso", parole({"CAVO", "ROSSO"})},
        {"", "cavo +rosso", parole({"CAVO", "ROSSO"})},
        {"", "cavo+|rosso", parole({"CAVO"})}, // the empty word between two separators ends the list
        {"", "+", [](const ArticoloGenerato&) { return true; }},
        {"0001", "led", [](const ArticoloGenerato& a) {
             return (a.siglacodice.contains("0001") || a.codice2.contains("0001")) && a.descrizione.contains("LED");
         }},
    };
    for (const Case& c : casi) {
        QStringList righe;
        const int n = cerca(c.codice, c.filtro, true, false, &righe);
        const QStringList exp = attesi(c.vale, true);
        EXPECT_EQ(n, exp.size()) << c.codice << "/" << c.filtro;
        EXPECT_EQ(righe, exp) << c.codice << "/" << c.filtro; // ordered by SIGLACODICE
    }
}

TEST_F(Ricerca, BarcodeLooksInEveryPartitionAndIgnoresTheDescription) {
    QStringList righe;
    // A 13-digit code is looked up as a barcode in every partition, and the filter is ignored, so
    // an absent word still gives both twins.
    EXPECT_EQ(cerca("1112223334445", "PAROLA ASSENTE", false, false, &righe), 2);
    EXPECT_EQ(ordinata(righe), (QStringList{"DALO'NEIL1", "EBETWIN2"}));

    const ArticoloGenerato& a = amb->articoli[1234];
    // The package barcode of a generated article also finds it.
    EXPECT_EQ(cerca(a.eanConfezione, "", false, false, &righe), 1);
    EXPECT_EQ(righe, QStringList{a.siglacodice});
    EXPECT_EQ(cerca("9999999999999", "", false, false, &righe), 0);
    EXPECT_TRUE(righe.isEmpty());

    // 13 characters that are not all digits: an ordinary prefix search.
    EXPECT_EQ(cerca("ABC1234567890", "", false, false, &righe), 1);
    EXPECT_EQ(righe, QStringList{"ABC1234567890"});
    // After trimming, 12 digits are no barcode; as a prefix they match nothing.
    EXPECT_EQ(cerca(" 111222333444", "", false, false, &righe), 0);
}

TEST_F(Ricerca, ApostropheEmptySearchAndBadInput) {
    QStringList righe;
    // An apostrophe in the text still matches, both as a prefix and anywhere.
    EXPECT_EQ(cerca("dalo'n", "", false, false, &righe), 1);
    EXPECT_EQ(righe, QStringList{"DALO'NEIL1"});
    EXPECT_EQ(cerca("O'NEIL", "", true, false, &righe), 1);

    // Empty or blank input gives 0 and no rows instead of every article.
    EXPECT_EQ(cerca("", "", false, false, &righe), 0);
    EXPECT_TRUE(righe.isEmpty());
    EXPECT_EQ(cerca("  ", "  ", true, false, &righe), 0);

    // A code that selects no partition, a group that names no partition tables.
    EXPECT_EQ(cerca("-ABB", "", false, false, &righe), -1);
    EXPECT_EQ(cerca("ABB", "", false, false, &righe, "NO SUCH'GROUP"), -1);
    EXPECT_EQ(cerca("ABB", "", false, false, &righe, "GRUPPO_SENZA_TABELLE"), -1);
}

// Values wider than the columns they are compared with find what matches, or nothing; they
// never make the search fail.
TEST_F(Ricerca, CodesAndWordsAsLongAsTheColumnsOrLonger) {
    const QString codice = "LNG" + QString(47, 'Y'); // 50 characters
    struct Caso {
        QString codice, filtro;
        bool like, codice2;
        int attesi;
    } casi[] = {
        {codice.left(49), "", true, false, 1},       // "%...%" is 51 characters
        {codice, "", true, false, 1},
        {codice.mid(1, 48), "", true, false, 1},
        {codice + QString(10, 'Y'), "", true, false, 0},
        {QString(50, 'W'), "", true, false, 1},      // the second code
        {codice, "", false, false, 1},
        {codice + "Y", "", false, false, 0},
        {codice + QString(10, 'Y'), "", false, false, 0},
        {codice + QString(10, 'Y'), "", false, true, 0},
        {QString(50, 'W'), "", false, true, 1},
        {QString(60, 'W'), "", false, true, 0},
        {"LNG", QString(100, 'Q'), false, false, 1}, // a word as wide as the description
        {"LNG", QString(120, 'Q'), false, false, 0},
        {"", QString(120, 'Q'), false, false, 0},
        {"", QString(101, 'Q'), true, false, 0},
        {"LN", "cavo " + QString(120, 'Q'), false, true, 0},
        {QString(5000, 'Y'), QString(5000, 'Q'), true, false, 0},
        {QString(9000, 'Y'), QString(9000, 'Q'), true, false, 0},
        {QString(9000, 'Y'), "", false, false, 0},
    };
    // Each case must give the expected number of rows, and any single hit must be the long
    // article, never an error.
    for (const Caso& c : casi) {
        SCOPED_TRACE(QString("%1/%2 like=%3 codice2=%4").arg(c.codice.size()).arg(c.filtro.size()).arg(c.like).arg(c.codice2).toStdString());
        QStringList righe;
        EXPECT_EQ(cerca(c.codice, c.filtro, c.like, c.codice2, &righe), c.attesi);
        EXPECT_EQ(righe.size(), c.attesi);
        if (c.attesi == 1) {
            EXPECT_EQ(righe.value(0), codice);
        }
    }
}

TEST_F(Ricerca, EverySearchKeepsTheCatalogueFreeOfTwoLists) {
    // Three lists of group PELKO are put into ELENCOLIS before a search is run.
    kv::SqlQuery ins(amb->db, "INSERT INTO ELENCOLIS (GRUPPO, SIGLA) VALUES (:G, :S)");
    for (const char* s : {"BNN", "ASS", "KEEP"}) {
        ins.bindValue("G", "PELKO");
        ins.bindValue("S", s);
        ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
    }
    cerca("3MI", "", false, false, nullptr);
    kv::SqlQuery q(amb->db, "SELECT SIGLA FROM ELENCOLIS WHERE GRUPPO = 'PELKO' ORDER BY SIGLA");
    ASSERT_TRUE(q.open());
    QStringList rimaste;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) rimaste << q.text("SIGLA");
    // After one search only KEEP is left, so the search itself removes the BNN and ASS entries.
    EXPECT_EQ(rimaste, QStringList{"KEEP"});
}
