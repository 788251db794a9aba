// The discount sheets window and its rule editor, offscreen, on a real embedded database:
// making a sheet, adding rules, folding, activating it for the selection, renaming, deleting,
// the read-only "DEFAULT" sheet, and the window of a sheet made on the fly.
#include "database/UArticoliXML.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/USchedaAlVolo.h"
#include "database/UTabellaSconti.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFramePersonalizzaSconti.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/gui/GridModel.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/Notifier.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsWriter.h"
#include "tests/support/Schermate.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QEventLoop>
#include <QPointer>
#include <QtTest/QTest>
#include <QThread>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Suite-wide database and selection, made in SetUpTestSuite and deleted in TearDownTestSuite; the
// free helpers reach them through these pointers.
kvtest::TestDatabase* g = nullptr;
kelvara::TSelezioneSchede* sel = nullptr;

void esegui(const QString& sql) {
    kv::SqlQuery q(g->db(), sql);
    ASSERT_TRUE(q.exec()) << q.lastError().toStdString() << " in " << sql.toStdString();
}

// Rows of a sheet: "LISTINO/SIGLA/FAMSCO/ARTICOLO SCACC RICACC".
QStringList righe(const QString& scheda) {
    // Ordering by SIGLA, FAMSCO and ARTICOLO makes the lists comparable; empty values sort first,
    // so the article rule "G1///ABC002 50 0" comes before the family rule "G1/ABC/F1/ 28 19".
    kv::SqlQuery q(g->db(), "SELECT * FROM SCHEDESCONTO WHERE IDSCHEDA = :A ORDER BY SIGLA, FAMSCO, ARTICOLO");
    q.bindValue("A", scheda);
    EXPECT_TRUE(q.open());
    QStringList r;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
        r << QString("%1/%2/%3/%4 %5 %6").arg(q.text("LISTINO"), q.text("SIGLA"), q.text("FAMSCO"), q.text("ARTICOLO"))
                 .arg(q.number("SCACC")).arg(q.number("RICACC"));
    return r;
}

// Deferred deletes are sent first so that windows closed with deleteLater are destroyed, then
// pending events run, before a test checks WSchedeSconto or a listener count.
void scarica() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString cartellaFoto() {
    // Screenshots go to KELVARA_BUILD_DIR when it is set and non-empty, otherwise to the current
    // directory.
    return qEnvironmentVariableIsEmpty("KELVARA_BUILD_DIR") ? QDir::currentPath() : qEnvironmentVariable("KELVARA_BUILD_DIR");
}

// Types a number into a detail field as the user does.
void scrivi(QLineEdit* e, const QString& t) {
    e->setText(t);
    // QLineEdit::setText does not emit textEdited, so it is emitted by hand to reach the handlers
    // that react to typing.
    emit e->textEdited(t);
}

// The program told of changed sheets: listens under its class on a thread of its own (the
// sender waits for the answer on this one) and counts the notices.
class Ascoltatore {
public:
    Ascoltatore() {
        // The listener is created inside the thread, so it belongs to that thread and answers
        // there while the main thread sends. It counts only WM_USER + 4242 with wParam 0 and
        // lParam 1.
        thread_.reset(QThread::create([this] {
            kv::WindowMessageListener l(QStringLiteral("TFMainDiZ"));
            l.setHandler([this](const kv::WindowMessage& m) {
                if (m.message == kv::WM_USER + 4242 && m.wParam == 0 && m.lParam == 1) ++avvisi;
                return 0;
            });
            // pronto becomes 1 when listening works and -1 when it fails; the constructor waits
            // until it is nonzero, and tests assert 1 before relying on the count.
            pronto = l.listen() ? 1 : -1;
            QEventLoop loop;
            QTimer t;
            // The loop checks fine every 5 ms and quits once the destructor sets it.
            QObject::connect(&t, &QTimer::timeout, &loop, [&] {
                if (fine) loop.quit();
            });
            t.start(5);
            loop.exec();
        }));
        thread_->start();
        while (pronto == 0) QThread::msleep(2);
    }
    ~Ascoltatore() {
        // Setting fine before wait lets the loop quit; without it wait would not return.
        fine = true;
        thread_->wait();
    }
    std::atomic<int> avvisi{0};
    std::atomic<int> pronto{0};

private:
    std::atomic<bool> fine{false};
    std::unique_ptr<QThread> thread_;
};

