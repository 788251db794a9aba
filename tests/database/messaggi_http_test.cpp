// The maker's message list: which rows of the workbook are taken, the counts, one reading per
// run, and the quiet failure without the workbook. The workbook is written by our XLS writer and
// served from the loopback server.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UMessaggi.h"
#include "platform/xls/XlsWriter.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Today as a count of days from 30 December 1899, the serial scheme that spreadsheet date cells
// use. MessaggioDaPrendere gets the same kind of number for today and for the validity days.
const double kOggi = QDate(1899, 12, 30).daysTo(QDate::currentDate());

struct Riga {
    int id;
    const char* destinatari;
    int tipo;
    const char* messaggio;
    int facoltativo;
    int modo;
    int dal; // days from today; 999 = empty cell
    // Same rule as dal: 999 leaves the cell empty.
    int al;
};

// Header in row 1, then one message a row, validity as date cells.
void scriviMessaggi(const QString& path, const std::vector<Riga>& righe) {
    // Writes columns 0 to 7 in the order of the header titles. A validity cell is written only
    // when its day is not 999, so it can be left empty.
    kv::XlsWriter w;
    ASSERT_TRUE(w.create(path).isEmpty());
    w.addSheet(QStringLiteral("Messaggi"));
    const char* titoli[] = {"ID", "DEST", "TIPO", "MESSAGGIO", "FACOLT", "MODO", "DAL", "AL"};
    for (int c = 0; c < 8; ++c) w.setText(0, c, QString::fromLatin1(titoli[c]));
    int row = 1;
    for (const Riga& r : righe) {
        w.setNumber(row, 0, r.id);
        w.setText(row, 1, QString::fromLatin1(r.destinatari));
        w.setNumber(row, 2, r.tipo);
        w.setText(row, 3, QString::fromLatin1(r.messaggio));
        w.setNumber(row, 4, r.facoltativo);
        w.setNumber(row, 5, r.modo);
        if (r.dal != 999) w.setDate(row, 6, QDate::currentDate().addDays(r.dal));
        if (r.al != 999) w.setDate(row, 7, QDate::currentDate().addDays(r.al));
        ++row;
    }
    ASSERT_TRUE(w.close().isEmpty());
}

// Returns the ID of every record in table order, walking from the first record to the end.
QList<int> idPresi(kv::MemTable& t) {
    QList<int> ids;
    for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) ids << t.value(QStringLiteral("ID")).toInt();
    return ids;
}

// Fixture built on the ZELVO template database. The message address points at a loopback server
// that serves files from root_, and the internet probe always reports a connection until TearDown
// restores the previous one.
class Messaggi : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(db_.valid()) << db_.error().toStdString();
        probe_ = SetConnessioneInternetProbe([] { return true; });
        prepara();
        // Creates the served folder, so workbook() can be written where kPath is served from.
        QDir().mkpath(root_.path() + QStringLiteral("/Downloads/Messaggi"));
    }
    // Kept apart from SetUp because a test that creates a new module must set these fields again.
    void prepara() {
        dm()->CartellaTemporanea = tmp_.path() + QStringLiteral("/TEMP");
        dm()->Messaggi_Ver2 = server_.url(QStringLiteral("/Downloads/Messaggi/"));
        dm()->CodiceCliente = QStringLiteral("C1");
    }
    void TearDown() override { SetConnessioneInternetProbe(probe_); }

    TDMQuillon* dm() { return db_.dm(); }
    QString workbook() const { return root_.path() + QStringLiteral("/Downloads/Messaggi/ELEMESS.xls"); }
    static constexpr const char* kPath = "/Downloads/Messaggi/ELEMESS.xls";

    kvtest::TestDatabase db_{QStringLiteral("ZELVO")};
    QTemporaryDir tmp_;
    QTemporaryDir root_;
    kv::test::HttpServer server_{root_.path()};
    std::function<bool()> probe_;
};

} // namespace

