// The search page of a list group: the code list and the columns, every kind of search through
// the keys with its status text, typing in the grid, the selection column priced by two active
// sheets, layouts saved and restored, rows fetched on demand.
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/Attesa.h"
#include "tests/support/LettureTabelle.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLayout>
#include <QHeaderView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Input as the user gives it, delivered straight to the widgets.
namespace ev {
// The press and release are delivered with sendEvent, so the widget handles them at once, before
// this returns, whether or not it has the focus. The text argument is what text-driven handlers
// read, and it is left empty for keys that type nothing, such as Return, F10 or Backspace.
void keyClick(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
// Each character is sent with its upper-cased Unicode value as the key code and the original
// character as the event text. For example, 'a' arrives as key 0x41 with text "a". Digits are
// unchanged by toUpper, so a barcode typed this way arrives digit by digit.
void keyClicks(QWidget* w, const QString& text) {
    for (QChar c : text) keyClick(w, c.toUpper().unicode(), QString(c));
}
// The buttons held are none only for a release, which matches what a real release reports. The
// global position is mapped from the same local point, so a handler that reads either coordinate
// lands on the same spot.
void mouse(QWidget* w, QEvent::Type t, const QPoint& p) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void mouseClick(QWidget* w, const QPoint& p) {
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}
// This sends the order that a real double-click produces: press, release, double-click, release.
// The widget therefore sees one complete click before the double-click event, and anything that
// reacts to a single click has already run.
void mouseDClick(QWidget* w, const QPoint& p) {
    mouseClick(w, p);
    mouse(w, QEvent::MouseButtonDblClick, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}
// The event loop keeps running for at least ms milliseconds, in slices of at most 10 ms. During
// that time queued signals, timers and results posted to the GUI thread are delivered, which a
// plain sleep would not allow.
void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace ev

// kGruppo is the group that every SearchPage test searches. kAltro is created in SetUpTestSuite
// with copies of the first 30 articles, so the same codes exist in two groups.
const QString kGruppo = QStringLiteral("LISTINO_PROVA");
const QString kAltro = QStringLiteral("LISTINO_ALTRO");

// One SCHEDESCONTO row is written with only the sheet id, the list, the discount scacc and RIC1
// varying. SIGLA is empty and both SUBST flags are 'N'. ASSERT_TRUE in a void helper only returns
// from the helper. The test is still marked failed, but the caller carries on.
void rigaScheda(kv::SqlDatabase& db, const QString& scheda, const QString& listino, double scacc, double ric1) {
    kv::SqlQuery q(db, "INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SCACC, SUBSTBASE, SCEACC, SUBSTEXTRA, "
                       "RIC1) VALUES (0, :A, :B, '', :C, 'N', 0, 'N', :D)");
    q.bindValue("A", scheda);
    q.bindValue("B", listino);
    q.bindValue("C", scacc);
    q.bindValue("D", ric1);
    ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
}

class SearchPage : public ::testing::Test {
protected:
    // One database serves the whole suite. It holds kGruppo with 1,500 generated articles, kAltro
    // with 30 of them, and two sheets: S1 with scacc 10 and RIC1 20, and S2 with scacc 30 and RIC1
    // 0. The tests compute their expected counts from articoli_, not from the database.
    static void SetUpTestSuite() {
        // A fatal assertion inside the helper only leaves the helper, so ASSERT_NO_FATAL_FAILURE
        // is what stops the setup at this point.
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        ASSERT_TRUE(db_->dm()->CreaTabellaListino(kAltro));
        kvtest::OpzioniArticoli o;
        o.quanti = 1500;
        // The generated list is allocated here and freed in TearDownTestSuite. It is the reference
        // data that conta and the tests compare results against.
        articoli_ = new std::vector<kvtest::ArticoloGenerato>(kvtest::GeneraArticoli(kGruppo, o));
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), *articoli_, &errore)) << errore.toStdString();
        // The other group holds the first articles again.
        std::vector<kvtest::ArticoloGenerato> altri(articoli_->begin(), articoli_->begin() + 30);
        // Every field except the table is kept, and the table is pointed at the same code's
        // partition in kAltro. Codes, second codes and EANs are therefore identical in both
        // groups.
        for (auto& a : altri) a.tabella = kvtest::TabellaPartizione(kAltro, a.sigla);
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), altri, &errore)) << errore.toStdString();
        // The two sheets are only stored here. A test makes them count through attiva, and SetUp
        // empties the active list before each test.
        rigaScheda(db_->db(), "S1", kGruppo, 10, 20);
        rigaScheda(db_->db(), "S2", kGruppo, 30, 0);
    }
    static void TearDownTestSuite() {
        delete articoli_;
        delete db_;
    }
    // Before each test the selection of kGruppo is cleared and the active-sheet table is closed
    // and reopened. This stops selections and sheets from an earlier test from changing the counts
    // and prices of the next one.
    void SetUp() override {
        kvtest::AzzeraSelezione(*db_, kGruppo);
        db_->dm()->Selezione->TMemSchedeAttive.close();
        db_->dm()->Selezione->TMemSchedeAttive.open();
    }

    // This counts the generated articles that satisfy f, which gives an expected hit count without
    // going through the search code. For example, the predicate startsWith("ABB") gives the number
    // of ABB articles among the 1,500.
    static int conta(const std::function<bool(const kvtest::ArticoloGenerato&)>& f) {
        int n = 0;
        for (const auto& a : *articoli_) n += f(a) ? 1 : 0;
        return n;
    }
    // Field names are listed in display order, and only for visible columns. A moveColumn or a
    // hidden column therefore shows up in the comparisons, where order matters.
    static QStringList colonneVisibili(kv::GridView* v) {
        QStringList out;
        for (kv::GridColumn* c : v->columnsInOrder())
            if (c->visible()) out << c->fieldName();
        return out;
    }
    // This builds the fragment the status line must contain. For example, stato(100, 250) gives
    // "Articoli <B>100</B> di <B>250</B> rispondenti", where the first number is the rows read so
    // far and the second is the total count.
    static QString stato(int letti, int totale) {
        return QStringLiteral("Articoli <B>%1</B> di <B>%2</B> rispondenti").arg(letti).arg(totale);
    }
    // Each call appends and posts one active-sheet row. The tests call it before Interroga opens
    // the page whose prices they then check.
    static void attiva(const QString& scheda) {
        kv::MemTable& a = db_->dm()->Selezione->TMemSchedeAttive;
        a.append();
        a.setValue("IDSCHEDA", scheda);
        a.post();
    }
    // Clicks the selection cell of a result row.
    static void clicca(TFrameRicercaSuListino* f, int row, bool doppio = false) {
        // The cell is scrolled into view first. For a row outside the viewport, visualRect returns
        // a rectangle outside it, and the click would land on nothing.
        kv::GridView* v = f->GView;
        const int col = v->gridModel()->columnOf(QStringLiteral("SELEZIONATO"));
        const QModelIndex i = v->gridModel()->index(row, col);
        v->scrollTo(i);
        const QPoint p = v->visualRect(i).center();
        // With doppio set, the whole double-click sequence is sent, and it begins with a single
        // click.
        if (doppio) ev::mouseDClick(v->viewport(), p);
        else ev::mouseClick(v->viewport(), p);
    }

    static kvtest::TestDatabase* db_;
    static std::vector<kvtest::ArticoloGenerato>* articoli_;
};
kvtest::TestDatabase* SearchPage::db_ = nullptr;
std::vector<kvtest::ArticoloGenerato>* SearchPage::articoli_ = nullptr;