class Schede : public ::testing::Test {
protected:
    // Group G1 gets two articles of family F1, a DEFAULT sheet with SCACC 3, a "__NASCOSTA" sheet,
    // and a BASE family rule with SC1 and SCACC 15. The selection holds ABC001 priced 100 and 70,
    // and ApriDocumento does nothing so no document is opened.
    static void SetUpTestSuite() {
        g = new kvtest::TestDatabase;
        ASSERT_TRUE(g->valid()) << g->error().toStdString();
        ASSERT_TRUE(kelvara::CreaTabellaListino(g->db(), "G1", "BRENTI"));
        esegui("INSERT INTO ELENCOLIS (GRUPPO, SIGLA) VALUES ('G1', 'ABC')");
        esegui("INSERT INTO G1_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, PRZPUBBLICO, PRZNETTOBASE, COD_FAMSCO, "
               "COD_FAMSTAT) VALUES ('ABC001', 'ABC', '001', 'ART', 100, 70, 'F1', 'S1')");
        esegui("INSERT INTO G1_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, PRZPUBBLICO, PRZNETTOBASE, COD_FAMSCO, "
               "COD_FAMSTAT) VALUES ('ABC002', 'ABC', '002', 'ART', 100, 70, 'F1', 'S1')");
        esegui("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SUBSTBASE, SUBSTEXTRA, SCACC) "
               "VALUES (0, 'DEFAULT', 'G1', 'N', 'N', 3)");
        esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SUBSTBASE, SUBSTEXTRA) "
               "VALUES ('__NASCOSTA', 'G1', 'ABC', '', '', '', 'N', 'N')");
        esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SC1, SCACC, SUBSTBASE, "
               "SUBSTEXTRA) VALUES ('BASE', 'G1', 'ABC', 'F1', '', '', 15, 15, 'N', 'N')");
        // Windows read the selection through the static TWSchedeSconto::Selezione, which is
        // cleared in TearDownTestSuite before the object is deleted.
        sel = new kelvara::TSelezioneSchede(&g->db());
        TWSchedeSconto::Selezione = sel;
        TWSchedeSconto::ApriDocumento = [](const QString&) {};
        kv::MemTable& T = sel->TMemSelezionati;
        T.open();
        T.append();
        T.setValue("SIGLACODICE", "ABC001");
        T.setValue("SIGLA", "ABC");
        T.setValue("COD_FAMSCO", "F1");
        T.setValue("COD_FAMSTAT", "S1");
        T.setValue("LISTINO_PROVENIENZA", "G1");
        T.setValue("PRZPUBBLICO", 100.0);
        T.setValue("PRZNETTOBASE", 70.0);
        T.post();
    }
    static void TearDownTestSuite() {
        TWSchedeSconto::Selezione = nullptr;
        delete sel;
        sel = nullptr;
        delete g;
        g = nullptr;
    }
    void SetUp() override {
        // Yes/No questions get risposta, mrYes unless a test changes it; other messages get OK.
        // Input requests take the next queued answer, and an empty queue answers nullopt, as a
        // cancelled dialog.
        vecchioMsg = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messaggi << r.text;
            if (r.buttons == kv::mbYesNo) return risposta;
            return int(kv::mrOk);
        });
        vecchioInput = kv::setInputDlgHook([this](const kv::InputRequest& r) -> std::optional<QVariant> {
            richieste << r.instruction;
            if (risposte.empty()) return std::nullopt;
            QString a = risposte.front();
            risposte.pop_front();
            return QVariant(a);
        });
    }
    void TearDown() override {
        // Closes a window left open by a test that stopped early, so the next test starts without
        // one.
        if (WSchedeSconto) WSchedeSconto->close();
        scarica();
        kv::setMessageDlgHook(vecchioMsg);
        kv::setInputDlgHook(vecchioInput);
    }
    TWSchedeSconto* apri() {
        auto* w = new TWSchedeSconto;
        // The global is set by hand before show, so tests can reach the window through
        // WSchedeSconto at once.
        WSchedeSconto = w;
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    void chiudi(TWSchedeSconto* w) {
        w->close();
        scarica();
        // After close and the deferred deletes the global must be null again.
        EXPECT_EQ(WSchedeSconto, nullptr);
    }
    int nuovaLinguetta(TWSchedeSconto* w) { return w->PaginaPrinc->indexOf(w->AdvOfficePage1); }

    QStringList messaggi, richieste;
    std::deque<QString> risposte;
    int risposta = kv::mrYes;
    kv::MessageHandler vecchioMsg;
    kv::InputHandler vecchioInput;
};

} // namespace

