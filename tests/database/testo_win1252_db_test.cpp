// Texts with characters the WIN1252 database has no place for (a Greek letter, an emoji, the
// five bytes Windows-1252 leaves unassigned), bound through a query, through the block writer
// and as search words: they reach the database with those characters as "?", never as an
// error that loses the statement.
#include "database/UDMQuillon_Ricerca.h"
#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace kelvara;

namespace {

class TestoWin1252 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase("ZELVO");
        if (!t_->valid()) return;
        kvtest::OpzioniArticoli o;
        o.quanti = 200;
        QString errore;
        ok_ = kvtest::ScriviArticoli(db(), kvtest::GeneraArticoli("LISTINI_METEL", o), &errore);
        if (!ok_) errore_ = errore;
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        ASSERT_TRUE(ok_) << errore_.toStdString();
    }
    static kv::SqlDatabase& db() { return t_->db(); }
    static QString denominazione(const QString& sigla) {
        kv::SqlQuery q(db(), "select DENOMINAZIONE from ELENCOLIS where GRUPPO='PROVA_TESTO' and SIGLA=:S");
        q.bindValue("S", sigla);
        return q.open() && !q.eof() ? q.text("DENOMINAZIONE") : QStringLiteral("<nessuna riga>");
    }

    static inline kvtest::TestDatabase* t_ = nullptr;
    static inline bool ok_ = false;
    static inline QString errore_;
};

} // namespace

TEST_F(TestoWin1252, TextsAreStoredWithQuestionMarksForWhatTheDatabaseCannotHold) {
    struct Caso {
        const char* sigla;
        QString testo, atteso;
    } casi[] = {
        {"T1", QString::fromUtf8("RESISTENZA 10 Ω"), QStringLiteral("RESISTENZA 10 ?")},
        {"T2", QString::fromUtf8("LAMPADA 😀 LED"), QStringLiteral("LAMPADA ? LED")},
        {"T3", QStringLiteral("A") + QChar(0x81) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + "B",
         QStringLiteral("A?????B")},
        {"T4", QString::fromUtf8("PRESA € «È» ° ŠŽ"), QString::fromUtf8("PRESA € «È» ° ŠŽ")},
    };
    // One statement per row, bound through a query.
    for (const Caso& c : casi) {
        kv::SqlQuery q(db(), "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('PROVA_TESTO', :S, :D)");
        q.bindValue("S", QString::fromLatin1(c.sigla));
        q.bindValue("D", c.testo);
        ASSERT_TRUE(q.exec()) << c.sigla << ": " << q.lastError().toStdString();
        EXPECT_EQ(denominazione(c.sigla), c.atteso) << c.sigla;
    }
    // Many rows through the block writer, in blocks and row by row.
    for (bool blocchi : {true, false}) {
        SCOPED_TRACE(blocchi);
        ASSERT_TRUE(db().exec("delete from ELENCOLIS where GRUPPO='PROVA_TESTO'"));
        kv::BatchWriter w(db(), "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) values ('PROVA_TESTO', :S, :D)");
        w.setTypesFromTable("ELENCOLIS");
        w.setUseBlocks(blocchi);
        w.setSkipFailedRows(false);
        ASSERT_TRUE(w.begin());
        for (const Caso& c : casi) ASSERT_TRUE(w.addRow({QString::fromLatin1(c.sigla), c.testo}));
        ASSERT_TRUE(w.finish()) << w.lastError().toStdString();
        EXPECT_EQ(w.failed(), 0);
        for (const Caso& c : casi) EXPECT_EQ(denominazione(c.sigla), c.atteso) << c.sigla;
    }
}

TEST_F(TestoWin1252, ASearchForAWordTheDatabaseCannotHoldFindsNothingWithoutAnError) {
    struct Caso {
        const char* codice;
        const char* filtro;
        bool like;
    } casi[] = {
        {"", "Ω", false},      {"", "CAVO Ω", true}, {"ABB", "😀", false},
        {"ABBΩ", "", false},   {"ΩABB", "", true},   {"AB\u0081", "", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.codice) + "/" + c.filtro);
        kv::SqlQuery q(db());
        EXPECT_EQ(PreparaQuery(q, "LISTINI_METEL", QString::fromUtf8(c.codice), QString::fromUtf8(c.filtro), c.like,
                               false),
                  0);
        EXPECT_TRUE(q.isOpen());
        EXPECT_TRUE(q.isEmpty());
    }
    // The same search with a word the database holds still finds its rows.
    kv::SqlQuery q(db());
    EXPECT_GT(PreparaQuery(q, "LISTINI_METEL", "ABB", "", false, false), 0);
}