TEST_F(SearchPage, OpensWithTheCodeListAndTheGenericColumns) {
    TWMainListini w;
    // With no code, the page still runs a search, on the first code of its list, as UltimaRicerca
    // shows below.
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, QString());
    ASSERT_NE(f, nullptr);
    // The page is found by its object name, "OFFICEPAGE_" followed by the group, and it must be
    // the current tab.
    QWidget* page = w.findChild<QWidget*>("OFFICEPAGE_" + kGruppo);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w.PaginaPrinc->currentWidget(), page);
    EXPECT_EQ(w.PaginaPrinc->tabText(w.PaginaPrinc->indexOf(page)), "Listino: " + kGruppo);

    QStringList codici;
    for (int i = 0; i < f->EdCodice->count(); ++i) codici << f->EdCodice->itemText(i);
    // The list is in plain string order, so codes that start with a digit come before those that
    // start with a letter.
    EXPECT_EQ(codici, QStringList({"0PL", "3MI", "ABB", "ACQ", "BTI", "GEW", "SIE", "VIM", "ZEN"}));
    // No code given: the first code of the list was searched.
    EXPECT_EQ(f->UltimaRicerca, "0PL");
    EXPECT_FALSE(f->CBMetel->isVisible());

    // The order here is compared exactly, so moving a default column changes this list.
    const QStringList attese = {"SELEZIONATO", "SIGLACODICE",      "DESCRIZIONE", "UM",      "NPEZZI",  "PRZPUBBLICO",
                                "SCACC",       "PRZNETTOBASE",     "RAEE",        "QTARAEE", "RAEEVISIBLE",
                                "ULTAGGIORNAMENTO", "FAMSCO",      "FAMSTAT",     "PRODUTTORE"};
    EXPECT_EQ(colonneVisibili(f->GView), attese);
    EXPECT_EQ(f->GView->columnByFieldName("SIGLACODICE")->caption(), "Codice");
    EXPECT_EQ(f->GView->columnByFieldName("CODICE2")->caption(), "Codice 2");
    EXPECT_EQ(f->GView->columnByFieldName("SCACC")->caption(), "sc. acc.");
    EXPECT_EQ(f->GView->columnByFieldName("SELEZIONATO")->kind(), kv::GridColumnKind::CheckBox);
    // Metel-only columns are neither shown nor offered outside the Metel lists.
    EXPECT_FALSE(f->GView->columnByFieldName("NLISTINO")->customizable());
    EXPECT_EQ(f->GView->columnByFieldName("PRZPUBBLICO")->displayFormat(), "#,##0.00");

    // A second call reuses the page and runs a new search.
    const int pagine = w.PaginaPrinc->count();
    // Asking again for an open group returns the same frame and adds no tab. NumeroRicerche is 2:
    // the search made on opening plus this one.
    EXPECT_EQ(w.Interroga(kGruppo, "ABB"), f);
    EXPECT_EQ(w.PaginaPrinc->count(), pagine);
    EXPECT_EQ(f->NumeroRicerche, 2);
}

TEST_F(SearchPage, TheCodeListIsReadFromTheIndexNotFromTheArticles) {
    // The frame is built with no window around it, so the reads counted below come only from
    // InitFrame.
    TFrameRicercaSuListino f;
    const auto prima = kvtest::LettureTabelle(db_->db());
    f.InitFrame(kGruppo, 16);
    const auto dopo = kvtest::LettureTabelle(db_->db());
    QStringList codici;
    for (int i = 0; i < f.EdCodice->count(); ++i) codici << f.EdCodice->itemText(i);
    EXPECT_EQ(codici, QStringList({"0PL", "3MI", "ABB", "ACQ", "BTI", "GEW", "SIE", "VIM", "ZEN"}));
    qint64 letti = 0;
    // Reads are summed over every partition table of the group. Reading all 1,500 articles to
    // build the list would go far past the bound of 60.
    for (const QString& p : kelvara::PartizioniListino())
        letti += kvtest::LettureTra(prima, dopo, kelvara::GetNomeTabella(kGruppo, p)).totale();
    // 1,500 articles of 9 codes: a few index entries per code, not every article.
    EXPECT_LT(letti, 60);
}

