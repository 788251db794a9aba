// Discount sheets made on the fly on a real embedded database: the input, the pricing with a
// base sheet, the condensing into family and article rows, and the write kept or dropped by
// the window's answer.
#include "database/USchedaAlVolo.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// Shared by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
kvtest::TestDatabase* g = nullptr;

void esegui(const QString& sql, const std::vector<std::pair<QString, QVariant>>& v = {}) {
    kvtest::EseguiConValori(g->db(), sql, v);
}

// CODICE is sc without its first three characters, e.g. ABC001 gives 001; every article has SIGLA
// ABC, public price 100, SCE1 10 and statistic family S1.
void articolo(const QString& sc, const QString& famsco, double sc1) {
    esegui("INSERT INTO G1_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, PRZPUBBLICO, SC1, SCE1, COD_FAMSCO, "
           "COD_FAMSTAT) VALUES (:A, 'ABC', :C, 'ART', 100, :D, 10, :F, 'S1')",
           {{"A", sc}, {"C", sc.mid(3)}, {"D", sc1}, {"F", famsco}});
}

int righeScheda(const QString& scheda) {
    kv::SqlQuery q(g->db(), "SELECT COUNT(*) FROM SCHEDESCONTO WHERE IDSCHEDA = :A");
    q.bindValue("A", scheda);
    EXPECT_TRUE(q.open());
    return q.value(0).toInt();
}

class AlVolo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g = new kvtest::TestDatabase;
        ASSERT_TRUE(g->valid()) << g->error().toStdString();
        // Creates the list tables of group G1, G1_A among them.
        ASSERT_TRUE(CreaTabellaListino(g->db(), "G1", "BRENTI"));
        esegui("INSERT INTO ELENCOLIS (GRUPPO, SIGLA) VALUES ('G1', 'ABC')");
        for (const char* c : {"ABC001", "ABC002", "ABC003", "ABC004"}) articolo(c, "F1", 30);
        articolo("ABC005", "F1", 40); // its own list discount differs
        articolo("ABC006", "F2", 30);
        // The base sheet: a family rule, and a rule of its own for ABC004.
        esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SC1, SCACC, SUBSTBASE, "
               "SCEACC, SUBSTEXTRA, RIC1, RICACC) VALUES ('BASE', 'G1', 'ABC', 'F1', '', '', 10, 10, 'N', 0, 'N', 20, 20)");
        // The rule that belongs to ABC004 alone has SUBSTBASE S and gives no RIC1 or RICACC.
        esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SC1, SCACC, SUBSTBASE, "
               "SCEACC, SUBSTEXTRA) VALUES ('BASE', 'G1', '', '', '', 'ABC004', 20, 20, 'S', 0, 'N')");
    }
    static void TearDownTestSuite() {
        // Clears the window callback, whose lambda holds a finished test's locals by reference.
        SetFinestraSchedaAlVolo({});
        delete g;
        g = nullptr;
    }
};

// Builds the command text: the sheet name, then for each code its group, the code and the base
// sheet; e.g. "X; G1 ; ABC001 ; BASE ;", with spaces that the reader trims.
QString elenco(const QString& scheda, const QStringList& codici) {
    QString e = scheda + ";";
    for (const QString& c : codici) e += " G1 ; " + c + " ; BASE ;";
    return e;
}

} // namespace

TEST(AlVoloTesto, InputAndListDiscountText) {
    // The second triple is G2, QZX200 and an empty base sheet; the last empty field adds no
    // article.
    ElencoAlVolo e = LeggiElencoAlVolo(" NUOVA ; G1;QZX100;BASE;G2 ; QZX200 ;;");
    EXPECT_EQ(e.scheda, "NUOVA");
    ASSERT_EQ(e.articoli.size(), 2u);
    EXPECT_EQ(e.articoli[1].gruppo, "G2");
    EXPECT_EQ(e.articoli[1].codice, "QZX200");
    EXPECT_EQ(e.articoli[1].schedaBase, "");
    EXPECT_TRUE(LeggiElencoAlVolo("SOLO;").articoli.empty());

    // Two decimals, a comma as decimal sign and a dot between thousands.
    EXPECT_EQ(TestoScontiListino(30, 10), "(30,00+10,00)");
    EXPECT_EQ(TestoScontiListino(1234.45, 0.04), "(1.234,50+0,00)");
}

