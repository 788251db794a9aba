// Import of price lists published as XLS workbooks: rows into the partitions of a prefix,
// batching per partition, deletion of a code's old rows, cancel and progress, the catalogue row,
// and one list downloaded from a loopback server.
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/BiffBuilder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/TestDatabase.h"
#include "tests/update/ListinoXlsFixture.h"
#include "update/UImportaListinoXLS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kelvara;
using kvtest::ArticoliXls;
using kvtest::ArticoloXls;

namespace {

const QString kPrefisso = QStringLiteral("LISTINO_Orvik");

class XlsImport : public kvtest::SuiteDatabase<XlsImport> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SuiteDatabase::SetUp());
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path() + "/lista";
        QDir().mkpath(dir_);
        imp_ = std::make_unique<TImportaListinoXLS>(db(), "ZELVO");
        messaggi_.clear();
        kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
        ASSERT_TRUE(CreaTabellaListino(db(), kPrefisso, "ZELVO"));
        for (const QString& l : PartizioniListino()) sql("delete from " + kPrefisso + "_" + l);
        sql("delete from ELENCOLIS");
    }
    void TearDown() override { kv::setMessageDlgHook({}); }
    static void sql(const QString& s) { ASSERT_TRUE(db().exec(s)) << s.toStdString() << db().lastError().toStdString(); }
    static QVariant uno(const QString& s, const QVariantList& p = {}) {
        kv::SqlQuery q(db(), s);
        for (int i = 0; i < p.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), p[i]);
        if (!q.open() || q.eof()) return {};
        return q.value(0);
    }
    static int conta(const QString& tabella, const QString& sigla = {}) {
        return sigla.isEmpty() ? uno("select count(*) from " + tabella).toInt()
                               : uno("select count(*) from " + tabella + " where SIGLA=:P0", {sigla}).toInt();
    }
    QString workbook(const QString& nome, const std::vector<ArticoloXls>& righe) {
        const QString p = dir_ + "/" + nome;
        EXPECT_EQ(kvtest::ScriviListinoXls(p, righe), QString());
        return p;
    }
    static std::vector<ArticoloXls> unisci(std::vector<ArticoloXls> a, const std::vector<ArticoloXls>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    QTemporaryDir tmp_;
    QString dir_;
    std::unique_ptr<TImportaListinoXLS> imp_;
    QStringList messaggi_;
};

TEST(IndicePartizione, CodesAndTheirPartitions) {
    const struct {
        const char* sigla;
        int atteso;
    } casi[] = {{"1SL", 0}, {"9X", 0}, {"ABB", 1}, {"abb", 1}, {" zen", 26}, {"Z", 26},
                {"", -1},   {"  ", -1}, {"_AB", -1}, {"ÈNE", -1}, {"-1", -1}};
    for (const auto& c : casi) EXPECT_EQ(IndicePartizione(QString::fromUtf8(c.sigla)), c.atteso) << c.sigla;
}

TEST(TipoListino, KindsAndTheirFolders) {
    ASSERT_NE(TipoListino(1), nullptr);
    EXPECT_STREQ(TipoListino(1)->prefisso, "LISTINO_Orvik");
    EXPECT_EQ(TipoListino(1)->icona, 10);
    EXPECT_EQ(TipoListino(2)->icona, 9);
    EXPECT_STREQ(TipoListino(10)->cartella, "/Downloads/orviklis/Metel_S1Y/");
    EXPECT_STREQ(TipoListino(20)->suffisso, "_Full_1Y");
    EXPECT_STREQ(TipoListino(20)->gruppo, "LISTINI_METEL");
    EXPECT_TRUE(TipoListino(10)->metel);
    EXPECT_EQ(TipoListino(3), nullptr);
    EXPECT_EQ(LogoPiccolo(10).isEmpty(), false);
    EXPECT_EQ(QImage::fromData(LogoPiccolo(10)).size(), QSize(32, 16));
    EXPECT_TRUE(LogoPiccolo(13).isEmpty());
}