// In each case the code and filter boxes are set, one key is sent to one widget, and exactly one
// new search is expected. Every hit must then be counted, read and shown in the status line.
TEST_F(SearchPage, EachKindOfSearchThroughTheKeys) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    const auto& a5 = (*articoli_)[5];
    const auto& a7 = (*articoli_)[7];
    // mid(3) drops the first three characters of the article code, so the piece does not match at
    // the start of the code.
    const QString frammento = a7.codice.mid(3); // a piece from inside the article code
    struct Caso {
        const char* nome;
        QString codice, filtro;
        QWidget* dove;
        int tasto;
        int attesi;
        // Every case sets ordinati, so every result is also checked to be in SIGLACODICE order.
        bool ordinati;
    } casi[] = {
        {"Enter in the code box: code prefix", "ABB", "", f->EdCodice->lineEdit(), Qt::Key_Return,
         conta([](auto& a) { return a.siglacodice.startsWith("ABB"); }), true},
        {"F10 in the filter: code prefix with words", "ABB", "CAVO", f->EdFiltro, Qt::Key_F10,
         conta([](auto& a) { return a.siglacodice.startsWith("ABB") && a.descrizione.contains("CAVO"); }), true},
        {"F11: anywhere", frammento, "", f->EdCodice->lineEdit(), Qt::Key_F11,
         conta([&](auto& a) { return a.siglacodice.contains(frammento) || a.codice2.contains(frammento); }), true},
        {"Description only", "", "CAVO + ROSSO", f->EdFiltro, Qt::Key_Return,
         conta([](auto& a) { return a.descrizione.contains("CAVO") && a.descrizione.contains("ROSSO"); }), true},
        {"Enter in the grid: anywhere", a7.codice, "", f->GView, Qt::Key_Return,
         conta([&](auto& a) { return a.siglacodice.contains(a7.codice) || a.codice2.contains(a7.codice); }), true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ASSERT_GT(c.attesi, 0);
        f->EdCodice->setEditText(c.codice);
        f->EdFiltro->setText(c.filtro);
        const int prima = f->NumeroRicerche;
        // The key goes straight to the widget in dove. This covers Return in the code box, the
        // filter box and the grid, plus F10 and F11, each through that widget's own handler.
        ev::keyClick(c.dove, c.tasto);
        EXPECT_EQ(f->NumeroRicerche, prima + 1);
        // fetchAll reads the remaining pages, so fetchedCount can be compared with the whole
        // expected count. The tag of QueryLis must hold the same number.
        f->Modello->fetchAll();
        EXPECT_EQ(f->Modello->fetchedCount(), c.attesi);
        EXPECT_EQ(f->QueryLis->tag, c.attesi);
        EXPECT_TRUE(f->StatusBarra->text().contains(stato(c.attesi, c.attesi))) << f->StatusBarra->text().toStdString();
        QStringList righe;
        for (int r = 0; r < f->Modello->fetchedCount(); ++r)
            righe << f->Modello->value(r, "SIGLACODICE").toString().trimmed();
        // righe is compared with a sorted copy of itself, which fails if any two rows are out of
        // order.
        QStringList ordinate = righe;
        ordinate.sort();
        if (c.ordinati) {
            EXPECT_EQ(righe, ordinate);
        }
    }

    // A 13-digit code typed or scanned searches at once, anywhere, and stays selected.
    f->EdFiltro->setText("PAROLA CHE NON CONTA");
    int prima = f->NumeroRicerche;
    // Setting the text alone, with no key sent, must start the search. Exactly a5 is expected, so
    // the filter text set just above must not narrow this search.
    f->EdCodice->setEditText(a5.ean);
    EXPECT_EQ(f->NumeroRicerche, prima + 1);
    ASSERT_EQ(f->Modello->fetchedCount(), 1);
    EXPECT_EQ(f->Modello->value(0, "SIGLACODICE").toString(), a5.siglacodice);
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(1, 1)));
    EXPECT_EQ(f->EdCodice->lineEdit()->selectedText(), a5.ean);
    // Thirteen characters with a letter among them do not search.
    prima = f->NumeroRicerche;
    // Thirteen characters with a letter among them do not start a search, so NumeroRicerche stays
    // as it was.
    f->EdCodice->setEditText("80000000000A1");
    EXPECT_EQ(f->NumeroRicerche, prima);

    // A code that names no partition: the search fails and the status line keeps its text.
    const QString statoPrima = f->StatusBarra->text();
    f->EdFiltro->clear();
    // "#X" names no partition. A negative UltimoRisultato marks the failed search, and the status
    // line keeps the previous search's text.
    f->EdCodice->setEditText("#X");
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    EXPECT_LT(f->UltimoRisultato, 0);
    EXPECT_EQ(f->StatusBarra->text(), statoPrima);
}

