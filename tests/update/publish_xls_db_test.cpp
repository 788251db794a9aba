// Publishing of a navigator's lists as zipped workbooks with their index, read back by the
// special-lists import over a loopback server, and the export of marked lines one file per code.
#include "database/UTabelleListino.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/net/Zip.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Progress.h"
#include "platform/xls/XlsReader.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"
#include "update/UImportaListinoXLS.h"
#include "update/UPubblicazioneXLS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// Lines of a navigator panel, as the frame holds them.
void definisciLinee(kv::MemTable& t) {
    using kv::FieldDef;
    using kv::FieldType;
    t.setFields({FieldDef::str("GRUPPO", 50), FieldDef::str("SIGLA", 10), FieldDef::of("ICO", FieldType::Blob),
                 FieldDef::str("DENOMINAZIONE", 50), FieldDef::of("ULTIMOAGGIORNAMENTO", FieldType::Date),
                 FieldDef::str("TIPO", 5), FieldDef::str("ZIPPATO", 5), FieldDef::of("CONFIGURAZIONE", FieldType::Memo),
                 FieldDef::str("FILETIPO", 500), FieldDef::str("ESTENSIONEFILE", 5), FieldDef::str("SELEZIONATO", 1),
                 FieldDef::of("DATADISPONIBILE", FieldType::Date), FieldDef::of("AVANZAMENTO", FieldType::Integer),
                 FieldDef::str("URL", 255)});
    t.open();
}

// Appends one line and posts it, so the table must already be opened by definisciLinee; TIPO is
// always FILE, SELEZIONATO is S or N from sel, and the remaining fields are left unset.
void linea(kv::MemTable& t, const QString& g, const QString& s, const QString& d, const QDate& u, bool sel = false) {
    t.append();
    t.setValue("GRUPPO", g);
    t.setValue("SIGLA", s);
    t.setValue("DENOMINAZIONE", d);
    t.setValue("ULTIMOAGGIORNAMENTO", u);
    t.setValue("TIPO", "FILE");
    t.setValue("SELEZIONATO", sel ? "S" : "N");
    t.setValue("AVANZAMENTO", 0);
    t.post();
}

// Returns only plain file names, sorted by name, so tests can compare against alphabetical lists;
// subfolders are not listed.
QStringList contenuto(const QString& dir) {
    QStringList l = QDir(dir).entryList(QDir::Files, QDir::Name);
    return l;
}

class Pubblicazione : public ::testing::Test {
protected:
    // One database serves the whole suite: 60 articles per table for ABB, ABBX and BTI, where ABBX
    // shares ABB's prefix so that filtering by exact code can be checked. In the manufacturer
    // rows, ABB has FLGSMF 1 and BTI has 0, and their ULTAGG dates are what the METEL index
    // reports.
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase("ZELVO");
        ASSERT_TRUE(t_->valid());
        // The special-list table has to exist before its articles are written two lines below.
        ASSERT_TRUE(CreaTabellaListino(db(), "LISTINO_Orvik", "ZELVO"));
        kvtest::OpzioniArticoli o;
        o.quanti = 60;
        o.sigle = {"ABB", "ABBX", "BTI"};
        QString err;
        ASSERT_TRUE(kvtest::ScriviArticoli(db(), kvtest::GeneraArticoli("LISTINI_METEL", o), &err)) << err.toStdString();
        ASSERT_TRUE(kvtest::ScriviArticoli(db(), kvtest::GeneraArticoli("LISTINO_Orvik", o), &err)) << err.toStdString();
        ASSERT_TRUE(db().exec("insert into AZIENDEMETEL (SIGLA, RAGSOC, ULTAGG, FLGSMF) values ('ABB', 'ABB SPA', '2024-03-01', 1)"));
        ASSERT_TRUE(db().exec("insert into AZIENDEMETEL (SIGLA, RAGSOC, ULTAGG, FLGSMF) values ('BTI', 'BTICINO', '2024-03-02', 0)"));
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // Every message dialog is answered Ok and its text is collected, so no test blocks on a
        // dialog and a test can assert that none appeared.
        kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi_ << r.text;
            return int(kv::mrOk);
        });
    }
    void TearDown() override {
        // Both hooks are reset so the cancelling progress factory of one test does not reach later
        // tests.
        kv::setMessageDlgHook({});
        kv::setProgressFactory({});
    }
    static kv::SqlDatabase& db() { return t_->db(); }
    // Yields the first column of the first row as an int, or -1 when the query fails or returns no
    // rows.
    static int uno(const QString& s) {
        kv::SqlQuery q(db(), s);
        return q.open() && !q.eof() ? q.value(0).toInt() : -1;
    }
    static kvtest::TestDatabase* t_;
    QTemporaryDir tmp_;
    QStringList messaggi_;
};
kvtest::TestDatabase* Pubblicazione::t_ = nullptr;