TEST_F(XlsImport, RowsGoToThePartitionOfTheirCodeWithTheirValues) {
    auto righe = unisci(ArticoliXls("ABB", 3), ArticoliXls("1SL", 2));
    righe.push_back({"abb", "LOW"});
    // A text where a price is, a zero RAEE quantity, an unreadable date.
    ArticoloXls strano{"ABB", "X1"};
    strano.celle = {{kvtest::XlsPrezzo, QStringLiteral("dieci")}, {kvtest::XlsQtaRaee, 0.0},
                    {kvtest::XlsUltAgg, QStringLiteral("mai")}};
    righe.push_back(strano);
    ArticoloXls senzaPartizione{"_XX", "1"};
    righe.push_back(senzaPartizione);
    workbook("L_1.XLS", righe);
    ASSERT_TRUE(imp_->CreaQueries(kPrefisso));
    EXPECT_TRUE(imp_->ImportaFileXLS(dir_, "L_1.XLS")) << imp_->Errore.toStdString();
    imp_->FreeQueries();

    EXPECT_EQ(conta("LISTINO_ORVIK_A"), 5);
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "abb"), 1);
    EXPECT_EQ(conta("LISTINO_ORVIK_0"), 2);
    EXPECT_EQ(imp_->RigheScartate, 1);

    kv::SqlQuery q(db(), "select * from LISTINO_ORVIK_A where SIGLACODICE=:P0");
    q.bindValue("P0", "ABBC00001");
    ASSERT_TRUE(q.open());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.text("SIGLA"), "ABB");
    EXPECT_EQ(q.text("DESCRIZIONE"), "ARTICOLO C00001");
    EXPECT_DOUBLE_EQ(q.number("PRZPUBBLICO"), 10.5);
    EXPECT_DOUBLE_EQ(q.number("SC1"), 12.5);
    // The price trigger is off while the list is written: the net price stays as given.
    EXPECT_DOUBLE_EQ(q.number("PRZNETTOBASE"), 10.5 * 0.875);
    EXPECT_EQ(q.integer("NPEZZI"), 1);
    EXPECT_EQ(q.text("RAEEVISIBLE"), "S");
    EXPECT_EQ(q.date("ULTAGGIORNAMENTO"), QDate(2024, 3, 1));
    EXPECT_EQ(q.date("DATAVAR"), QDate(2024, 2, 1));
    // Columns not read from the workbook.
    EXPECT_EQ(q.text("CATEGORIE_MERC"), "");
    EXPECT_DOUBLE_EQ(q.number("VALRAME"), 0);

    kv::SqlQuery s(db(), "select PRZPUBBLICO, RAEEVISIBLE, ULTAGGIORNAMENTO from LISTINO_ORVIK_A where SIGLACODICE='ABBX1'");
    ASSERT_TRUE(s.open());
    ASSERT_FALSE(s.eof());
    EXPECT_TRUE(s.isNull("PRZPUBBLICO"));
    EXPECT_EQ(s.text("RAEEVISIBLE"), "N");
    EXPECT_TRUE(s.isNull("ULTAGGIORNAMENTO"));
}

