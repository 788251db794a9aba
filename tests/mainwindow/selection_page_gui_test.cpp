// The selection page: the caption with the count, one band per active sheet with its columns,
// colours, delete and deselect, "Ricalcola", the export files with the marker written last,
// the whole selection dragged as XML, and screenshots of a search page and of this page.
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UPaginaSelezionati.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_SEL");

// Returns the whole file, or an empty array when it cannot be opened, so a missing export file
// fails the byte comparisons below instead of stopping the test.
QByteArray leggi(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Free text of the grids, which may run beyond its column.
const QSet<QString> kTestoLibero = {"DESCRIZIONE", "FAMSCO", "FAMSTAT", "PRODUTTORE", "DESCLISTINO"};

// One database is shared by every test and built once in SetUpTestSuite; each test gets emptied
// in-memory tables and its own temporary export folder.
class SelectionPage : public ::testing::Test {
protected:
    // Builds the group with 200 generated articles, plus two discount sheets for it: S1 with SCACC
    // 10, SCEACC 5 and markups 20, and S2 with SCACC 30 and SUBSTBASE 'S'.
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        kvtest::OpzioniArticoli o;
        o.quanti = 200;
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), kvtest::GeneraArticoli(kGruppo, o), &errore))
            << errore.toStdString();
        esegui("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SCACC, SUBSTBASE, SCEACC, SUBSTEXTRA, RIC1, "
               "RICACC) VALUES (0, 'S1', '" + kGruppo + "', '', 10, 'N', 5, 'N', 20, 20)");
        esegui("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SCACC, SUBSTBASE, SCEACC, SUBSTEXTRA, RIC1, "
               "RICACC) VALUES (0, 'S2', '" + kGruppo + "', '', 30, 'S', 0, 'N', 0, 0)");
    }
    static void TearDownTestSuite() { delete db_; }
    // ASSERT_TRUE only returns from this helper, so a failed statement is reported and the calling
    // test carries on.
    static void esegui(const QString& sql) {
        kv::SqlQuery q(db_->db(), sql);
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    // Because db_ outlives each test, closing and reopening both tables drops the active sheets
    // and the selection left by the previous test. Pointing CartellaExport into this test's
    // QTemporaryDir means no export file carries over between tests.
    void SetUp() override {
        sel().TMemSchedeAttive.close();
        sel().TMemSchedeAttive.open();
        sel().TMemSelezionati.close();
        sel().TMemSelezionati.open();
        ASSERT_TRUE(export_.isValid());
        db_->dm()->CartellaExport = export_.path() + "/Export";
    }
    static kelvara::TSelezioneSchede& sel() { return *db_->dm()->Selezione; }
    // Appends one active sheet; the selection grid is expected to gain a band and prefixed columns
    // for it.
    static void attiva(const QString& s) {
        sel().TMemSchedeAttive.append();
        sel().TMemSchedeAttive.setValue("IDSCHEDA", s);
        sel().TMemSchedeAttive.post();
    }
    // Selects the first n articles of a code search through the search page.
    static TFrameRicercaSuListino* seleziona(TWMainListini& w, int n) {
        TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
        if (!f) return nullptr;
        kv::GridModelBase* m = f->GView->gridModel();
        // A double click on the SELEZIONATO cell of rows 0 to n-1 selects each of those articles,
        // so the page's count becomes n.
        for (int r = 0; r < n; ++r) f->GViewCellDblClick(m->index(r, m->columnOf("SELEZIONATO")));
        return f;
    }
    QString file(const char* nome) const { return db_->dm()->CartellaExport + "/" + nome; }

    static kvtest::TestDatabase* db_;
    QTemporaryDir export_;
};
kvtest::TestDatabase* SelectionPage::db_ = nullptr;