// Kinds 1 to 4 map to their folders and any other kind gives an empty path. Workbook names take a
// per-kind prefix and drop non-alphanumeric characters and spaces from the code, e.g. "A-B/"
// becomes AB and " 1SL " becomes 1SL.
TEST(PubblicazioneNomi, FoldersAndWorkbookNames) {
    EXPECT_EQ(CartellaPubblicazione("/t", 1), "/t/ESPORTATI/PUBBLICAZIONI/METSMALL_1Y");
    EXPECT_EQ(CartellaPubblicazione("/t", 2), "/t/ESPORTATI/PUBBLICAZIONI/METFULL_1Y");
    EXPECT_EQ(CartellaPubblicazione("/t", 3), "/t/ESPORTATI/PUBBLICAZIONI/LOrvik");
    EXPECT_EQ(CartellaPubblicazione("/t", 4), "/t/ESPORTATI/PUBBLICAZIONI/IDRO");
    EXPECT_EQ(CartellaPubblicazione("/t", 5), "");
    EXPECT_EQ(NomeWorkbookPubblicazione(2, "ABB"), "_MET_ABB.XLS");
    EXPECT_EQ(NomeWorkbookPubblicazione(3, "A-B/"), "_LQ4_AB.XLS");
    EXPECT_EQ(NomeWorkbookPubblicazione(4, " 1SL "), "_TQ4_1SL.XLS");
}

TEST_F(Pubblicazione, MetelFullSetWithItsIndexAndASecondPublishEmptiesTheFolder) {
    kv::MemTable linee;
    definisciLinee(linee);
    linea(linee, "LISTINI_METEL", "ABB", "ABB SPA", QDate(2024, 1, 1));
    linea(linee, "LISTINI_METEL", "BTI", "BTICINO", QDate(2024, 1, 2));
    const QString temp = tmp_.path();
    const QString dir = CartellaPubblicazione(temp, 2);
    QDir().mkpath(dir);
    // An empty stray archive is placed in the folder first; its absence from the listing below
    // shows that publishing clears the folder.
    QFile vecchio(dir + "/VECCHIO.zip");
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.close();

    const EsitoPubblicazione e = Pubblica(db(), 2, linee, temp);
    EXPECT_EQ(e.stato, EsitoPubblicazione::Completata) << e.errore.toStdString();
    EXPECT_EQ(contenuto(dir), (QStringList{"ABB_Full_1Y.zip", "BTI_Full_1Y.zip", "ELENCO.zip", "ELENCO_1.XLS",
                                           "_MET_ABB_1.XLS", "_MET_BTI_1.XLS"}));
    // Only the code's own rows: ABBX is another code.
    kv::XlsReader x;
    // An empty string means the workbook opened; rowCount minus one leaves out the header row.
    ASSERT_EQ(x.open(dir + "/_MET_ABB_1.XLS"), QString());
    EXPECT_EQ(x.rowCount() - 1, uno("select count(*) from MET_A where SIGLA='ABB'"));
    // ABBX rows do exist, so the equality above proves the workbook holds only rows whose code is
    // exactly ABB.
    EXPECT_GT(uno("select count(*) from MET_A where SIGLA='ABBX'"), 0);
    std::vector<VoceIndice> voci;
    ASSERT_TRUE(LeggiIndice(dir + "/ELENCO_1.XLS", true, QDate(2000, 1, 1), voci));
    ASSERT_EQ(voci.size(), 2u);
    EXPECT_EQ(voci[0].sigla, "ABB");
    EXPECT_EQ(voci[0].denominazione, "ABB SPA");
    // The date comes from ULTAGG in AZIENDEMETEL, not from the line's 2024-01-01.
    EXPECT_EQ(voci[0].datadisponibile, QDate(2024, 3, 1));
    EXPECT_EQ(voci[1].gruppo, "LISTINI_METEL");

    // The SMALL set's index lists only the SMALL manufacturers.
    const EsitoPubblicazione s = Pubblica(db(), 1, linee, temp);
    EXPECT_EQ(s.stato, EsitoPubblicazione::Completata);
    ASSERT_TRUE(LeggiIndice(CartellaPubblicazione(temp, 1) + "/ELENCO_1.XLS", true, QDate(2000, 1, 1), voci));
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(voci[0].sigla, "ABB");
}