TEST_F(XlsImport, NumberCellsHoldingTextStoreNothing) {
    // Texts that read as numbers in one form or another are still texts: nothing is guessed.
    ArticoloXls t{"ABB", "T1"};
    t.celle = {{kvtest::XlsPrezzo, QStringLiteral("12,50")},   {kvtest::XlsRaee, QStringLiteral("0.5")},
               {kvtest::XlsQtaRaee, QStringLiteral("2")},      {kvtest::XlsPesoRame, QStringLiteral("0.125")},
               {kvtest::XlsNpezzi, QStringLiteral("10")},      {kvtest::XlsSc1, QStringLiteral("1.000")},
               {kvtest::XlsNetto, QStringLiteral("9,75")}};
    // The same cells as numbers, and empty cells (which read as 0).
    ArticoloXls n{"ABB", "N1"};
    n.celle = {{kvtest::XlsPesoRame, 0.125}, {kvtest::XlsNpezzi, 10.0}};
    ArticoloXls v{"ABB", "V1"};
    v.celle = {{kvtest::XlsPrezzo, QVariant()}, {kvtest::XlsRaee, QVariant()}, {kvtest::XlsPesoRame, QVariant()}};
    workbook("T_1.XLS", {t, n, v});
    ASSERT_TRUE(imp_->CreaQueries(kPrefisso));
    EXPECT_TRUE(imp_->ImportaFileXLS(dir_, "T_1.XLS")) << imp_->Errore.toStdString();
    imp_->FreeQueries();
    auto riga = [&](const char* sc) {
        auto q = std::make_unique<kv::SqlQuery>(db(), "select * from LISTINO_ORVIK_A where SIGLACODICE=:P0");
        q->bindValue("P0", QString::fromLatin1(sc));
        EXPECT_TRUE(q->open());
        EXPECT_FALSE(q->eof()) << sc;
        return q;
    };
    {
        auto q = riga("ABBT1");
        for (const char* c : {"PRZPUBBLICO", "RAEE", "QTARAEE", "PESORAME", "NPEZZI", "SC1", "PRZNETTOBASE"})
            EXPECT_TRUE(q->isNull(QLatin1String(c))) << c << " = " << q->value(QLatin1String(c)).toString().toStdString();
        EXPECT_EQ(q->text("RAEEVISIBLE"), "N");
    }
    {
        auto q = riga("ABBN1");
        EXPECT_DOUBLE_EQ(q->number("PESORAME"), 0.125);
        EXPECT_EQ(q->integer("NPEZZI"), 10);
        EXPECT_DOUBLE_EQ(q->number("PRZPUBBLICO"), 10.5);
    }
    {
        auto q = riga("ABBV1");
        EXPECT_DOUBLE_EQ(q->number("PRZPUBBLICO"), 0);
        EXPECT_FALSE(q->isNull("PESORAME"));
        EXPECT_DOUBLE_EQ(q->number("PESORAME"), 0);
    }
}

TEST_F(XlsImport, NumbersUnderADateOrTimeFormatKeepTheirValue) {
    // A maker's sheet whose price, discount and quantity columns happen to carry date and
    // time formats, in Excel 97 and Excel 95 workbooks of both date systems (made record by
    // record): the numbers are stored as the workbook holds them, the date columns as the
    // days they show.
    struct Caso {
        const char* codice;
        int biff;
        bool date1904;
    };
    const Caso casi[] = {{"V8", 8, false}, {"N8", 8, true}, {"V5", 5, false}, {"N5", 5, true}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice);
        kvtest::WorkbookBuilder w;
        w.biff = c.biff;
        w.date1904 = c.date1904;
        const int data = w.xf(14), ora = w.xf(46), dataOra = w.xf(22); // dd/mm/yyyy, [h]:mm:ss, date and time
        w.sheet(QStringLiteral("Listino"));
        for (int col = 0; col < NumeroCampiArticolo; ++col) w.text(0, col, QString::fromLatin1(RecordArticolo[size_t(col)].nome));
        const QString codice = QString::fromLatin1(c.codice);
        w.text(1, kvtest::XlsSiglaCodice, QStringLiteral("ABB") + codice);
        w.text(1, kvtest::XlsSigla, QStringLiteral("ABB"));
        w.text(1, kvtest::XlsCodice, codice);
        w.number(1, kvtest::XlsPrezzo, 45351.75, data);
        w.number(1, kvtest::XlsSc1, 1.5, ora);
        w.number(1, kvtest::XlsNpezzi, 12, dataOra);
        w.number(1, kvtest::XlsRaee, 0.25, data);
        w.number(1, kvtest::XlsQtaRaee, 2, ora);
        const double giorno1904 = c.date1904 ? 1462 : 0; // the 1904 system counts 1,462 days fewer
        w.number(1, kvtest::XlsUltAgg, 45352 - giorno1904, data);     // 01/03/2024
        w.number(1, kvtest::XlsDataVar, 45323.5 - giorno1904, dataOra); // 01/02/2024 12:00
        const QString nome = codice + QStringLiteral(".XLS");
        kvtest::CfbOptions cfb;
        if (c.biff < 8) cfb.streamName = QStringLiteral("Book");
        ASSERT_TRUE(kvtest::ScriviFile(dir_ + "/" + nome, kvtest::compoundFile(w.stream(), cfb)));
        ASSERT_TRUE(imp_->CreaQueries(kPrefisso));
        EXPECT_TRUE(imp_->ImportaFileXLS(dir_, nome)) << imp_->Errore.toStdString();
        imp_->FreeQueries();

        kv::SqlQuery q(db(), "select * from LISTINO_ORVIK_A where SIGLACODICE=:P0");
        q.bindValue("P0", QStringLiteral("ABB") + codice);
        ASSERT_TRUE(q.open());
        ASSERT_FALSE(q.eof());
        EXPECT_DOUBLE_EQ(q.number("PRZPUBBLICO"), 45351.75);
        EXPECT_DOUBLE_EQ(q.number("SC1"), 1.5);
        EXPECT_EQ(q.integer("NPEZZI"), 12);
        EXPECT_DOUBLE_EQ(q.number("RAEE"), 0.25);
        EXPECT_DOUBLE_EQ(q.number("QTARAEE"), 2);
        EXPECT_EQ(q.date("ULTAGGIORNAMENTO"), QDate(2024, 3, 1));
        EXPECT_EQ(q.date("DATAVAR"), QDate(2024, 2, 1));
    }
}