TEST_F(Schede, DefaultSheetIsReadOnlyAndSheetsMadeOnTheFlyAreNotListed) {
    TWSchedeSconto* w = apri();
    EXPECT_EQ(w->Linguette(), QStringList({"DEFAULT", "BASE"}));
    EXPECT_EQ(nuovaLinguetta(w), 2); // the new-sheet tab is last
    ASSERT_TRUE(w->FFF);
    TFramePersonalizzaSconti* f = w->FFF;
    EXPECT_EQ(f->objectName(), "FRAME_DEFAULT");
    EXPECT_EQ(f->QuerySco.recordCount(), 1);
    // The DEFAULT frame is not in auto-edit, and only its refresh button stays visible.
    EXPECT_FALSE(f->AutoEdit());
    for (QToolButton* b : {f->BNuova, f->BSalva, f->BAnnulla, f->BCancella, f->BCancellaTutto})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_FALSE(f->BRefrescia->isHidden());
    // Typing starts no edit and the row stays as stored.
    f->PaginaPrinc->setCurrentWidget(f->AdvOfficePage2);
    // Typing into the read-only sheet starts no edit: the table stays in Browse, the field stays
    // empty, and BNuovaClick adds no row.
    scrivi(f->EdSc[0], "50");
    EXPECT_EQ(f->QuerySco.state(), kv::MemTable::State::Browse);
    EXPECT_EQ(f->EdSc[0]->text(), "");
    f->BNuovaClick();
    EXPECT_EQ(f->QuerySco.recordCount(), 1);
    // The stored row is group G1 with empty code, family and article, SCACC 3 and RICACC 0.
    EXPECT_EQ(righe("DEFAULT"), QStringList({"G1/// 3 0"}));
    chiudi(w);
}