TEST_F(SearchPage, TheFirstScreenComesBeforeTheCountAndTheCountFollows) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ZEN");
    ASSERT_NE(f, nullptr);
    const int pagina = f->Modello->pageSize();
    struct Caso {
        const char* nome;
        QString codice, filtro;
        QWidget* dove;
        int tasto;
        int attesi;
    } casi[] = {
        {"code prefix", "ABB", "", f->EdCodice->lineEdit(), Qt::Key_Return,
         conta([](auto& a) { return a.siglacodice.startsWith("ABB"); })},
        {"anywhere", "A", "", f->EdCodice->lineEdit(), Qt::Key_F11,
         conta([](auto& a) { return a.siglacodice.contains("A") || a.codice2.contains("A"); })},
        {"description only", "", "CAVO", f->EdFiltro, Qt::Key_Return,
         conta([](auto& a) { return a.descrizione.contains("CAVO"); })},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each case needs more hits than one page. Below that, the count would arrive together
        // with the rows, as the next test shows.
        ASSERT_GT(c.attesi, pagina);
        f->EdCodice->setEditText(c.codice);
        f->EdFiltro->setText(c.filtro);
        ev::keyClick(c.dove, c.tasto);
        // At once: the first screen of rows; the status text waits for the count.
        EXPECT_EQ(f->Modello->fetchedCount(), pagina);
        EXPECT_EQ(f->StatusBarra->text().toStdString(), "");
        // The window goes on meanwhile; the count arrives and the status text shows it.
        ASSERT_TRUE(kvtest::AttendiFinche([&] { return !f->StatusBarra->text().isEmpty(); }));
        EXPECT_EQ(f->QueryLis->tag, c.attesi);
        EXPECT_EQ(f->UltimoRisultato, c.attesi);
        // (The grid may have asked for more rows meanwhile.)
        EXPECT_TRUE(f->StatusBarra->text().contains(stato(f->Modello->fetchedCount(), c.attesi)))
            << f->StatusBarra->text().toStdString();
        // Scrolling on shows the rows read against the same total.
        f->GView->scrollToBottom();
        QApplication::processEvents();
        EXPECT_TRUE(f->StatusBarra->text().contains(stato(f->Modello->fetchedCount(), c.attesi)));
    }
}

TEST_F(SearchPage, ACountNeverShowsOnAnotherSearchAndASmallResultIsCountedWithItsRows) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ZEN");
    ASSERT_NE(f, nullptr);
    const int abb = conta([](auto& a) { return a.siglacodice.startsWith("ABB"); });
    const int a = conta([](auto& a) { return a.siglacodice.startsWith("A"); });
    ASSERT_NE(abb, a);
    ASSERT_GT(abb, f->Modello->pageSize());
    // Two searches one after the other: only the second one's count is shown.
    f->EdCodice->setEditText("ABB");
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    f->EdCodice->setEditText("A");
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(kvtest::AttendiFinche([&] { return !f->StatusBarra->text().isEmpty(); }));
    // The extra 200 ms give a late count for ABB time to arrive before the status line is checked.
    ev::wait(200);
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(f->Modello->fetchedCount(), a))) << f->StatusBarra->text().toStdString();
    EXPECT_EQ(f->QueryLis->tag, a);

    // Fewer hits than a screen: every row came with the first screen, and so did the count.
    const auto& a7 = (*articoli_)[7];
    // Dropping the last character of a7's code gives a prefix shared by only a few articles. pochi
    // is checked below to be smaller than one page.
    f->EdCodice->setEditText(a7.siglacodice.left(a7.siglacodice.size() - 1));
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    const int pochi = conta([&](auto& a) { return a.siglacodice.startsWith(a7.siglacodice.left(a7.siglacodice.size() - 1)); });
    ASSERT_LT(pochi, f->Modello->pageSize());
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(pochi, pochi))) << f->StatusBarra->text().toStdString();
    EXPECT_EQ(f->QueryLis->tag, pochi);

    // A search whose count is still running when the page goes: nothing is left behind.
    f->EdCodice->setEditText("ABB");
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    f->ChiudiQueryLis();
    ev::wait(100);
    EXPECT_EQ(f->StatusBarra->text().toStdString(), "");
}

TEST_F(SearchPage, TypingInTheGridEditsTheCodeWithoutSearching) {
    TWMainListini w;
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "AB");
    ASSERT_NE(f, nullptr);
    // The code starts as "Z". Printable keys in the grid append to it, and Backspace removes the
    // last character, all without a search.
    f->EdCodice->setEditText("Z");
    const int prima = f->NumeroRicerche;
    ev::keyClicks(f->GView, "ab");
    EXPECT_EQ(f->EdCodice->currentText(), "ZAB");
    ev::keyClick(f->GView, Qt::Key_Backspace);
    EXPECT_EQ(f->EdCodice->currentText(), "ZA");
    ev::keyClick(f->GView, Qt::Key_Backspace);
    ev::keyClick(f->GView, Qt::Key_Backspace);
    ev::keyClick(f->GView, Qt::Key_Backspace); // an empty code stays empty
    EXPECT_EQ(f->EdCodice->currentText(), "");
    EXPECT_EQ(f->NumeroRicerche, prima);
    // Typing a whole barcode in the grid searches when the code reaches 13 digits.
    ev::keyClicks(f->GView, (*articoli_)[9].ean);
    EXPECT_EQ(f->NumeroRicerche, prima + 1);
    EXPECT_EQ(f->Modello->fetchedCount(), 1);
}