TEST_F(XlsImport, BatchesPerPartitionAndOneWorkbookAfterAnother) {
    // 2,500 rows of one partition: 1000, 1000, then 500 after the workbook.
    workbook("A_1.XLS", ArticoliXls("BTI", 2500));
    ASSERT_TRUE(imp_->CreaQueries(kPrefisso));
    EXPECT_TRUE(imp_->ImportaFileXLS(dir_, "A_1.XLS"));
    EXPECT_EQ(imp_->DimensioniBatch, (std::vector<int>{1000, 1000, 500}));
    EXPECT_EQ(conta("LISTINO_ORVIK_B", "BTI"), 2500);

    // Two workbooks of one list, 700 rows each: 700 at the end of each, nothing twice, and the
    // code's old rows deleted only before the first.
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    workbook("B_1.XLS", ArticoliXls("BTI", 700, 1));
    workbook("B_2.XLS", ArticoliXls("BTI", 700, 701));
    EXPECT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso)) << imp_->Errore.toStdString();
    EXPECT_EQ(imp_->DimensioniBatch, (std::vector<int>{700, 700}));
    EXPECT_EQ(imp_->RigheTotali, 1402);
    EXPECT_EQ(imp_->RigheScritte, 1400);
    EXPECT_EQ(conta("LISTINO_ORVIK_B", "BTI"), 1400);
    EXPECT_EQ(uno("select count(distinct SIGLACODICE) from LISTINO_ORVIK_B").toInt(), 1400);
}

TEST_F(XlsImport, CodesMetAgainKeepTheRowsOfTheList) {
    // Old rows of ABB and of another code of the same partition.
    workbook("V_1.XLS", unisci(ArticoliXls("ABB", 5, 900), ArticoliXls("ACQ", 4)));
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    // The new list: ABB, BTI, ABB again.
    workbook("N_1.XLS", unisci(unisci(ArticoliXls("ABB", 3, 1), ArticoliXls("BTI", 2)), ArticoliXls("ABB", 3, 4)));
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 6);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLACODICE starting with 'ABBC009'").toInt(), 0);
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ACQ"), 4); // not in the new list: untouched
    EXPECT_EQ(conta("LISTINO_ORVIK_B", "BTI"), 2);
}

TEST_F(XlsImport, BadWorkbooksFailAndTheFollowingAreNotRead) {
    workbook("A_1.XLS", ArticoliXls("ABB", 4));
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    // A workbook in another layout comes first: nothing is deleted, the second is not read.
    {
        kv::XlsWriter w;
        ASSERT_EQ(w.create(dir_ + "/A_1.XLS"), QString());
        w.setText(0, 0, "NOME");
        w.setText(0, 1, "COGNOME");
        w.setText(1, 0, "ABB");
        w.setText(1, 1, "ABB");
        ASSERT_EQ(w.close(), QString());
    }
    workbook("A_2.XLS", ArticoliXls("ACQ", 3));
    EXPECT_FALSE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 4);
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ACQ"), 0);

    // A file that is no workbook at all.
    QFile f(dir_ + "/A_1.XLS");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    EXPECT_FALSE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ACQ"), 0);
    // A missing folder.
    EXPECT_FALSE(imp_->ImportaListinoInternet(tmp_.path() + "/nessuna", kPrefisso));
    // The indexes and trigger are on again after each list.
    EXPECT_EQ(uno("select count(*) from RDB$INDICES where RDB$RELATION_NAME='LISTINO_ORVIK_A' and "
                  "RDB$INDEX_INACTIVE=1").toInt(),
              0);
}