TEST_F(Schede, TheRulesAndTheirDetailAreShownWhole) {
    TWSchedeSconto* w = apri();
    w->resize(1100, 500);
    w->PaginaPrinc->setCurrentIndex(w->IndiceLinguetta("BASE"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->FFF);
    TFramePersonalizzaSconti* f = w->FFF;
    ASSERT_GT(f->QuerySco.recordCount(), 0);
    EXPECT_TRUE(kvtest::SalvaSchermata(*w, "schede_sconto"));
    // No cell of the rule grid may be cut off at this window size.
    EXPECT_EQ(kvtest::CelleTroncate(*f->GrigliaSco), QStringList());
    f->PaginaPrinc->setCurrentWidget(f->AdvOfficePage2);
    EXPECT_TRUE(kvtest::SalvaSchermata(*w, "schede_sconto_regola"));
    chiudi(w);
}

TEST_F(Schede, NewSheetRulesFoldingActivationRenameAndDeletion) {
    TWSchedeSconto* w = apri();
    // Names refused: invalid, and existing in any case.
    for (const char* nome : {"1abc", "con spazio", "__x", "default"}) {
        risposte = {nome};
        messaggi.clear();
        w->PaginaPrincTabClick(nuovaLinguetta(w));
        ASSERT_EQ(messaggi.size(), 1) << nome;
        EXPECT_EQ(messaggi[0], QString(nome) == "default" ? "Scheda sconto già inserita. Codice non valido."
                                                          : "Codice contenente caratteri non validi.");
    }
    // The accepted name is stored in upper case, and its tab becomes the current one.
    risposte = {"cliente"};
    w->PaginaPrincTabClick(nuovaLinguetta(w));
    ASSERT_EQ(w->PaginaPrinc->currentIndex(), w->IndiceLinguetta("CLIENTE"));
    TFramePersonalizzaSconti* f = w->FFF;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->IDSCHEDA, "CLIENTE");
    EXPECT_EQ(f->QuerySco.recordCount(), 0);
    EXPECT_FALSE(f->BNuova->isHidden());

    // A family rule, folded with "Calcola".
    f->BNuovaClick();
    EXPECT_EQ(f->PaginaPrinc->currentWidget(), f->AdvOfficePage2);
    EXPECT_FALSE(f->BSalva->isHidden());
    EXPECT_TRUE(f->BNuova->isHidden());
    // With only the group filled, the code and article fields show and family hides; once a code
    // is filled, family shows and article hides.
    f->CBlistino->setEditText("G1");
    EXPECT_FALSE(f->CBSigla->isHidden());
    EXPECT_TRUE(f->CBFamSco->isHidden());
    EXPECT_FALSE(f->EdArt->isHidden());
    // CBlistinoExit is called by hand, as when focus leaves a combo: after the group it fills the
    // codes (here ABC), after the code the families (F1).
    f->CBlistinoExit();
    EXPECT_EQ(f->CBSigla->count(), 1); // the codes of the group's partitions
    f->CBSigla->setEditText("ABC");
    EXPECT_FALSE(f->CBFamSco->isHidden());
    EXPECT_TRUE(f->EdArt->isHidden());
    f->CBlistinoExit();
    EXPECT_EQ(f->CBFamSco->itemText(0), "F1");
    f->CBFamSco->setEditText("F1");
    scrivi(f->EdSc[0], "10");
    scrivi(f->EdSc[1], "20");
    // Button 0 folds the discounts: 10 then 20 compound to 100 − 90 × 0.8 = 28, shown "28,00";
    // button 2 folds the markups, expected "19,00".
    f->EdScAccPropertiesButtonClick(0);
    EXPECT_EQ(f->EdScAcc->text(), "28,00");
    scrivi(f->EdRic[0], "10");
    scrivi(f->EdRic[1], "10");
    scrivi(f->EdRic[3], "50");
    f->EdScAccPropertiesButtonClick(2);
    EXPECT_EQ(f->EdRicAcc->text(), "19,00");
    f->BSalvaClick();
    EXPECT_EQ(f->QuerySco.state(), kv::MemTable::State::Browse);
    // Saving returns to Browse with an ID above zero, and the delete button appears.
    EXPECT_GT(f->QuerySco.value("ID").toLongLong(), 0);
    EXPECT_FALSE(f->BCancella->isHidden());

    // An article rule confirmed without "Calcola": the folded value still follows.
    f->BNuovaClick();
    f->CBlistino->setEditText("G1");
    EXPECT_FALSE(f->EdArt->isHidden());
    f->EdArt->setText("ABC002");
    emit f->EdArt->textEdited("ABC002");
    scrivi(f->EdSc[0], "50");
    f->BSalvaClick();
    EXPECT_EQ(righe("CLIENTE"), QStringList({"G1///ABC002 50 0", "G1/ABC/F1/ 28 19"}));

    // A rule the database refuses shows its message and stays to be fixed.
    f->BNuovaClick();
    f->CBlistino->setEditText("G1");
    f->CBSigla->setEditText("ABC");
    f->CBFamSco->setEditText("F1");
    messaggi.clear();
    // A second rule for the same group, code and family is refused by the database: one message,
    // the table stays in Insert, and Annulla leaves the two saved rules.
    f->BSalvaClick();
    EXPECT_EQ(messaggi.size(), 1);
    EXPECT_EQ(f->QuerySco.state(), kv::MemTable::State::Insert);
    f->BAnnullaClick();
    EXPECT_EQ(f->QuerySco.recordCount(), 2);

    // Ticked active: the selection gains the sheet's fields, priced.
    QCheckBox* cb = w->CasellaLinguetta("CLIENTE");
    ASSERT_TRUE(cb);
    // Ticking the box adds CLIENTE to the active sheets and its prefixed fields to the selection.
    // ABC001 is in family F1, so the 28 rule applies: 70 × (1 − 0.28) = 50.4.
    cb->click();
    ASSERT_TRUE(sel->TMemSchedeAttive.locate("IDSCHEDA", "CLIENTE"));
    kv::MemTable& T = sel->TMemSelezionati;
    ASSERT_TRUE(T.hasField("CLIENTE_NEWBASE"));
    ASSERT_TRUE(T.first());
    EXPECT_DOUBLE_EQ(T.number("CLIENTE_SCACC"), 28);
    EXPECT_DOUBLE_EQ(T.number("CLIENTE_NEWBASE"), 50.4);

    // Screenshots: the window with two sheets, and the detail page.
    f->PaginaPrinc->setCurrentWidget(f->AdvOfficePage1);
    w->resize(934, 436);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(cartellaFoto()).filePath("sheets_window.png")));
    ASSERT_TRUE(f->QuerySco.locate("FAMSCO", "F1"));
    f->PaginaPrinc->setCurrentWidget(f->AdvOfficePage2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(cartellaFoto()).filePath("sheets_detail.png")));

    // Deleting a rule.
    ASSERT_TRUE(f->QuerySco.locate("ARTICOLO", "ABC002"));
    // No keeps the article rule; Yes deletes it, leaving only the family rule.
    risposta = kv::mrNo;
    f->BCancellaClick();
    EXPECT_EQ(righe("CLIENTE").size(), 2);
    risposta = kv::mrYes;
    f->BCancellaClick();
    EXPECT_EQ(righe("CLIENTE"), QStringList({"G1/ABC/F1/ 28 19"}));

    // Renaming: refused to a name in use, stored in upper case otherwise.
    risposte = {"base"};
    messaggi.clear();
    f->Rinominascheda1Click();
    EXPECT_EQ(messaggi, QStringList({"Scheda sconto già inserita. Codice non valido."}));
    risposte = {"nuovo"};
    messaggi.clear();
    f->Rinominascheda1Click();
    EXPECT_EQ(messaggi, QStringList({"Chiudere la finestra e riaprire."}));
    EXPECT_EQ(righe("NUOVO").size(), 1);
    EXPECT_TRUE(righe("CLIENTE").isEmpty());
    // The active entry and fields are still under CLIENTE; clicking again removes them.
    cb->click(); // off again
    EXPECT_FALSE(sel->TMemSchedeAttive.locate("IDSCHEDA", "CLIENTE"));
    EXPECT_FALSE(sel->TMemSelezionati.hasField("CLIENTE_NEWBASE"));
    chiudi(w);

    // Opened again: the new name; deleting the whole sheet, which tells the other program.
    Ascoltatore a;
    ASSERT_EQ(a.pronto, 1);
    w = apri();
    EXPECT_EQ(w->Linguette(), QStringList({"DEFAULT", "BASE", "NUOVO"}));
    w->PaginaPrinc->setCurrentIndex(w->IndiceLinguetta("NUOVO"));
    f = w->FFF;
    ASSERT_TRUE(f && f->IDSCHEDA == "NUOVO");
    f->BCancellaTuttoClick();
    scarica();
    EXPECT_EQ(a.avvisi, 1);
    EXPECT_TRUE(righe("NUOVO").isEmpty());
    EXPECT_EQ(w->Linguette(), QStringList({"DEFAULT", "BASE"}));
    // After the deletion the window goes back to the first tab, and the frame is DEFAULT's.
    EXPECT_EQ(w->PaginaPrinc->currentIndex(), 0);
    ASSERT_TRUE(w->FFF);
    EXPECT_EQ(w->FFF->IDSCHEDA, "DEFAULT");

    // A new sheet closed without rules leaves nothing behind.
    risposte = {"vuota"};
    w->PaginaPrincTabClick(nuovaLinguetta(w));
    EXPECT_EQ(w->FFF->IDSCHEDA, "VUOTA");
    chiudi(w);
    w = apri();
    EXPECT_EQ(w->IndiceLinguetta("VUOTA"), -1);
    chiudi(w);
}