TEST_F(SelectionPage, CaptionFollowsTheCountAndDeselectAllHidesThePage) {
    TWMainListini w;
    // Index of the selection page (list pages go in front of it).
    auto ip = [&w] { return w.PaginaPrinc->indexOf(w.PaginaSelezionati); };
    EXPECT_FALSE(w.PaginaPrinc->isTabVisible(ip())); // empty selection
    ASSERT_NE(seleziona(w, 3), nullptr);
    EXPECT_TRUE(w.PaginaPrinc->isTabVisible(ip()));
    EXPECT_EQ(w.PaginaPrinc->tabText(ip()), "ELEMENTI SELEZIONATI (3)");

    // Delete removes the current article.
    w.PaginaPrinc->setCurrentWidget(w.PaginaSelezionati);
    // BCancella acts on the current record, so the cursor is placed on the first article before
    // the click.
    sel().TMemSelezionati.first();
    w.Selezionati->BCancella->click();
    EXPECT_EQ(sel().TMemSelezionati.storedRowCount(), 2);
    EXPECT_EQ(w.PaginaPrinc->tabText(ip()), "ELEMENTI SELEZIONATI (2)");

    // The search frame opened by seleziona is kept to check, after deselecting all, that its grid
    // lost the marks.
    TFrameRicercaSuListino* f = w._FrameListinoAttivo;
    ASSERT_NE(f, nullptr);
    w.Selezionati->BDeseleziona->click();
    EXPECT_EQ(sel().TMemSelezionati.storedRowCount(), 0);
    EXPECT_FALSE(w.PaginaPrinc->isTabVisible(ip()));
    EXPECT_EQ(w.PaginaPrinc->currentIndex(), 0);
    // The list page's marks are gone.
    kv::GridModelBase* m = f->GView->gridModel();
    // Row 1 was among the three selected; RawValueRole reads the stored flag, "N", not its display
    // form.
    EXPECT_EQ(m->data(m->index(1, m->columnOf("SELEZIONATO")), kv::GridModelBase::RawValueRole).toString(), "N");

    // The host may forbid the page.
    seleziona(w, 1);
    // With SelezionatiVisualizzabili off, SettaNumeroSelezionati keeps the tab hidden even though
    // one article is selected.
    w.SelezionatiVisualizzabili = false;
    w.SettaNumeroSelezionati();
    EXPECT_FALSE(w.PaginaPrinc->isTabVisible(ip()));
}

TEST_F(SelectionPage, OneBandPerActiveSheetWithItsColumns) {
    TWMainListini w;
    attiva("S1");
    attiva("S2");
    kv::GridView* g = w.Selezionati->G;
    kv::BandedHeader* h = g->bandedHeader();
    // Five bands: 0 for list discounts, 1 for user discounts and markups, 2 the compact band
    // checked at the end, and one per active sheet from 3, each a child of band 1.
    ASSERT_EQ(h->bandCount(), 5);
    EXPECT_EQ(h->band(0).caption, "Sconti provenienti da Listino");
    EXPECT_EQ(h->band(1).caption, "Sconti e Ricarichi utente");
    EXPECT_EQ(h->band(3).caption, "S1");
    EXPECT_EQ(h->band(4).caption, "S2");
    EXPECT_EQ(h->band(3).parent, 1);
    EXPECT_EQ(h->band(4).parent, 1);

    struct Caso {
        const char* campo;
        const char* caption;
        bool visibile;
        int larghezza;
    } casi[] = {
        {"S1_SCACC", "base acc.", true, 40},     {"S1_SC1", "sc. 1", false, 25},
        {"S1_NEWBASE", "Base (calc.)", true, 60}, {"S1_NEWRICARICATO", "Ricaricato (calc.)", true, 60},
        {"S2_LISTINO", "Listino (gruppo)", false, 25},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.campo);
        kv::GridColumn* col = g->columnByFieldName(c.campo);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(col->visible(), c.visibile);
        // The designed width in this font; a shown column at least as wide as its caption.
        const int progetto = qRound(c.larghezza * QFontMetrics(g->font()).averageCharWidth() / 5.0);
        if (c.visibile) EXPECT_GE(col->width(), progetto);
        else EXPECT_EQ(col->width(), progetto);
        EXPECT_FALSE(col->editable());
        // The first two characters of the field name, "S1" or "S2", are the caption of the sheet's
        // band.
        EXPECT_EQ(col->band(), h->bandByCaption(QString::fromLatin1(c.campo).left(2)));
    }
    EXPECT_EQ(g->columnByFieldName("S1_SUBSTBASE")->kind(), kv::GridColumnKind::CheckBox);
    EXPECT_EQ(g->columnByFieldName("QTA")->kind(), kv::GridColumnKind::SpinBox);
    EXPECT_TRUE(g->columnByFieldName("QTA")->editable());
    EXPECT_FALSE(g->columnByFieldName("SIGLACODICE")->editable());

    // Switching S1 off frees its band and columns only.
    ASSERT_TRUE(sel().TMemSchedeAttive.locate("IDSCHEDA", "S1"));
    // Deleting the S1 row from the active sheets removes its band and columns; S2's columns must
    // then refer to S2's band under its new index.
    sel().TMemSchedeAttive.deleteRecord();
    EXPECT_EQ(h->bandByCaption("S1"), -1);
    EXPECT_EQ(g->columnByFieldName("S1_SCACC"), nullptr);
    ASSERT_NE(g->columnByFieldName("S2_SCACC"), nullptr);
    EXPECT_EQ(g->columnByFieldName("S2_SCACC")->band(), h->bandByCaption("S2"));

    // Without prices the compact band shows the four columns of the article.
    w.PrezziVisibili = false;
    w.PaginaPrinc->setCurrentWidget(w.PaginaSelezionati);
    // PaginaPrincChanging is called directly so the page redoes its layout as on a tab change, now
    // with prices hidden.
    w.PaginaPrincChanging(w.PaginaPrinc->indexOf(w.PaginaSelezionati));
    EXPECT_FALSE(h->band(0).visible);
    EXPECT_TRUE(h->band(2).visible);
    EXPECT_EQ(g->columnByFieldName("SIGLACODICE")->caption(), "Codice articolo");
    EXPECT_EQ(g->columnByFieldName("QTA")->band(), 2);
    QStringList compatte;
    for (kv::GridColumn* c : g->columnsInOrder())
        if (c->band() == 2) compatte << c->caption();
    EXPECT_EQ(compatte, QStringList({"Listino", "Codice articolo", "Descrizione", QString::fromUtf8("Q.tà")}));
}