TEST_F(XlsImport, ACancelledListKeepsItsEarlierRows) {
    // The list as the user has it: 30 rows of ABB, 5 of ACQ.
    workbook("C_1.XLS", unisci(ArticoliXls("ABB", 30, 901), ArticoliXls("ACQ", 5)));
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    // The new list, cancelled after 40 of its 150 rows of ABB (more than a batch of the other
    // code was written before).
    workbook("C_1.XLS", unisci(ArticoliXls("ACQ", 1200, 101), ArticoliXls("ABB", 150)));
    std::vector<int> progressi;
    imp_->Avanzamento = [&](int p) { progressi.push_back(p); };
    int righe = 0;
    imp_->Annullato = [&] { return righe++ >= 1240; };
    EXPECT_FALSE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 30);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLACODICE starting with 'ABBC009'").toInt(), 30);
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ACQ"), 5);
    // The indexes and trigger are on again.
    EXPECT_EQ(uno("select count(*) from RDB$INDICES where RDB$RELATION_NAME='LISTINO_ORVIK_A' and "
                  "RDB$INDEX_INACTIVE=1").toInt(),
              0);
    ASSERT_FALSE(progressi.empty());
    EXPECT_LT(progressi.back(), 100);
    imp_->Avanzamento = {};
    imp_->Annullato = {};
}

TEST_F(XlsImport, AListWhoseLaterWorkbookFailsKeepsItsEarlierRows) {
    workbook("F_1.XLS", ArticoliXls("ABB", 30, 901));
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    // Two workbooks: the first reads, the second is cut short in transit.
    workbook("F_1.XLS", ArticoliXls("ABB", 1500));
    const QString secondo = workbook("F_2.XLS", ArticoliXls("ABB", 300, 1501));
    {
        QFile f(secondo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    EXPECT_FALSE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 30);
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_A where SIGLACODICE starting with 'ABBC009'").toInt(), 30);
}

TEST_F(XlsImport, ProgressMovesAboutAHundredTimesPerList) {
    workbook("C_1.XLS", ArticoliXls("ABB", 150));
    std::vector<int> progressi;
    imp_->Avanzamento = [&](int p) { progressi.push_back(p); };
    EXPECT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 150);
    ASSERT_FALSE(progressi.empty());
    EXPECT_EQ(progressi.back(), 100);
    // With a row total of 151 (header included) the cell moves at every row.
    EXPECT_EQ(std::count_if(progressi.begin(), progressi.end(), [](int p) { return p > 0 && p < 100; }), 150);

    // 1,000 rows: every 10 rows.
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    workbook("D_1.XLS", ArticoliXls("ACQ", 999));
    progressi.clear();
    EXPECT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso));
    EXPECT_EQ(std::count_if(progressi.begin(), progressi.end(), [](int p) { return p > 0 && p < 100; }), 99);
}

TEST_F(XlsImport, MemorizzaInsertsOrUpdatesTheCatalogueRow) {
    ASSERT_TRUE(Memorizza(db(), "LISTINO_Orvik", "abb", "Abb spa", QDate(2024, 4, 1), kImportatoreListini, 10));
    kv::SqlQuery q(db(), "select * from ELENCOLIS where GRUPPO='LISTINO_Orvik'");
    ASSERT_TRUE(q.open());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.text("SIGLA"), "ABB");
    EXPECT_EQ(q.text("DENOMINAZIONE"), "ABB SPA");
    EXPECT_EQ(q.text("TIPO"), "FILE");
    EXPECT_EQ(q.text("FILETIPO"), "ORVIKLIS_QUENDAREX_LIS.EXE");
    EXPECT_EQ(q.date("ULTIMOAGGIORNAMENTO"), QDate(2024, 4, 1));
    EXPECT_EQ(QImage::fromData(q.value("ICO").toByteArray()).size(), QSize(32, 16));
    q.close();

    // Again without a logo: the row is updated, not doubled, and keeps its picture.
    ASSERT_TRUE(Memorizza(db(), "LISTINO_Orvik", "ABB", "Abb", QDate(2024, 6, 1), kImportatoreListini, -1));
    EXPECT_EQ(uno("select count(*) from ELENCOLIS").toInt(), 1);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS").toDate(), QDate(2024, 6, 1));
    EXPECT_FALSE(uno("select ICO from ELENCOLIS").toByteArray().isEmpty());

    // The list the user has, and one he has not (the index's groups come upper-cased).
    auto [data, attivato] = StatoListinoInstallato(db(), "LISTINO_ORVIK", "ABB");
    EXPECT_EQ(data, QDate(2024, 6, 1));
    EXPECT_EQ(attivato, "S");
    auto [data2, attivato2] = StatoListinoInstallato(db(), "LISTINO_ORVIK", "ZZZ");
    EXPECT_EQ(data2, QDate(2010, 1, 1));
    EXPECT_EQ(attivato2, "N");
}