TEST_F(SearchPage, TheSelectionCellAddsAndRemovesOneRowPricedByEveryActiveSheet) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    // Both sheets are made active before the page opens, so a selected row is priced by each of
    // them.
    attiva("S1");
    attiva("S2");
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    ev::wait(50);
    kv::MemTable& sel = db_->dm()->Selezione->TMemSelezionati;
    kv::GridModelBase* m = f->GView->gridModel();
    const int col = m->columnOf("SELEZIONATO");
    // RawValueRole gives the stored "N" or "S", not the check-box state the view draws.
    EXPECT_EQ(m->data(m->index(0, col), kv::GridModelBase::RawValueRole).toString(), "N");

    clicca(f, 0);
    ASSERT_EQ(sel.storedRowCount(), 1);
    ASSERT_TRUE(sel.first());
    // The generated article with the selected code gives the prices to compare against.
    const auto& art = *std::find_if(articoli_->begin(), articoli_->end(),
                                    [&](auto& a) { return a.siglacodice == sel.text("SIGLACODICE"); });
    EXPECT_EQ(sel.text("LISTINO_PROVENIENZA"), kGruppo);
    EXPECT_EQ(sel.number("QTA"), 1.0);
    EXPECT_DOUBLE_EQ(sel.number("PRZPUBBLICO"), art.przPubblico);
    // Each active sheet adds its own columns, prefixed by the sheet id. S2_NEWBASE is the net base
    // less S2's 30%. For example, a base of 12.50 gives 8.75, and the 0.011 tolerance allows a
    // cent of rounding either way.
    EXPECT_DOUBLE_EQ(sel.number("S1_SCACC"), 10);
    EXPECT_DOUBLE_EQ(sel.number("S2_SCACC"), 30);
    EXPECT_NEAR(sel.number("S2_NEWBASE"), std::round(art.przNettoBase * 0.7 * 100) / 100, 0.011);
    EXPECT_EQ(m->data(m->index(0, col), kv::GridModelBase::RawValueRole).toString(), "S");
    // The page of the selection shows the count.
    const int ip = w.PaginaPrinc->indexOf(w.PaginaSelezionati);
    EXPECT_TRUE(w.PaginaPrinc->isTabVisible(ip));
    EXPECT_EQ(w.PaginaPrinc->tabText(ip), "ELEMENTI SELEZIONATI (1)");

    // Clicking again removes it; a double-click on another row adds it once.
    clicca(f, 0);
    EXPECT_EQ(sel.storedRowCount(), 0);
    EXPECT_EQ(m->data(m->index(0, col), kv::GridModelBase::RawValueRole).toString(), "N");
    EXPECT_FALSE(w.PaginaPrinc->isTabVisible(ip));
    // Waiting longer than the double-click interval keeps the next press from being paired with
    // the previous click as a double-click.
    ev::wait(QApplication::doubleClickInterval() + 50);
    // The double-click contains a click and then a double-click event. Exactly one row afterwards
    // shows that the article was added once, not added and removed.
    clicca(f, 1, true);
    EXPECT_EQ(sel.storedRowCount(), 1);

    // The same code taken from another group is another selection row; each page marks its own.
    const QString codice = (*articoli_)[1].siglacodice; // in both groups
    f->EdCodice->setEditText(codice);
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(f->Modello->fetchedCount(), 1);
    // This row may already be selected from the double-click above, so it is clicked only when it
    // is not yet "S". That leaves exactly one selection row for this code from kGruppo.
    if (m->data(m->index(0, col), kv::GridModelBase::RawValueRole).toString() != "S") clicca(f, 0);
    // A second page opens for kAltro. Its row starts unmarked, although the same code is already
    // selected from kGruppo.
    TFrameRicercaSuListino* g = w.Interroga(kAltro, codice);
    ASSERT_NE(g, nullptr);
    kv::GridModelBase* mg = g->GView->gridModel();
    ASSERT_EQ(g->Modello->fetchedCount(), 1);
    EXPECT_EQ(mg->data(mg->index(0, mg->columnOf("SELEZIONATO")), kv::GridModelBase::RawValueRole).toString(), "N");
    ev::wait(QApplication::doubleClickInterval() + 50);
    clicca(g, 0);
    EXPECT_EQ(mg->data(mg->index(0, mg->columnOf("SELEZIONATO")), kv::GridModelBase::RawValueRole).toString(), "S");
    int conCodice = 0;
    // Selection rows with this code are counted. Two are expected, one from each group, told apart
    // by LISTINO_PROVENIENZA.
    for (bool ok = sel.first(); ok && !sel.eof(); ok = sel.next()) conCodice += sel.text("SIGLACODICE") == codice;
    EXPECT_EQ(conCodice, 2);
}

TEST_F(SearchPage, DraggingOneArticleCarriesItsXmlAndNeverStartsOnTheSelectionCell) {
    TWMainListini w;
    w.show();
    attiva("S1");
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    kv::GridModelBase* m = f->GView->gridModel();
    // The drag text of an ordinary cell is XML carrying the article code, the name of the active
    // sheet and the group the article came from.
    const QString xml = f->GView->dragText(m->index(2, m->columnOf("DESCRIZIONE")));
    EXPECT_TRUE(xml.contains("<SIGLACODICE>" + f->Modello->value(2, "SIGLACODICE").toString() + "</SIGLACODICE>"));
    EXPECT_TRUE(xml.contains("<DENOMINAZ_SCHEDA>S1</DENOMINAZ_SCHEDA>"));
    EXPECT_TRUE(xml.contains("<LISTINO_PROVENIENZA>" + kGruppo + "</LISTINO_PROVENIENZA>"));
    // Building the drag text fills TMemSelezionato with that single article and leaves the user's
    // selection untouched. On the selection cell, the drag text is empty.
    EXPECT_EQ(db_->dm()->Selezione->TMemSelezionato.storedRowCount(), 1);
    EXPECT_TRUE(f->GView->dragText(m->index(2, m->columnOf("SELEZIONATO"))).isEmpty());
    EXPECT_EQ(db_->dm()->Selezione->TMemSelezionati.storedRowCount(), 0);
}