// Progress window that asks to stop once the file-generation phase reports position 1, so the run
// ends after the first code.
class CancellaGenerazione : public kv::ProgressWindow {
public:
    using kv::ProgressWindow::ProgressWindow;
    void setPosition(int p) override {
        // The base is updated first so the window still shows the position before the stop
        // request.
        kv::ProgressWindow::setPosition(p);
        if (caption() == "Generazione files..." && p >= 1) requestCancel();
    }
};

TEST_F(Pubblicazione, AStoppedPublishLeavesNoIndex) {
    kv::MemTable linee;
    definisciLinee(linee);
    for (const char* s : {"ABB", "ABBX", "BTI"}) linea(linee, "LISTINO_Orvik", s, s, QDate(2024, 1, 1));
    // Every progress window created during Pubblica becomes a CancellaGenerazione.
    kv::setProgressFactory([](QObject* o) { return new CancellaGenerazione(o); });
    const EsitoPubblicazione e = Pubblica(db(), 3, linee, tmp_.path());
    // Stopped after ABB: its archive exists, but BTI's archive and both index files are missing,
    // so an interrupted folder never carries an index.
    EXPECT_EQ(e.stato, EsitoPubblicazione::Interrotta);
    const QStringList c = contenuto(CartellaPubblicazione(tmp_.path(), 3));
    EXPECT_TRUE(c.contains("ABB_LOrvik.zip"));
    EXPECT_FALSE(c.contains("BTI_LOrvik.zip"));
    EXPECT_FALSE(c.contains("ELENCO.zip"));
    EXPECT_FALSE(c.contains("ELENCO_1.XLS"));
}