// Cases for MessaggioDaPrendere, for the installation code and the last shown ID in each case. "*"
// alone means everyone, while a list is matched between '|' marks, so C1 does not match C10, and
// an empty code matches only an empty entry. A last day of 0 counts as expired. Asking for expired
// rows also takes rows not yet valid. Mode 2 takes only IDs above the last shown, e.g. 7 against
// 6.
TEST(MessaggioDaPrendere, RecipientsValidityAndDisplayMode) {
    struct Caso {
        const char* nome;
        RigaMessaggio r;
        const char* codice;
        int ultimo;
        bool scaduti;
        bool atteso;
    };
    auto riga = [](int id, const char* dest, int modo, double dal, double al) {
        RigaMessaggio r;
        r.id = id;
        r.destinatari = QString::fromLatin1(dest);
        r.modo = modo;
        r.dal = dal;
        r.al = al;
        return r;
    };
    const double o = kOggi;
    const Caso casi[] = {
        {"everyone, yesterday to tomorrow", riga(1, "*", 0, o - 1, o + 1), "C1", 0, false, true},
        {"first and last day inclusive", riga(1, "*", 0, o, o), "C1", 0, false, true},
        {"expired yesterday", riga(1, "*", 0, o - 5, o - 1), "C1", 0, false, false},
        {"expired yesterday, expired wanted", riga(1, "*", 0, o - 5, o - 1), "C1", 0, true, true},
        {"empty last day is expired", riga(1, "*", 0, o - 5, 0), "C1", 0, false, false},
        {"valid from tomorrow", riga(1, "*", 0, o + 1, o + 9), "C1", 0, false, false},
        {"valid from tomorrow, expired wanted", riga(1, "*", 0, o + 1, o + 9), "C1", 0, true, true},
        {"listed customer", riga(1, "|C1|C2|", 0, o, o), "C1", 0, false, true},
        {"longer code only", riga(1, "|C10|", 0, o, o), "C1", 0, false, false},
        {"no code, listed customers", riga(1, "|C1|", 0, o, o), "", 0, false, false},
        {"no code, empty entry in the list", riga(1, "|C1||C2|", 0, o, o), "", 0, false, true},
        {"star inside a list is not everyone", riga(1, "|*|C2|", 0, o, o), "C1", 0, false, false},
        {"mode 2, already shown", riga(7, "*", 2, o, o), "C1", 7, false, false},
        {"mode 2, newer", riga(7, "*", 2, o, o), "C1", 6, false, true},
        {"other modes ignore the last shown", riga(3, "*", 1, o, o), "C1", 7, false, true},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(MessaggioDaPrendere(c.r, QString::fromLatin1(c.codice), c.ultimo, o, c.scaduti), c.atteso) << c.nome;
}

TEST_F(Messaggi, TakesTheRowsForThisInstallationOncePerRun) {
    // With 6 as the last shown, row 6 in mode 2 is dropped and row 7 is taken.
    ASSERT_TRUE(ScriviUltimoMessaggio(db_.db(), 6));
    const QString lungo(300, QLatin1Char('x'));
    // Taken: 1 (everyone), 2 (C1 listed), 7 (mode 2, newer than 6), 8 (valid today only). Dropped:
    // 3 (C10 only), 4 (expired), 5 (empty last day), 6 (already shown).
    scriviMessaggi(workbook(), {
                                   {1, "*", 1, "http://127.0.0.1/a.pdf", 0, 0, -1, 1},
                                   {2, "|C1|C2|", 2, "https://example.invalid/", 1, 0, -1, 1},
                                   {3, "|C10|", 2, "x", 0, 0, -1, 1},
                                   {4, "*", 2, "scaduto", 0, 0, -9, -1},
                                   {5, "*", 2, "senza fine", 0, 0, -9, 999},
                                   {6, "*", 2, "gia' visto", 0, 2, -1, 1},
                                   {7, "*", 2, "nuovo", 0, 2, -1, 1},
                                   {8, "*", 3, "", 0, 0, 0, 0},
                               });
    int n = -1, m = -1;
    CiSonoMessaggi(*dm(), n, m, false);
    kv::MemTable& t = TMemMessaggi(*dm());
    EXPECT_EQ(idPresi(t), (QList<int>{1, 2, 7, 8}));
    EXPECT_EQ(n, 4);
    // One taken row, ID 2, has FACOLT 1, and m is 1.
    EXPECT_EQ(m, 1);
    ASSERT_TRUE(t.locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(t.value(QStringLiteral("TIPOMESS")).toInt(), 2);
    EXPECT_EQ(t.text(QStringLiteral("MESSAGGIO")), QStringLiteral("https://example.invalid/"));
    EXPECT_EQ(t.value(QStringLiteral("FACOLTATIVO")).toInt(), 1);
    EXPECT_EQ(server_.requestCount(QString::fromLatin1(kPath)), 1);

    // The list is read once per run.
    n = m = -1;
    // A second call in the same run asks nothing from the server: both counts come back 0 and the
    // table keeps its four rows.
    CiSonoMessaggi(*dm(), n, m, true);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(server_.requestCount(QString::fromLatin1(kPath)), 1);
    EXPECT_EQ(t.recordCount(), 4);
}

// Asking for expired rows takes row 4, which ended yesterday, and row 9, whose empty dates read as
// 0. The sheet is named M and still read, so the sheet name plays no part here.
TEST_F(Messaggi, ExpiredOnesWhenAskedAndLongTextsCut) {
    {
        // Sparse rows: empty cells read as 0 or as the empty text.
        kv::XlsWriter w;
        ASSERT_TRUE(w.create(workbook()).isEmpty());
        w.addSheet(QStringLiteral("M"));
        w.setText(0, 0, QStringLiteral("ID"));
        w.setNumber(1, 0, 4);
        w.setText(1, 1, QStringLiteral("*"));
        w.setNumber(1, 4, 1);
        w.setDate(1, 6, QDate::currentDate().addDays(-9));
        w.setDate(1, 7, QDate::currentDate().addDays(-1));
        w.setNumber(2, 0, 9);
        w.setText(2, 1, QStringLiteral("*"));
        w.setText(2, 3, QString(300, QLatin1Char('x')));
        ASSERT_TRUE(w.close().isEmpty());
    }
    int n = 0, m = 0;
    CiSonoMessaggi(*dm(), n, m, true);
    kv::MemTable& t = TMemMessaggi(*dm());
    EXPECT_EQ(idPresi(t), (QList<int>{4, 9}));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m, 1);
    ASSERT_TRUE(t.locate(QStringLiteral("ID"), 9));
    // A 300-character message is stored cut to its first 250 characters.
    EXPECT_EQ(t.text(QStringLiteral("MESSAGGIO")), QString(250, QLatin1Char('x')));
}

TEST_F(Messaggi, NoWorkbookMeansNoMessages) {
    struct Caso {
        const char* nome;
        std::function<void(Messaggi&)> prepara;
    };
    const Caso casi[] = {
        {"not found", [](Messaggi& f) { f.server_.setStatus(QString::fromLatin1(kPath), 404); }},
        {"not a workbook", [](Messaggi& f) { f.server_.setBody(QString::fromLatin1(kPath), "<html>no</html>"); }},
        {"no connection", [](Messaggi&) { SetConnessioneInternetProbe([] { return false; }); }},
    };
    for (const Caso& c : casi) {
        // A new module counts as a new run, so the list is read again for each case.
        db_.createModule(); // a new run
        prepara();
        c.prepara(*this);
        int n = -1, m = -1;
        CiSonoMessaggi(*dm(), n, m, false);
        EXPECT_EQ(n, 0) << c.nome;
        EXPECT_EQ(m, 0) << c.nome;
        EXPECT_TRUE(TMemMessaggi(*dm()).isOpen()) << c.nome;
        EXPECT_EQ(TMemMessaggi(*dm()).recordCount(), 0) << c.nome;
        // The connected probe is restored before the next case.
        SetConnessioneInternetProbe([] { return true; });
    }
}

TEST_F(Messaggi, InsideTheHostLibraryNothingHappens) {
    scriviMessaggi(workbook(), {{1, "*", 1, "x", 0, 0, -1, 1}});
    // With Is_DLL set to SI, the counts are left as passed in and the server is never asked.
    dm()->Is_DLL = QStringLiteral("SI");
    int n = 5, m = 3;
    CiSonoMessaggi(*dm(), n, m, false);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(server_.requestCount(QString::fromLatin1(kPath)), 0);
}

// MESSAGGI holds the last shown ID in a single row. An empty table reads as 0, the first write
// adds the row and later writes update it.
TEST_F(Messaggi, LastShownKeptInTheOneRowTable) {
    QVariant n;
    int righe = 0;
    auto conta = [&] {
        EXPECT_TRUE(LeggiValoreSQL(QStringLiteral("select count(*) as N from MESSAGGI"), db_.db(), QStringLiteral("N"),
                                   nullptr, n, righe));
        return n.toInt();
    };
    ASSERT_TRUE(EseguiSQL(QStringLiteral("delete from MESSAGGI"), db_.db()));
    EXPECT_EQ(UltimoMessaggio(db_.db()), 0);
    ASSERT_TRUE(ScriviUltimoMessaggio(db_.db(), 7)); // the row is added
    EXPECT_EQ(UltimoMessaggio(db_.db()), 7);
    ASSERT_TRUE(ScriviUltimoMessaggio(db_.db(), 9)); // and then updated
    EXPECT_EQ(UltimoMessaggio(db_.db()), 9);
    EXPECT_EQ(conta(), 1);
}