TEST_F(SearchPage, LayoutIsSavedRestoredAndTheStandardOneComesBack) {
    // The layout is kept in one file per group in the program directory, named "GrigliaLis_"
    // followed by the group and ".ini".
    const QString file = QDir(db_->programDir()).filePath("GrigliaLis_" + kGruppo + ".ini");
    {
        TWMainListini w;
        TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
        ASSERT_NE(f, nullptr);
        f->GView->columnByFieldName("DESCRIZIONE")->setVisible(false);
        f->GView->columnByFieldName("CODICE2")->setVisible(true);
        f->GView->columnByFieldName("CODICE2")->setWidth(111);
        f->GView->moveColumn(f->GView->columnByFieldName("PRZPUBBLICO"), 1);
        // A Metel-only column shown by the stored layout is hidden again on opening.
        f->GView->columnByFieldName("NLISTINO")->setVisible(true);
        // Argument 1 saves the current layout to the file. The GViewCODICE2 fields are expected to
        // match the column just changed.
        f->Salvaimpostazionecolonne1Click(1);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_TRUE(f->GViewCODICE2.Visible);
        EXPECT_EQ(f->GViewCODICE2.Width, 111);
    }
    // A new window reads the file that was just saved. NLISTINO must still come back hidden,
    // although it was saved as visible.
    TWMainListini w;
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->GView->columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_TRUE(f->GView->columnByFieldName("CODICE2")->visible());
    EXPECT_EQ(f->GView->columnByFieldName("CODICE2")->width(), 111);
    EXPECT_FALSE(f->GView->columnByFieldName("NLISTINO")->visible());
    EXPECT_EQ(colonneVisibili(f->GView).mid(0, 2), QStringList({"SELEZIONATO", "PRZPUBBLICO"}));
    // The Codice 2 column shown: the code search includes the second code.
    f->EdCodice->setEditText((*articoli_)[3].codice2);
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f->Modello->fetchedCount(), 1);

    // Argument 0 deletes the group's file and puts the default columns back.
    f->Salvaimpostazionecolonne1Click(0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(f->GView->columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("CODICE2")->visible());
    EXPECT_EQ(colonneVisibili(f->GView).mid(0, 3), QStringList({"SELEZIONATO", "SIGLACODICE", "DESCRIZIONE"}));
    // The reset gives the edition's standard columns, list number and start date included.
    EXPECT_TRUE(f->GView->columnByFieldName("NLISTINO")->visible());
    EXPECT_TRUE(f->GView->columnByFieldName("DATADECOR")->visible());
}

TEST_F(SearchPage, RowsAreFetchedAsTheGridScrolls) {
    TWMainListini w;
    w.resize(1000, 600);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    // The count follows the first screen.
    ASSERT_TRUE(kvtest::AttendiFinche([&] { return !f->StatusBarra->text().isEmpty(); }));
    const int totale = conta([](auto& a) { return a.siglacodice.startsWith("ABB"); });
    ASSERT_GT(totale, f->Modello->pageSize());
    EXPECT_EQ(f->Modello->fetchedCount(), f->Modello->pageSize());
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(f->Modello->pageSize(), totale)));
    // Scrolling and event processing are repeated until the model has nothing more to fetch. The
    // limit of 20 rounds keeps a stuck fetch from looping forever.
    for (int i = 0; i < 20 && f->Modello->canFetchMore({}); ++i) {
        f->GView->scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_EQ(f->Modello->fetchedCount(), totale);
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(totale, totale)));
}

TEST_F(SearchPage, WithoutPricesThePriceColumnsAndTheMenuGo) {
    TWMainListini w;
    // Prices are turned off before the page opens. The price columns are then hidden and cannot be
    // chosen, and the grid has no popup menu.
    w.SetPrezziVisibili(0);
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    for (const char* n : {"PRZPUBBLICO", "PRZNETTOBASE", "SCACC", "UM"}) {
        EXPECT_FALSE(f->GView->columnByFieldName(n)->visible()) << n;
        EXPECT_FALSE(f->GView->columnByFieldName(n)->customizable()) << n;
    }
    EXPECT_TRUE(f->GView->columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_EQ(f->GView->popupMenu(), nullptr);
}

TEST_F(SearchPage, BarHeightAndAGroupWithoutPartitions) {
    TWMainListini w;
    // Interroga reads the bar height from this text. The checks below expect 23 to give a 7-point
    // code box and 24 to give a 9-point filter box.
    w.AltezzaBarra->setText("23");
    // The group has no partition tables, so the code list is empty and the search fails.
    TFrameRicercaSuListino* f = w.Interroga("SENZA_PARTIZIONI", "X");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->EdCodice->count(), 0);
    EXPECT_LT(f->UltimoRisultato, 0);
    EXPECT_EQ(f->AltezzaTopBarra, 23);
    EXPECT_EQ(f->EdCodice->font().pointSize(), 7);
    w.AltezzaBarra->setText("24");
    TFrameRicercaSuListino* g = w.Interroga(kAltro, "X");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->EdFiltro->font().pointSize(), 9);
    // A double-click on the bar sets the height to 16, shrinks the font to 7 points and writes 16
    // back into AltezzaBarra.
    g->TopBarraDblClick();
    EXPECT_EQ(g->AltezzaTopBarra, 16);
    EXPECT_EQ(g->EdFiltro->font().pointSize(), 7);
    EXPECT_EQ(w.AltezzaBarra->text(), "16");
    // A group with a partition missing lists the codes of the others and searches by code.
    ASSERT_TRUE(db_->dm()->CreaTabellaListino("LISTINO_MONCO"));
    // Nine articles are copied into a new group, and then one of its partition tables is dropped.
    // The code list must then show 8 codes, one fewer than the 9 of the full groups, and a search
    // by code must still work.
    std::vector<kvtest::ArticoloGenerato> pochi(articoli_->begin(), articoli_->begin() + 9);
    for (auto& a : pochi) a.tabella = kvtest::TabellaPartizione("LISTINO_MONCO", a.sigla);
    ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), pochi));
    ASSERT_TRUE(db_->db().exec("DROP TABLE LISTINO_MONCO_Z"));
    TFrameRicercaSuListino* m = w.Interroga("LISTINO_MONCO", "ABB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->EdCodice->count(), 8);
    EXPECT_EQ(m->Modello->fetchedCount(), 1);
    // Group names become object and file names: anything else is refused.
    EXPECT_THROW(w.Interroga("../FUORI", "X"), std::invalid_argument);
}

} // namespace