TEST_F(Pubblicazione, PublishedSpecialListIsReadBackByTheImport) {
    kv::MemTable linee;
    definisciLinee(linee);
    linea(linee, "LISTINO_Orvik", "ABB", "ABB SPA", QDate(2024, 4, 1));
    linea(linee, "LISTINO_Orvik", "BTI", "BTICINO", QDate(2024, 4, 2));
    // The last argument is the row limit per workbook; with 20 ABB rows and a limit of 25, one
    // workbook results.
    const EsitoPubblicazione e = Pubblica(db(), 3, linee, tmp_.path(), nullptr, 25);
    ASSERT_EQ(e.stato, EsitoPubblicazione::Completata) << e.errore.toStdString();
    const QString dir = CartellaPubblicazione(tmp_.path(), 3);
    // 20 ABB rows in workbooks of 25: one workbook; the archive holds it.
    EXPECT_EQ(kv::zip::list(dir + "/ABB_LOrvik.zip"), (QStringList{"_LQ4_ABB_1.XLS"}));

    // The folder goes to the server (whose paths are upper-cased, as the address is).
    QTemporaryDir root;
    const QString srv = root.path() + "/DOWNLOADS/ORVIKLIS/LISTINOORVIK";
    QDir().mkpath(srv);
    // Files are copied under upper-cased names to match the upper-cased URL requested below.
    for (const QString& f : contenuto(dir)) ASSERT_TRUE(QFile::copy(dir + "/" + f, srv + "/" + f.toUpper()));
    kv::test::HttpServer server(root.path());

    const QString temp = tmp_.path() + "/TEMP";
    const QDate oggi(2024, 5, 17);
    // The whole URL is upper-cased; ScaricaElenco returns the folder it extracted into, or "ERR".
    const QString c = ScaricaElenco((server.url("") + "/Downloads/orviklis/ListinoOrvik/ELENCO.zip").toUpper(), temp, oggi);
    ASSERT_NE(c, "ERR");
    std::vector<VoceIndice> voci;
    ASSERT_TRUE(LeggiIndice(c + "/ELENCO_1.XLS", false, oggi, voci));
    ASSERT_EQ(voci.size(), 2u);
    EXPECT_EQ(voci[1].gruppo, "LISTINO_Orvik");
    EXPECT_EQ(voci[1].sigla, "BTI");
    EXPECT_EQ(voci[1].denominazione, "BTICINO");
    EXPECT_EQ(voci[1].datadisponibile, QDate(2024, 4, 2)); // DATADISPONIBILE took the date

    // A row count and an integer price total (PRZPUBBLICO times 100) taken before the import; if
    // both are unchanged afterwards, re-importing the published list reproduced the same BTI rows.
    const int prima = uno("select count(*) from LISTINO_ORVIK_B where SIGLA='BTI'");
    const QString firma = QStringLiteral("select sum(PRZPUBBLICO * 100) from LISTINO_ORVIK_B where SIGLA='BTI'");
    const int somma = uno(firma);
    TImportaListinoXLS imp(db(), "ZELVO");
    const EsitoAggiornamento a = AggiornaSiglaCorrente(imp, *TipoListino(1), server.url(""), temp, "BTI", "BTICINO",
                                                       voci[1].datadisponibile, oggi);
    // On failure the importer's error text is printed with the assertion.
    EXPECT_TRUE(a.ok) << imp.Errore.toStdString();
    EXPECT_EQ(uno("select count(*) from LISTINO_ORVIK_B where SIGLA='BTI'"), prima);
    EXPECT_EQ(uno(firma), somma);
    // A clean import raises no message dialog.
    EXPECT_TRUE(messaggi_.isEmpty());
}

// Only lines marked S are exported: ABB from the METEL group and BTI from the special list, while
// the unmarked METEL BTI line is skipped. The result is one workbook per code, each with the _1
// suffix.
TEST_F(Pubblicazione, ExportOfMarkedLinesOfTwoGroups) {
    kv::MemTable linee;
    definisciLinee(linee);
    linea(linee, "LISTINI_METEL", "ABB", "ABB", QDate(2024, 1, 1), true);
    linea(linee, "LISTINI_METEL", "BTI", "BTI", QDate(2024, 1, 1), false);
    linea(linee, "LISTINO_Orvik", "BTI", "BTI", QDate(2024, 1, 1), true);
    const QString out = tmp_.path() + "/out";
    QDir().mkpath(out);
    const QStringList fatti = EsportaSigleXLS(db(), linee, out);
    EXPECT_EQ(fatti, (QStringList{"ABB", "BTI"}));
    EXPECT_EQ(contenuto(out), (QStringList{"ABB_1.XLS", "BTI_1.XLS"}));
}

} // namespace