TEST_F(SelectionPage, ColourClasses) {
    const std::map<QString, double> riga = {{"PRZNETTOBASE", 50}, {"PRZNETTISSIMO", 40}, {"S1_NEWNETTISSIMO", 45}};
    // Fields missing from the row read as 0, for example the SCACC cases.
    auto valore = [&](const QString& f) { return riga.count(f) ? riga.at(f) : 0.0; };
    struct Caso {
        const char* campo;
        double v;
        int classe;
    } casi[] = {
        {"S1_SCEACC", 5, 1},        {"SCACC", 0, 0},          {"SC1", 10, 1},          {"S1_SCE2", 1, 1},
        {"S1_RICACC", 0, 0},        {"S1_RIC1", 3, 2},        {"S1_NEWBASE", 49, 1},   {"S1_NEWBASE", 50, 0},
        {"S1_NEWNETTISSIMO", 39, 1}, {"S1_NEWRICARICATO", 45, 0}, {"S1_NEWRICARICATO", 54, 2}, {"QTA", 3, 0},
    };
    // The cases show the rule: a nonzero discount gives class 1, a nonzero markup class 2, zero
    // gives 0; computed prices compare with the row, e.g. S1_NEWBASE 49 against PRZNETTOBASE 50
    // gives 1, S1_NEWRICARICATO 45 against S1_NEWNETTISSIMO 45 gives 0 and 54 gives 2.
    for (const Caso& c : casi)
        EXPECT_EQ(TPaginaSelezionati::ClasseColore(c.campo, c.v, valore), c.classe) << c.campo << " " << c.v;
}