TEST_F(XlsImport, OneListFromTheServer) {
    QTemporaryDir root;
    kv::test::HttpServer server(root.path());
    const QString temp = tmp_.path() + "/TEMP";
    QDir().mkpath(temp);
    const QDate oggi(2024, 5, 17);
    // The archive of ABB in the special list's folder (the address is requested upper-cased),
    // with a first workbook that is fine and a second too.
    const QString src = tmp_.path() + "/src";
    QDir().mkpath(src);
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/_LQ4_ABB_1.XLS", ArticoliXls("ABB", 30)), QString());
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/_LQ4_ABB_2.XLS", ArticoliXls("ABB", 20, 31)), QString());
    ASSERT_EQ(kvtest::ZippaFile(root.path() + "/DOWNLOADS/ORVIKLIS/LISTINOORVIK/ABB_LORVIK.ZIP",
                                {src + "/_LQ4_ABB_1.XLS", src + "/_LQ4_ABB_2.XLS"}),
              QString());

    const EsitoAggiornamento e = AggiornaSiglaCorrente(*imp_, *TipoListino(1), server.url(""), temp, "ABB",
                                                       "ABB SPA", QDate(2024, 5, 2), oggi);
    EXPECT_TRUE(e.scaricato);
    EXPECT_TRUE(e.ok) << imp_->Errore.toStdString();
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 50);
    EXPECT_EQ(uno("select TIPO from ELENCOLIS where GRUPPO='LISTINO_Orvik' and SIGLA='ABB'").toString(), "FILE");
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where SIGLA='ABB'").toDate(), QDate(2024, 5, 2));
    EXPECT_FALSE(QFileInfo::exists(temp + "/LISTINI_SPECIALI20240517"));
    EXPECT_TRUE(messaggi_.isEmpty());

    // A code the server does not have: the warning, the catalogue untouched.
    const EsitoAggiornamento manca = AggiornaSiglaCorrente(*imp_, *TipoListino(1), server.url(""), temp, "BTI",
                                                           "BTICINO", QDate(2024, 5, 2), oggi);
    EXPECT_FALSE(manca.scaricato);
    EXPECT_FALSE(manca.ok);
    ASSERT_EQ(messaggi_.size(), 1);
    EXPECT_TRUE(messaggi_[0].startsWith("Un errore impedisce il corretto aggiornamento del listino."));
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where SIGLA='BTI'").toInt(), 0);
    // A code that would change the address is not requested.
    messaggi_.clear();
    EXPECT_FALSE(AggiornaSiglaCorrente(*imp_, *TipoListino(1), server.url(""), temp, "../X", "X", oggi, oggi).scaricato);
    EXPECT_EQ(messaggi_.size(), 1);

    // A yearly Metel set: the partitions of "MET", group LISTINI_METEL, no icon. A failing
    // first workbook: the outcome is "N" and the list is not recorded (the user is offered it
    // again); a list the user had keeps its date.
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/_MET_GEW_1.XLS", ArticoliXls("GEW", 10)), QString());
    // The set's archive: its workbook, after a broken one when asked.
    auto pubblicaGew = [&](bool rotto) {
        QStringList files = {src + "/_MET_GEW_1.XLS"};
        if (rotto) {
            QFile bad(src + "/_MET_GEW_0.XLS");
            EXPECT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("broken");
            files.prepend(bad.fileName());
        }
        EXPECT_EQ(kvtest::ZippaFile(root.path() + "/DOWNLOADS/ORVIKLIS/METEL_F1Y/GEW_FULL_1Y.ZIP", files), QString());
    };
    pubblicaGew(true);
    const EsitoAggiornamento m = AggiornaSiglaCorrente(*imp_, *TipoListino(20), server.url(""), temp, "GEW",
                                                       "GEWISS", QDate(2024, 5, 3), oggi);
    EXPECT_TRUE(m.scaricato);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(conta("MET_G", "GEW"), 0);
    EXPECT_EQ(uno("select count(*) from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='GEW'").toInt(), 0);
    // The same set once its workbooks are fine, then a later edition that fails.
    pubblicaGew(false);
    ASSERT_TRUE(AggiornaSiglaCorrente(*imp_, *TipoListino(20), server.url(""), temp, "GEW", "GEWISS", QDate(2024, 5, 3),
                                      oggi)
                    .ok);
    EXPECT_EQ(conta("MET_G", "GEW"), 10);
    EXPECT_EQ(uno("select TIPO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='GEW'").toString(), "FILE");
    EXPECT_TRUE(uno("select ICO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='GEW'").isNull());
    pubblicaGew(true);
    EXPECT_FALSE(AggiornaSiglaCorrente(*imp_, *TipoListino(20), server.url(""), temp, "GEW", "GEWISS", QDate(2024, 6, 9),
                                       oggi)
                     .ok);
    EXPECT_EQ(conta("MET_G", "GEW"), 10);
    EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='GEW'").toDate(),
              QDate(2024, 5, 3));
}

} // namespace