TEST_F(Schede, OnlySheetsMadeOnTheFlyAreEditedInTheGrid) {
    // editabili lists the field names of editable columns; cella gives the grid index of a field
    // in row 0.
    auto editabili = [](TFramePersonalizzaSconti& f) {
        QStringList e;
        for (int i = 0; i < f.GView->columnCount(); ++i)
            if (f.GView->column(i)->editable()) e << f.GView->column(i)->fieldName();
        return e;
    };
    auto cella = [](TFramePersonalizzaSconti& f, const char* campo) {
        return f.GView->index(0, f.GView->columnOf(f.GView->columnByFieldName(campo)));
    };
    // DEFAULT and BASE frames built on their own refuse every edit, and BASE's stored row is
    // unchanged afterwards.
    for (const char* nome : {"DEFAULT", "BASE"}) {
        TFramePersonalizzaSconti f;
        f.IDSCHEDA = nome;
        f.InitFrame();
        f.BRefresciaClick();
        EXPECT_TRUE(editabili(f).isEmpty()) << nome;
        EXPECT_FALSE(f.GView->setData(cella(f, "FAMSCO"), "F9")) << nome;
    }
    EXPECT_EQ(righe("BASE"), QStringList({"G1/ABC/F1/ 15 0"}));

    TFramePersonalizzaSconti f;
    f.IDSCHEDA = "__NASCOSTA";
    f.InitFrame();
    f.BRefresciaClick();
    // The "__NASCOSTA" sheet has one row, and its grid lets only the rule fields be typed: not
    // LISTINO or SIGLA, nor the folded SCACC and RICACC.
    ASSERT_EQ(f.QuerySco.recordCount(), 1);
    EXPECT_EQ(editabili(f), QStringList({"FAMSCO", "FAMSTAT", "ARTICOLO", "SC1", "SC2", "SC3", "SC4", "SC5", "SUBSTBASE",
                                         "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SUBSTEXTRA", "RIC1", "RIC2", "RIC3",
                                         "RIC4", "RIC5"}));
    // Every cell typed is posted at once, with the folded values worked out again.
    EXPECT_TRUE(f.GView->setData(cella(f, "SC1"), 10.0));
    EXPECT_TRUE(f.GView->setData(cella(f, "SC2"), 20.0));
    EXPECT_TRUE(f.GView->setData(cella(f, "RIC1"), 10.0));
    EXPECT_TRUE(f.GView->setData(cella(f, "RIC2"), 10.0));
    EXPECT_TRUE(f.GView->toggleCheck(cella(f, "SUBSTBASE")));
    EXPECT_EQ(f.QuerySco.state(), kv::MemTable::State::Browse);
    EXPECT_DOUBLE_EQ(f.QuerySco.number("SCACC"), 28);
    EXPECT_EQ(righe("__NASCOSTA"), QStringList({"G1/ABC// 28 19"}));
    kv::SqlQuery q(g->db(), "SELECT SUBSTBASE, SC2 FROM SCHEDESCONTO WHERE IDSCHEDA = '__NASCOSTA'");
    ASSERT_TRUE(q.open() && q.first());
    EXPECT_EQ(q.text("SUBSTBASE"), "S");
    EXPECT_DOUBLE_EQ(q.number("SC2"), 20);
    // Folded values and LISTINO cannot be set through the grid.
    EXPECT_FALSE(f.GView->setData(cella(f, "SCACC"), 50.0)) << "the folded value is not typed in";
    EXPECT_FALSE(f.GView->setData(cella(f, "LISTINO"), "ALTRO"));
    // The detail page shows what the grid stored.
    f.PaginaPrinc->setCurrentWidget(f.AdvOfficePage2);
    // The detail page shows the folded 28 and the tick stored from the grid.
    EXPECT_EQ(f.EdScAcc->text(), "28,00");
    EXPECT_TRUE(f.CBSubstBase->isChecked());
    f.FinalizeFrame(1);
}