TEST_F(AlVolo, CondensesArticlesIntoFamilyAndArticleRows) {
    struct Caso {
        QStringList codici;
        QStringList attese; // "FAMSCO/ARTICOLO SCACC SUBSTBASE SCONTILIS"
    };
    // ABC004 gets its own row because of its own rule, and ABC005 because of its list discount of
    // 40; F2 has no base rule, so its SCACC is 0; NOSUCH is not found and gives no row.
    const std::vector<Caso> casi = {
        {{"ABC001", "ABC002", "ABC003"}, {"F1/ 10 N (30,00+10,00)"}},
        {{"ABC001", "ABC002", "ABC004"}, {"F1/ 10 N (30,00+10,00)", "F1/ABC004 20 S (0,00+10,00)"}},
        {{"ABC001", "ABC005"}, {"F1/ 10 N (30,00+10,00)", "F1/ABC005 10 N (40,00+10,00)"}},
        {{"ABC006", "ABC001", "NOSUCH", "ABC002"}, {"F2/ 0 N (30,00+10,00)", "F1/ 10 N (30,00+10,00)"}},
        {{}, {}},
    };
    for (const Caso& c : casi) {
        TSchedaScontiAlVolo s;
        QString scheda;
        ASSERT_TRUE(s.PreparaScheda(g->db(), elenco("__NUOVA", c.codici), scheda));
        EXPECT_EQ(scheda, "__NUOVA");
        QStringList r;
        for (bool ok = s.TScheda1.first(); ok && !s.TScheda1.eof(); ok = s.TScheda1.next())
            r << QString("%1/%2 %3 %4 %5").arg(s.TScheda1.text("FAMSCO"), s.TScheda1.text("ARTICOLO"))
                     .arg(s.TScheda1.number("SCACC")).arg(s.TScheda1.text("SUBSTBASE"), s.TScheda1.text("SCONTILIS"));
        EXPECT_EQ(r, c.attese) << c.codici.join(",").toStdString();
    }
}

TEST_F(AlVolo, AnswersOfTheCommandAndTheWriteKeptOrRolledBack) {
    TSchedaScontiAlVolo s;
    int finestre = 0;
    int risposta = kv::mrNo;
    // A second connection, so the window's writes stay out of sight of righeScheda on g->db()
    // until they are committed.
    auto conn = g->openConnection();
    ASSERT_TRUE(conn);
    kv::MemTable look;
    // Receives one key and one list-discount text for each written row.
    look.setFields({kv::FieldDef::str("KEYSCONTI", 250), kv::FieldDef::str("ScontiListino", 100)});
    SetFinestraSchedaAlVolo([&](const QString& scheda, kv::MemTable& T) {
        ++finestre;
        EXPECT_TRUE(conn->transaction());
        const int prima = righeScheda(scheda);
        QString errore;
        EXPECT_TRUE(ScriviSchedaAlVolo(*conn, T, &look, &errore)) << errore.toStdString();
        // The rows live in the window's transaction only.
        EXPECT_EQ(righeScheda(scheda), prima);
        if (risposta == kv::mrNo) {
            conn->rollback();
            return 0;
        }
        conn->commit();
        return 1;
    });
    // An empty text and a name with a leading digit both give -1 before any window opens.
    EXPECT_EQ(s.CreaSchedaScontiAlVolo(g->db(), ""), -1);
    EXPECT_EQ(s.CreaSchedaScontiAlVolo(g->db(), elenco("1BAD", {"ABC001"})), -1);
    EXPECT_EQ(finestre, 0);

    EXPECT_EQ(s.CreaSchedaScontiAlVolo(g->db(), elenco("__NO", {"ABC001", "ABC004"})), 0);
    EXPECT_EQ(righeScheda("__NO"), 0);
    // look is filled even though the write was rolled back; its key joins SIGLA, family, statistic
    // family and article.
    EXPECT_EQ(look.recordCount(), 2);
    EXPECT_TRUE(look.locate("KEYSCONTI", "ABCF1S1ABC004"));
    EXPECT_EQ(look.text("ScontiListino"), "(0,00+10,00)");

    risposta = kv::mrYes;
    EXPECT_EQ(s.CreaSchedaScontiAlVolo(g->db(), elenco("__SI", {"ABC001", "ABC004"})), 1);
    EXPECT_EQ(righeScheda("__SI"), 2);
    // Made again with one more article: the stored rows are updated, the new one added.
    EXPECT_EQ(s.CreaSchedaScontiAlVolo(g->db(), elenco("__SI", {"ABC001", "ABC004", "ABC005"})), 1);
    EXPECT_EQ(righeScheda("__SI"), 3);
    kv::SqlQuery q(g->db(), "SELECT MIN(ID) FROM SCHEDESCONTO WHERE IDSCHEDA = '__SI'");
    ASSERT_TRUE(q.open());
    // The stored rows were given positive IDs.
    EXPECT_GT(q.value(0).toLongLong(), 0);
    EXPECT_EQ(finestre, 3);
}