namespace {

// A special list or yearly set that brings no article, over a loopback server: not recorded,
// the outcome a failure with its message, the earlier rows and date kept; a rerun the same day
// fails again.
TEST_F(XlsImport, AListWithoutArticlesIsNotRecordedAndKeepsTheEarlierRows) {
    QTemporaryDir root;
    kv::test::HttpServer server(root.path());
    const QString temp = tmp_.path() + "/TEMP";
    QDir().mkpath(temp);
    const QDate oggi(2024, 5, 17);
    const QString src = tmp_.path() + "/src";
    QDir().mkpath(src);
    const QString speciale = root.path() + "/DOWNLOADS/ORVIKLIS/LISTINOORVIK/ABB_LORVIK.ZIP";
    const QString annuale = root.path() + "/DOWNLOADS/ORVIKLIS/METEL_F1Y/GEW_FULL_1Y.ZIP";
    // The lists as the user has them.
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/_LQ4_ABB_1.XLS", ArticoliXls("ABB", 30)), QString());
    ASSERT_EQ(kvtest::ZippaFile(speciale, {src + "/_LQ4_ABB_1.XLS"}), QString());
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/_MET_GEW_1.XLS", ArticoliXls("GEW", 10)), QString());
    ASSERT_EQ(kvtest::ZippaFile(annuale, {src + "/_MET_GEW_1.XLS"}), QString());
    ASSERT_TRUE(AggiornaSiglaCorrente(*imp_, *TipoListino(1), server.url(""), temp, "ABB", "ABB SPA", QDate(2024, 5, 2), oggi).ok);
    ASSERT_TRUE(AggiornaSiglaCorrente(*imp_, *TipoListino(20), server.url(""), temp, "GEW", "GEWISS", QDate(2024, 5, 3), oggi).ok);

    // An empty archive; a workbook with its header row alone; a workbook whose rows have no
    // code with a partition.
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/VUOTO_1.XLS", {}), QString());
    ASSERT_EQ(kvtest::ScriviListinoXls(src + "/SENZA_1.XLS", ArticoliXls("_X", 5)), QString());
    // An archive without members: its end-of-directory record alone.
    const QString vuoto = tmp_.path() + "/vuoto.zip";
    {
        QFile f(vuoto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    }
    const struct {
        const char* caso;
        QStringList files; // empty: the empty archive
    } casi[] = {{"empty archive", {}}, {"header row alone", {src + "/VUOTO_1.XLS"}}, {"no code with a partition", {src + "/SENZA_1.XLS"}}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        for (const QString& archivio : {speciale, annuale}) {
            if (c.files.isEmpty()) {
                QFile::remove(archivio);
                ASSERT_TRUE(QFile::copy(vuoto, archivio));
            } else {
                ASSERT_EQ(kvtest::ZippaFile(archivio, c.files), QString());
            }
        }
        for (int volta = 1; volta <= 2; ++volta) {
            SCOPED_TRACE(volta);
            messaggi_.clear();
            const EsitoAggiornamento s = AggiornaSiglaCorrente(*imp_, *TipoListino(1), server.url(""), temp, "ABB",
                                                               "ABB SPA", QDate(2024, 6, 1), oggi);
            EXPECT_TRUE(s.scaricato);
            EXPECT_FALSE(s.ok);
            EXPECT_TRUE(imp_->Errore.contains("ABB_LORVIK.ZIP", Qt::CaseInsensitive)) << imp_->Errore.toStdString();
            EXPECT_TRUE(imp_->Errore.contains("nessun")) << imp_->Errore.toStdString();
            EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 30);
            EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINO_Orvik' and SIGLA='ABB'").toDate(),
                      QDate(2024, 5, 2));
            const EsitoAggiornamento m = AggiornaSiglaCorrente(*imp_, *TipoListino(20), server.url(""), temp, "GEW",
                                                               "GEWISS", QDate(2024, 6, 1), oggi);
            EXPECT_TRUE(m.scaricato);
            EXPECT_FALSE(m.ok);
            EXPECT_TRUE(imp_->Errore.contains("GEW_FULL_1Y.ZIP", Qt::CaseInsensitive)) << imp_->Errore.toStdString();
            EXPECT_EQ(conta("MET_G", "GEW"), 10);
            EXPECT_EQ(uno("select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINI_METEL' and SIGLA='GEW'").toDate(),
                      QDate(2024, 5, 3));
            EXPECT_TRUE(messaggi_.isEmpty());
        }
    }
}