TEST_F(Schede, WorkbookButtonsPrepareAndReimport) {
    const QString cartella = g->programDir();
    // The template must exist in the program folder before the workbook can be prepared; an empty
    // string means success.
    ASSERT_EQ(kelvara::CreaTemplateTabellaSconti(kelvara::FileTemplateTabellaSconti(cartella)), "");
    TWSchedeSconto* w = apri();
    QString aperto;
    TWSchedeSconto::ApriDocumento = [&](const QString& p) { aperto = p; };
    // B1Click asks the sheet name and the group in this order, writes the workbook and passes its
    // path to ApriDocumento.
    risposte = {"base", "G1"};
    w->B1Click();
    const QString out = kelvara::FileTabellaSconti(cartella, "BASE", "G1");
    EXPECT_EQ(aperto, out);
    EXPECT_TRUE(QFile::exists(out));
    // Prepared again: the first file is kept under the name with "_" in front.
    risposte = {"base", "G1"};
    messaggi.clear();
    // Preparing the same workbook again keeps the first under the name given by
    // FileCopiaTabellaSconti and reports it in one message.
    w->B1Click();
    ASSERT_EQ(messaggi.size(), 1);
    EXPECT_TRUE(messaggi[0].startsWith("Il file: \r"));
    EXPECT_TRUE(QFile::exists(kelvara::FileCopiaTabellaSconti(cartella, "BASE", "G1")));
    TWSchedeSconto::ApriDocumento = [](const QString&) {};

    // Read back from the "DEFAULT" tab: the zero rows stay out, the sheet's tab becomes the
    // active one and the other program is told.
    w->PaginaPrinc->setCurrentIndex(w->IndiceLinguetta("DEFAULT"));
    Ascoltatore a;
    ASSERT_EQ(a.pronto, 1);
    // The chooser hook hands over the prepared workbook and is put back right after B2Click.
    auto vecchio = kv::setFileChooserHook([&](const kv::FileChooserRequest&) { return out; });
    w->B2Click();
    kv::setFileChooserHook(vecchio);
    scarica();
    // Read back, BASE keeps its one rule, the window switches to BASE's tab, and one notice
    // reaches the listener.
    EXPECT_EQ(righe("BASE"), QStringList({"G1/ABC/F1/ 15 0"}));
    EXPECT_EQ(w->PaginaPrinc->currentIndex(), w->IndiceLinguetta("BASE"));
    ASSERT_TRUE(w->FFF);
    EXPECT_EQ(w->FFF->IDSCHEDA, "BASE");
    EXPECT_EQ(a.avvisi, 1);
    chiudi(w);
}