TEST_F(SelectionPage, RicalcolaPricesAgainWithTheActiveSheets) {
    TWMainListini w;
    attiva("S1");
    ASSERT_NE(seleziona(w, 2), nullptr);
    ASSERT_TRUE(sel().TMemSelezionati.first());
    EXPECT_DOUBLE_EQ(sel().TMemSelezionati.number("S1_SCACC"), 10);
    // Ricalcola must read the sheet again from the database, so every selected row then carries
    // 15; the last statement puts back 10 for the other tests sharing the database.
    esegui("UPDATE SCHEDESCONTO SET SCACC = 15 WHERE IDSCHEDA = 'S1'");
    w.Selezionati->BRicalcola->click();
    for (bool ok = sel().TMemSelezionati.first(); ok && !sel().TMemSelezionati.eof(); ok = sel().TMemSelezionati.next())
        EXPECT_DOUBLE_EQ(sel().TMemSelezionati.number("S1_SCACC"), 15);
    esegui("UPDATE SCHEDESCONTO SET SCACC = 10 WHERE IDSCHEDA = 'S1'");
}

TEST_F(SelectionPage, ExportWritesTheThreeFilesWithTheMarkerLast) {
    TWMainListini w;
    attiva("S1");
    attiva("S2");
    ASSERT_NE(seleziona(w, 3), nullptr);
    EXPECT_TRUE(w.Selezionati->BEsportaClick());
    // The marker holds "OK" and CRLF exactly.
    EXPECT_EQ(leggi(file("esportati_ok.txt")), QByteArray("OK\r\n"));
    const QByteArray xml = leggi(file("esportati.xml"));
    QXmlStreamReader r(xml);
    int righe = 0, schede = 0;
    QStringList nomi;
    // Only start elements are counted; readElementText consumes the sheet name's text so the loop
    // carries on after it.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        if (r.name() == QLatin1String("RIGA")) ++righe;
        if (r.name() == QLatin1String("SCHEDA")) ++schede;
        if (r.name() == QLatin1String("DENOMINAZ_SCHEDA")) nomi << r.readElementText();
    }
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(righe, 3);
    // Six SCHEDA elements come from three rows times two active sheets; the first two names follow
    // the activation order.
    EXPECT_EQ(schede, 6);
    EXPECT_EQ(nomi.mid(0, 2), QStringList({"S1", "S2"}));
    const QList<QByteArray> csv = leggi(file("esportati.csv")).split('\n');
    // The CSV is split on '\n', so a header and three rows give at least four parts; the header
    // carries the last sheet's computed column.
    ASSERT_GE(csv.size(), 4);
    EXPECT_TRUE(csv[0].contains("S2_NEWRICARICATO"));

    // The drag carries the same document.
    EXPECT_EQ(w.Selezionati->TestoTrascinamento().toUtf8(), xml);
    kv::GridModelBase* m = w.Selezionati->G->gridModel();
    // Dragging from the quantity column carries no text, while the code column carries the
    // selection's XML.
    EXPECT_TRUE(w.Selezionati->G->dragText(m->index(0, m->columnOf("QTA"))).isEmpty());
    EXPECT_FALSE(w.Selezionati->G->dragText(m->index(0, m->columnOf("SIGLACODICE"))).isEmpty());
}

TEST_F(SelectionPage, ExportWithoutSheetsAndAFailingExport) {
    TWMainListini w;
    ASSERT_NE(seleziona(w, 1), nullptr);
    EXPECT_TRUE(w.Selezionati->BEsportaClick());
    // With no active sheet the XML has no SCHEDE element, and the marker is still written.
    EXPECT_FALSE(leggi(file("esportati.xml")).contains("SCHEDE"));
    EXPECT_EQ(leggi(file("esportati_ok.txt")), QByteArray("OK\r\n"));

    // The XML cannot be written: the old marker never stays, "ERRORE" replaces it.
    ASSERT_TRUE(QFile::remove(file("esportati.xml")));
    // A directory put where the XML file goes makes writing it fail: BEsportaClick returns false
    // and the marker reads "ERRORE".
    ASSERT_TRUE(QDir().mkpath(file("esportati.xml")));
    EXPECT_FALSE(w.Selezionati->BEsportaClick());
    EXPECT_EQ(leggi(file("esportati_ok.txt")), QByteArray("ERRORE\r\n"));
}