// An article given twice in one list keeps one row, the later one: within a batch, across
// batches of its partition and across the list's workbooks.
TEST_F(XlsImport, AnArticleGivenTwiceIsStoredOnceWithItsLaterRow) {
    std::vector<ArticoloXls> primo = ArticoliXls("ABB", 1500);
    primo.push_back({"ABB", "C00002", 77.0});   // the same batch still queued
    primo.push_back({"ABB", "C00010", 88.0});   // already sent (the first 1000 went at row 1000)
    primo.push_back({"BTI", "C00001", 5.0});
    primo.push_back({"BTI", "C00001", 6.0});
    workbook("D_1.XLS", primo);
    workbook("D_2.XLS", {{"ABB", "C01400", 99.0}, {"BTI", "C00001", 7.0}}); // given again in the next workbook
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso)) << imp_->Errore.toStdString();
    EXPECT_EQ(imp_->RigheDoppie, 5);
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 1500);
    EXPECT_EQ(uno("select count(distinct SIGLACODICE) from LISTINO_ORVIK_A").toInt(), 1500);
    EXPECT_EQ(conta("LISTINO_ORVIK_B", "BTI"), 1);
    auto prezzo = [&](const QString& tabella, const QString& sc) {
        return uno("select PRZPUBBLICO from " + tabella + " where SIGLACODICE=:P0", {sc}).toDouble();
    };
    EXPECT_DOUBLE_EQ(prezzo("LISTINO_ORVIK_A", "ABBC00002"), 77);
    EXPECT_DOUBLE_EQ(prezzo("LISTINO_ORVIK_A", "ABBC00010"), 88);
    EXPECT_DOUBLE_EQ(prezzo("LISTINO_ORVIK_A", "ABBC01400"), 99);
    EXPECT_DOUBLE_EQ(prezzo("LISTINO_ORVIK_A", "ABBC00003"), 10.5);
    EXPECT_DOUBLE_EQ(prezzo("LISTINO_ORVIK_B", "BTIC00001"), 7);
    // Imported again: still one row each.
    ASSERT_TRUE(imp_->ImportaListinoInternet(dir_, kPrefisso)) << imp_->Errore.toStdString();
    EXPECT_EQ(conta("LISTINO_ORVIK_A", "ABB"), 1500);
    EXPECT_EQ(conta("LISTINO_ORVIK_B", "BTI"), 1);
}

} // namespace