// A sheet stored under a name that cannot become field names (written by another program) is
// listed, but ticking it says why it cannot be activated and changes nothing.
TEST_F(Schede, ASheetWhoseNameCannotBecomeFieldNamesIsNotActivated) {
    // A hyphenated name, inserted straight into the table, cannot become a field prefix.
    esegui("INSERT INTO SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SCACC, SUBSTBASE, SUBSTEXTRA) "
           "VALUES ('MY-SHEET', 'G1', 'ABC', '', '', '', 10, 'N', 'N')");
    TWSchedeSconto* w = apri();
    ASSERT_TRUE(w->Linguette().contains("MY-SHEET"));
    QCheckBox* cb = w->CasellaLinguetta("MY-SHEET");
    ASSERT_TRUE(cb);
    // The active sheets and the field count are taken before the click, to show it changes
    // neither.
    const QStringList prima = sel->SchedeAttive();
    const int campi = sel->TMemSelezionati.fieldCount();
    messaggi.clear();
    cb->click();
    ASSERT_EQ(messaggi.size(), 1);
    EXPECT_TRUE(messaggi[0].contains("MY-SHEET")) << messaggi[0].toStdString();
    EXPECT_FALSE(cb->isChecked());
    EXPECT_EQ(sel->SchedeAttive(), prima);
    EXPECT_EQ(sel->TMemSelezionati.fieldCount(), campi);
    // The selection still exports as XML with its article.
    const QString xml = sel->FromSelezionatiToXML(sel->TMemSelezionati);
    EXPECT_NE(xml, kErroreEsportazioneXML);
    EXPECT_TRUE(xml.contains("<SIGLACODICE>ABC001</SIGLACODICE>"));
    chiudi(w);
    // Removed so later tests do not list this sheet.
    esegui("DELETE FROM SCHEDESCONTO WHERE IDSCHEDA = 'MY-SHEET'");
}

// Rows the reimport cannot store are counted and the user is told why.
TEST_F(Schede, ReimportSaysHowManyRowsWereLeftOutAndWhy) {
    const QString nf = QDir(g->programDir()).filePath("scarti_sconti.xls");
    {
        kv::XlsWriter x;
        ASSERT_EQ(x.create(nf), "");
        x.addSheet("S");
        const QStringList h = {"NOME_SCHEDA", "GRUPPO_LISTINO", "SIGLA", "BASE_1"};
        for (int c = 0; c < h.size(); ++c) x.setText(0, c, h[c]);
        // One good row, two groups not in the database, one invalid name, and two rows with BASE_1
        // 0; the expected message counts 3 = 2 + 1, so zero rows are left out without being
        // counted.
        const QList<QStringList> r = {{"SCARTI", "G1", "ABC", "5"},
                                      {"SCARTI", "NOPE", "ABC", "5"},
                                      {"SCARTI", "ALTRO", "ABC", "5"},
                                      {"1BAD", "G1", "ABC", "5"},
                                      {"SCARTI", "G1", "ZZZ", "0"},
                                      {"FINE", "G1", "ABC", "0"}};
        for (int i = 0; i < r.size(); ++i) {
            // The first three columns are text and BASE_1 a number.
            for (int c = 0; c < 3; ++c) x.setText(i + 1, c, r[i][c]);
            x.setNumber(i + 1, 3, r[i][3].toDouble());
        }
        ASSERT_EQ(x.close(), "");
    }
    TWSchedeSconto* w = apri();
    messaggi.clear();
    auto vecchio = kv::setFileChooserHook([&](const kv::FileChooserRequest&) { return nf; });
    w->B2Click();
    kv::setFileChooserHook(vecchio);
    scarica();
    // Only the good row is stored, with SCACC 5.
    EXPECT_EQ(righe("SCARTI"), QStringList({"G1/ABC// 5 0"}));
    ASSERT_EQ(messaggi.size(), 1) << messaggi.join("|").toStdString();
    EXPECT_TRUE(messaggi[0].contains("3 righe non importate")) << messaggi[0].toStdString();
    EXPECT_TRUE(messaggi[0].contains("2 con un listino (gruppo) non presente")) << messaggi[0].toStdString();
    EXPECT_TRUE(messaggi[0].contains("1 con un nome di scheda non valido")) << messaggi[0].toStdString();
    // Nothing left out: no message.
    messaggi.clear();
    {
        kv::XlsWriter x;
        ASSERT_EQ(x.create(nf), "");
        x.addSheet("S");
        const QStringList h = {"NOME_SCHEDA", "GRUPPO_LISTINO", "SIGLA", "BASE_1"};
        for (int c = 0; c < h.size(); ++c) x.setText(0, c, h[c]);
        x.setText(1, 0, "SCARTI");
        x.setText(1, 1, "G1");
        x.setText(1, 2, "ABC");
        // Reimporting the same sheet with 6 replaces the stored 5 and leaves nothing out, so no
        // message is shown.
        x.setNumber(1, 3, 6);
        ASSERT_EQ(x.close(), "");
    }
    vecchio = kv::setFileChooserHook([&](const kv::FileChooserRequest&) { return nf; });
    w->B2Click();
    kv::setFileChooserHook(vecchio);
    scarica();
    EXPECT_EQ(righe("SCARTI"), QStringList({"G1/ABC// 6 0"}));
    EXPECT_TRUE(messaggi.isEmpty()) << messaggi.join("|").toStdString();
    chiudi(w);
    esegui("DELETE FROM SCHEDESCONTO WHERE IDSCHEDA = 'SCARTI'");
}