namespace {

// The wholesaler's editions: their own column set, the Metel check box, the fixed bar height,
// and the standard layout copied in on "Ripristina visualizzazione standard".
class WholesalerSearchPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This suite has its own database, built for the edition named to TestDatabase, holding
        // one group of 90 articles.
        db_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        ASSERT_TRUE(db_->dm()->CreaTabellaListino("LISTINO_BRENTI"));
        kvtest::OpzioniArticoli o;
        o.quanti = 90;
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), kvtest::GeneraArticoli("LISTINO_BRENTI", o), &errore))
            << errore.toStdString();
    }
    static void TearDownTestSuite() { delete db_; }
    static kvtest::TestDatabase* db_;
};
kvtest::TestDatabase* WholesalerSearchPage::db_ = nullptr;

TEST_F(WholesalerSearchPage, ColumnsBarAndStandardLayout) {
    const QString dir = db_->programDir();
    TWMainListini w;
    w.AltezzaBarra->setText("16");
    TFrameRicercaSuListino* f = w.Interroga("LISTINO_BRENTI", "ABB");
    ASSERT_NE(f, nullptr);
    // isHidden is checked instead of isVisible because the window is never shown, and isVisible is
    // false for any child of a hidden window.
    EXPECT_FALSE(f->CBMetel->isHidden());
    // On a narrow page the box stays to the right of the search buttons.
    f->TopBarra->resize(500, f->TopBarra->height());
    f->TopBarraResize();
    EXPECT_GE(f->CBMetel->x(), f->TopBarra->layout()->minimumSize().width());
    // The result is 26, although "16" was set just above, because this edition keeps its own fixed
    // bar height.
    EXPECT_EQ(f->AltezzaTopBarra, 26);
    EXPECT_EQ(f->GView->columnByFieldName("CODICE2")->caption(), "Cod. METEL");
    EXPECT_EQ(f->GView->columnByFieldName("VALRAME")->caption(), QString::fromUtf8("Molt./Lis."));
    EXPECT_EQ(f->GView->columnByFieldName("VALRAME")->displayFormat(), "#,##0");
    EXPECT_TRUE(f->GView->columnByFieldName("VALRAME")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("SELEZIONATO")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("CODICE2")->visible());
    // The second code is searched when the Metel box is ticked, whatever the column shows.
    const auto art = kvtest::GeneraArticoli("LISTINO_BRENTI", {90, kvtest::OpzioniArticoli().sigle, 1})[4];
    f->EdCodice->setEditText(art.codice2);
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    // With the Metel box unticked, the second code finds nothing. Ticking it makes the same search
    // find the one article.
    EXPECT_EQ(f->Modello->fetchedCount(), 0);
    f->CBMetel->setChecked(true);
    ev::keyClick(f->EdCodice->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f->Modello->fetchedCount(), 1);

    // The standard layout shows the second code; the reset copies it in.
    f->GView->columnByFieldName("CODICE2")->setVisible(true);
    f->GView->columnByFieldName("DESCRIZIONE")->setVisible(false);
    // The layout saved here is renamed to the standard file name, so it becomes the standard
    // layout.
    f->Salvaimpostazionecolonne1Click(1);
    ASSERT_TRUE(QFile::rename(dir + "/GrigliaLis_LISTINO_BRENTI.ini", dir + "/GrigliaLis_Kelvara.ini"));
    f->GView->columnByFieldName("CODICE2")->setVisible(false);
    f->GView->columnByFieldName("NLISTINO")->setVisible(true);
    // With a standard file present, the reset copies it in as the group's own file. CODICE2 then
    // comes back, and DESCRIZIONE and NLISTINO go hidden.
    f->Salvaimpostazionecolonne1Click(0);
    EXPECT_TRUE(QFile::exists(dir + "/GrigliaLis_LISTINO_BRENTI.ini"));
    EXPECT_TRUE(f->GView->columnByFieldName("CODICE2")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("NLISTINO")->visible());
    // Without the standard file the group's own is gone and the columns stay.
    ASSERT_TRUE(QFile::remove(dir + "/GrigliaLis_Kelvara.ini"));
    // With no standard file, the reset only deletes the group's file, and the columns stay as they
    // are.
    f->Salvaimpostazionecolonne1Click(0);
    EXPECT_FALSE(QFile::exists(dir + "/GrigliaLis_LISTINO_BRENTI.ini"));
    EXPECT_TRUE(f->GView->columnByFieldName("CODICE2")->visible());
    // The shipped standard layout brings back the wholesaler defaults.
    ASSERT_TRUE(TFrameRicercaSuListino::ScriviLayoutStandard(dir + "/GrigliaLis_Kelvara.ini"));
    f->GView->columnByFieldName("DESCRIZIONE")->setVisible(false);
    f->Salvaimpostazionecolonne1Click(0);
    EXPECT_TRUE(f->GView->columnByFieldName("DESCRIZIONE")->visible());
    EXPECT_TRUE(f->GView->columnByFieldName("VALRAME")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("CODICE2")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("SELEZIONATO")->visible());
    EXPECT_FALSE(f->GView->columnByFieldName("NLISTINO")->visible());
    // The standard file is removed so that later resets in this suite do not pick it up.
    ASSERT_TRUE(QFile::remove(dir + "/GrigliaLis_Kelvara.ini"));
    // Double-clicking the bar gives 16 even here.
    f->TopBarraDblClick();
    EXPECT_EQ(f->AltezzaTopBarra, 16);
}