TEST_F(SelectionPage, Screenshots) {
    // An edition that shows the price bands.
    const QString edizione = db_->dm()->Progetto;
    // The KELVARA edition shows the price bands; the former value is put back at the end.
    db_->dm()->Progetto = "KELVARA";
    TWMainListini w;
    w.show();
    w.SetNavigatoreCollassato(true);
    w.resize(1400, 600);
    attiva("S1");
    attiva("S2");
    TFrameRicercaSuListino* f = seleziona(w, 4);
    ASSERT_NE(f, nullptr);
    f->GView->setCurrentIndex(f->GView->gridModel()->index(1, 1));
    QApplication::processEvents();
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "search_page"));
    // Codes, prices, discounts and dates of the generated articles are shown whole.
    EXPECT_EQ(kvtest::CelleTroncate(*f->GView, kTestoLibero), QStringList());
    w.PaginaPrinc->setCurrentWidget(w.PaginaSelezionati);
    w.Selezionati->G->setCurrentIndex(w.Selezionati->G->gridModel()->index(0, 1));
    // Scrolls the first sheet band into view for the screenshot.
    w.Selezionati->G->scrollToBand(3);
    QApplication::processEvents();
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "selection_page"));
    EXPECT_EQ(kvtest::CelleTroncate(*w.Selezionati->G, kTestoLibero), QStringList());
    db_->dm()->Progetto = edizione;
}

TEST_F(SelectionPage, PricesReadAsInTheSearchGridAndTheExportTellsItsFolder) {
    TWMainListini w;
    TFrameRicercaSuListino* f = seleziona(w, 1);
    ASSERT_NE(f, nullptr);
    kv::MemTable& t = sel().TMemSelezionati;
    ASSERT_TRUE(t.first());
    t.edit();
    // Prices are shown with a dot for thousands and a comma and two decimals: 4512.52 becomes
    // "4.512,52" and 1234567.5 "1.234.567,50".
    t.setValue("PRZPUBBLICO", 4512.52);
    t.setValue("PRZNETTISSIMO", 1234567.5);
    t.post();
    kv::GridModelBase* m = w.Selezionati->G->gridModel();
    const auto testo = [&](const char* campo) { return m->index(0, m->columnOf(campo)).data(Qt::DisplayRole).toString(); };
    EXPECT_EQ(testo("PRZPUBBLICO"), QStringLiteral("4.512,52"));
    EXPECT_EQ(testo("PRZNETTISSIMO"), QStringLiteral("1.234.567,50"));
    // The same text as the search grid gives the same field.
    kv::GridModelBase* r = f->GView->gridModel();
    const QString ricerca = r->index(0, r->columnOf("PRZPUBBLICO")).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(ricerca.contains(QLatin1Char(','))) << ricerca.toStdString();

    // After the export the user reads where the files are; a failed one says so, with the folder.
    QStringList messaggi;
    // Each message is recorded and answered OK; the previous hook is put back at the end of the
    // test.
    auto prima = kv::setMessageDlgHook([&](const kv::MessageRequest& q) {
        messaggi << q.text;
        return int(kv::mrOk);
    });
    // The messages are expected to name the folder with the platform's separators.
    const QString cartella = QDir::toNativeSeparators(db_->dm()->CartellaExport);
    EXPECT_TRUE(w.Selezionati->BEsportaClick());
    ASSERT_EQ(messaggi.size(), 1);
    EXPECT_TRUE(messaggi[0].startsWith(QStringLiteral("Selezione esportata nella cartella"))) << messaggi[0].toStdString();
    EXPECT_TRUE(messaggi[0].contains(cartella)) << messaggi[0].toStdString();
    ASSERT_TRUE(QFile::remove(file("esportati.xml")));
    // As above, a directory in place of the XML makes the second export fail and its message still
    // names the folder.
    ASSERT_TRUE(QDir().mkpath(file("esportati.xml")));
    EXPECT_FALSE(w.Selezionati->BEsportaClick());
    ASSERT_EQ(messaggi.size(), 2);
    EXPECT_TRUE(messaggi[1].startsWith(QStringLiteral("Esportazione della selezione non riuscita"))) << messaggi[1].toStdString();
    EXPECT_TRUE(messaggi[1].contains(cartella));
    kv::setMessageDlgHook(prima);
    // Removes the directory made in place of the XML file.
    ASSERT_TRUE(QDir(file("esportati.xml")).removeRecursively());
}

} // namespace