TEST_F(Schede, SheetMadeOnTheFlyIsKeptOrRolledBackByTheAnswer) {
    struct Caso {
        int risposta;
        int atteso;
        int righe;
    };
    for (const Caso c : {Caso{kv::mrNo, 0, 0}, Caso{kv::mrYes, 1, 1}}) {
        risposta = c.risposta;
        int visteNellaFinestra = -1, vistePrimaDelSi = -1;
        // The timer fires while CreaSchedaScontiAlVolo still has the window open. It checks the
        // one row in the window, none committed yet, the menu hidden and only the "__VOLO" tab,
        // then closes the window.
        QTimer::singleShot(50, [&] {
            ASSERT_TRUE(WSchedeSconto && WSchedeSconto->FFF);
            visteNellaFinestra = WSchedeSconto->FFF->QuerySco.recordCount();
            vistePrimaDelSi = int(righe("__VOLO").size()); // not yet committed
            EXPECT_TRUE(WSchedeSconto->Pmenu->isHidden());
            EXPECT_EQ(WSchedeSconto->Linguette(), QStringList({"__VOLO"}));
            WSchedeSconto->close();
        });
        // The two articles after the sheet name share the family, so the window holds one row; the
        // result and the stored rows follow the answer, No giving 0 and nothing, Yes 1 and one
        // row.
        EXPECT_EQ(kelvara::CreaSchedaScontiAlVolo(*g->dm(), "__VOLO;G1;ABC001;BASE;G1;ABC002;BASE;"), c.atteso);
        scarica();
        EXPECT_EQ(visteNellaFinestra, 1); // two articles of one family: one row
        EXPECT_EQ(vistePrimaDelSi, 0);
        EXPECT_EQ(int(righe("__VOLO").size()), c.righe);
        EXPECT_EQ(WSchedeSconto, nullptr);
    }
    // An empty description gives -1.
    EXPECT_EQ(kelvara::CreaSchedaScontiAlVolo(*g->dm(), ""), -1);
}

TEST_F(Schede, EscapeClosesTheWindow) {
    TWSchedeSconto* w = apri();
    QPointer<TWSchedeSconto> guardia(w);
    w->activateWindow();
    // Escape in a control of the sheet's editor that has the focus.
    QWidget* box = nullptr;
    // The first visible child that takes focus by Tab stands in for the control the user is in.
    for (QWidget* e : w->findChildren<QWidget*>())
        if (!box && e->isVisible() && (e->focusPolicy() & Qt::TabFocus)) box = e;
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    scarica();
    // The QPointer becomes null once Escape has closed the window and the deferred delete has run.
    EXPECT_TRUE(guardia.isNull());
    EXPECT_EQ(WSchedeSconto, nullptr);

    // Pressed anywhere in the window, once more.
    w = apri();
    guardia = w;
    QTest::keyClick(w, Qt::Key_Escape);
    scarica();
    EXPECT_TRUE(guardia.isNull());
    // With a modifier it is another key.
    w = apri();
    guardia = w;
    // Shift+Escape does not close the window, so it is closed with chiudi.
    QTest::keyClick(w, Qt::Key_Escape, Qt::ShiftModifier);
    scarica();
    EXPECT_FALSE(guardia.isNull());
    chiudi(w);
}