TEST_F(WholesalerSearchPage, CodesPricesAndTheBarcodeAreShownWhole) {
    TWMainListini w;
    w.resize(1200, 600);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga("LISTINO_BRENTI", QString());
    ASSERT_NE(f, nullptr);
    // The page opens on the first code of its list.
    ASSERT_GT(f->Modello->rowCount(), 0);
    f->GView->setCurrentIndex(f->Modello->index(0, 0));
    QApplication::processEvents();
    // The screenshot is saved for inspection. CelleTroncate must then report no truncated cell.
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "search_page_BRENTI"));
    EXPECT_EQ(kvtest::CelleTroncate(*f->GView, {"DESCRIZIONE", "FAMSCO", "PRODUTTORE"}), QStringList());
    // A scanned 13-digit barcode is seen whole in the code box, in bold while it has the focus.
    f->EdCodice->setEditText("8012345678901");
    QFont grassetto = f->EdCodice->font();
    grassetto.setBold(true);
    QLineEdit* e = f->EdCodice->lineEdit();
    // The bold 13 digits must fit within the line edit, less 4 pixels for its margins.
    EXPECT_LE(QFontMetrics(grassetto).horizontalAdvance("8012345678901"), e->width() - 4);
    // The Metel box shows its whole caption.
    EXPECT_GE(f->CBMetel->width(), f->CBMetel->sizeHint().width());
    // The status line is written in the page's own font size, not in a far smaller one.
    QLabel prova;
    prova.setFont(f->StatusBarra->font());
    prova.setText("Articoli");
    EXPECT_GE(f->StatusBarra->sizeHint().height(), prova.sizeHint().height());
}

} // namespace

TEST_F(SearchPage, AClickOnACaptionOrdersEveryHitOnTheDatabase) {
    TWMainListini w;
    w.resize(1000, 600);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "ABB");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(kvtest::AttendiFinche([&] { return !f->StatusBarra->text().isEmpty(); }));
    kv::GridView* v = f->GView;
    kv::QueryGridModel* m = f->Modello;
    const int totale = conta([](auto& a) { return a.siglacodice.startsWith("ABB"); });
    ASSERT_GT(totale, m->pageSize());
    // The lowest and highest prices among all ABB articles are what the first row must show after
    // ascending and descending sorts.
    double minimo = 1e18, massimo = -1e18;
    for (const auto& a : *articoli_)
        if (a.siglacodice.startsWith("ABB")) {
            minimo = std::min(minimo, a.przPubblico);
            massimo = std::max(massimo, a.przPubblico);
        }
    QHeaderView* h = v->horizontalHeader();
    // The click lands 4 pixels above the bottom of the header, in the middle of the column's
    // section, after the column has been scrolled into view.
    auto clicca = [&](const QString& campo) {
        const int col = m->columnOf(campo);
        v->scrollTo(m->index(0, col));
        const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() - 4);
        ev::mouseClick(h->viewport(), at);
        QApplication::processEvents();
    };
    auto prezzi = [&] {
        std::vector<double> out;
        for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->value(r, "PRZPUBBLICO").toDouble());
        return out;
    };
    // Ascending: the first row is the cheapest of all the hits, though only a page was read.
    clicca("PRZPUBBLICO");
    EXPECT_EQ(v->sortField(), "PRZPUBBLICO");
    EXPECT_FALSE(v->sortDescending());
    // Only one page has been read, yet the first row holds the lowest price of all hits. The order
    // therefore comes from the database, not from the rows already in the grid.
    EXPECT_EQ(m->fetchedCount(), m->pageSize());
    std::vector<double> p = prezzi();
    ASSERT_FALSE(p.empty());
    EXPECT_DOUBLE_EQ(p.front(), minimo);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_TRUE(f->StatusBarra->text().contains(stato(m->pageSize(), totale))) << f->StatusBarra->text().toStdString();
    EXPECT_EQ(h->sortIndicatorSection(), m->columnOf("PRZPUBBLICO"));
    // Again: descending.
    clicca("PRZPUBBLICO");
    EXPECT_TRUE(v->sortDescending());
    p = prezzi();
    ASSERT_FALSE(p.empty());
    EXPECT_DOUBLE_EQ(p.front(), massimo);
    EXPECT_TRUE(std::is_sorted(p.rbegin(), p.rend()));
    // A text column, and the next search keeps the order.
    clicca("DESCRIZIONE");
    EXPECT_EQ(v->sortField(), "DESCRIZIONE");
    // After a new search for ACQ, the first description must be the smallest of all ACQ
    // descriptions, which shows the sort on DESCRIZIONE carried over.
    f->EdCodice->setEditText("ACQ");
    f->_BCercaClick(0);
    ASSERT_GT(m->rowCount(), 1);
    QStringList descrizioni;
    for (int r = 0; r < m->rowCount(); ++r) descrizioni << m->value(r, "DESCRIZIONE").toString();
    QStringList attese;
    for (const auto& a : *articoli_)
        if (a.sigla == "ACQ") attese << a.descrizione;
    std::sort(attese.begin(), attese.end());
    EXPECT_EQ(descrizioni.first(), attese.first());
    // The selection column orders nothing.
    clicca("SELEZIONATO");
    EXPECT_EQ(v->sortField(), "DESCRIZIONE");
}
