// The three small windows of the main window, offscreen: the wait window as a download target
// over the loopback server, the export-mode dialog's rules (captions, radio rule, the checks of
// the browse button, the modal answer), and the discount-table window on a real wholesaler
// database (search words, order, export to a workbook read back, a database error, the toolbar
// opening one window at a time). HOME points into a temporary folder for the whole suite.
#include "database/UDMQuillon.h"
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UAttendi.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsReader.h"
#include "tests/support/Clic.h"
#include "tests/support/Schermate.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Delivers pending deferred deletions before the other posted events, since processEvents alone
// does not run them at this level; without it a window that frees itself would still exist and its
// QPointer would not yet be null.
void scarica() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Parent folders are made first because opening a file does not create them; a failed open ends
// only this helper, not the calling test.
void scriviFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Fixture shared by every test: one temporary HOME and one seeded database live for the whole
// suite, while each test installs its own message, file-chooser and document-opening hooks and
// restores them afterwards.
class SmallWindows : public ::testing::Test {
protected:
    // Each variable is saved with whether it was set and then unset, so the desktop lookup depends
    // only on the temporary HOME; HOME is set again only after the loop has cleared it.
    static void SetUpTestSuite() {
        home_ = new QTemporaryDir;
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DESKTOP_DIR"}) {
            saved_.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
            qunsetenv(v);
        }
        qputenv("HOME", QFile::encodeName(home_->path()));
        // The default desktop exists from the start because several tests build paths under it
        // before anything would make it.
        QDir().mkpath(home_->path() + "/Desktop");
        db_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        // With no database the rest is skipped; SetUp then fails every test with the database's
        // error.
        if (!db_->valid()) return;
        struct Azienda {
            const char *sigla, *ragsoc;
        };
        // Three companies whose names mix letters and the number 12, so that word searches match
        // some companies and not others.
        for (const Azienda& a : {Azienda{"F01", "ABC ELETTRICA"}, Azienda{"F02", "ZETA 12 SPA"}, Azienda{"F03", "BETA"}}) {
            kv::SqlQuery q(db_->db(), "INSERT INTO AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) VALUES (:A, :A2, :A3, :R)");
            q.bindValue("A", a.sigla);
            q.bindValue("A2", a.sigla);
            q.bindValue("A3", a.sigla);
            q.bindValue("R", a.ragsoc);
            EXPECT_TRUE(q.exec()) << q.lastError().toStdString();
        }
        struct Classe {
            const char *codfor, *codsco, *desc;
            double sc1;
        };
        // F12 has no company, so its row shows an empty name and sorts first as "/TUBI"; every
        // class gets SC2 = 5, e.g. F01/C1 with SC1 30 gives a total of 100 - 70 x 0.95 = 33.5.
        const Classe classi[] = {{"F01", "C1", "CAVI 12 POLI", 30},  {"F01", "C2", "INTERRUTTORI", 25},
                                 {"F02", "ABC", "VARIE", 10},         {"F03", "X12", "abcd lampade", 40},
                                 {"F03", "SYS", "SISTEMA ABC 12", 5}, {"F12", "Q", "TUBI", 12.5}};
        for (const Classe& c : classi) {
            kv::SqlQuery q(db_->db(),
                           "INSERT INTO TABSCOBRENTI (CODFOR, CODSCO, DESCSCO, SC1, SC2) VALUES (:F, :C, :D, :S, 5)");
            q.bindValue("F", c.codfor);
            q.bindValue("C", c.codsco);
            q.bindValue("D", c.desc);
            q.bindValue("S", c.sc1);
            EXPECT_TRUE(q.exec()) << q.lastError().toStdString();
        }
    }
    // The database is released before the environment is restored and the temporary folder it may
    // live in is deleted.
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
        for (const auto& s : saved_) {
            // Variables that were unset before the suite are unset again rather than left empty.
            if (s.set) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
        delete home_;
    }
    // ASSERT stops the test at once when the database failed to open in SetUpTestSuite.
    void SetUp() override {
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        // Every message is recorded and answered OK, so no dialog waits for a user and tests can
        // check the exact texts shown.
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_ << r.text;
            return kv::mrOk;
        });
        // Every chooser request is recorded and answered with risposta_, where an empty answer
        // stands for a cancelled chooser.
        chooser_ = kv::setFileChooserHook([this](const kv::FileChooserRequest& r) {
            richieste_.push_back(r);
            return risposta_;
        });
        apri_ = TWSchedaScontiBrenit::ApriDocumento;
        // Exported files are recorded instead of opened, so the export tests can check which file
        // would have been shown.
        TWSchedaScontiBrenit::ApriDocumento = [this](const QString& p) { aperti_ << p; };
    }
    void TearDown() override {
        // The hooks saved in SetUp are put back, and deferred deletions are then run so no window
        // from this test survives into the next.
        kv::setMessageDlgHook(previous_);
        kv::setFileChooserHook(chooser_);
        TWSchedaScontiBrenit::ApriDocumento = apri_;
        scarica();
    }
    // The same lookup the windows under test use, so expected paths follow ~/Desktop or the user's
    // folders file.
    static QString desktop() { return CartellaSpeciale(CSIDL_DESKTOP); }

    // The rows the discount window shows, as "RAGSOC/DESCSCO".
    static QStringList righe(TWSchedaScontiBrenit& w) {
        // All rows are fetched first so that rowCount is read only after the whole result is
        // loaded.
        w.Modello->fetchAll();
        QStringList out;
        for (int r = 0; r < w.Modello->rowCount(); ++r)
            out << w.Modello->value(r, "RAGSOC").toString() + "/" + w.Modello->value(r, "DESCSCO").toString();
        return out;
    }

    // Keeps whether the variable was set apart from its value, since an unset variable and an
    // empty one are restored differently.
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    // Static members are shared by all tests of the suite; the members below belong to each test.
    static inline QTemporaryDir* home_ = nullptr;
    static inline QList<Saved> saved_;
    static inline kvtest::TestDatabase* db_ = nullptr;
    kv::MessageHandler previous_;
    kv::FileChooser chooser_;
    std::function<void(const QString&)> apri_;
    QStringList messages_, aperti_;
    std::vector<kv::FileChooserRequest> richieste_;
    QString risposta_;
};

// Compared exactly, including the \r separators, with what the export dialog shows for a folder
// that is not empty.
const QString kAvvisoNonVuota = QStringLiteral(
    "La cartella selezionata NON è vuota.\rIl software ne eseguirà la cancellazione.\rSe non si è certi, si "
    "consiglia di selezionare una nuova cartella.");

} // namespace

// --- wait window ---------------------------------------------------------------------------

TEST_F(SmallWindows, WaitWindowLookAndItsBarFollowsADownload) {
    // A QPointer lets the test see the moment the window deletes itself.
    QPointer<TWAttendi> w = new TWAttendi;
    EXPECT_EQ(w->windowTitle(), "Attendere...");
    EXPECT_EQ(w->size(), QSize(376, 90));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(w->L1->text(), "Connessione al server...");
    EXPECT_EQ(w->Image1->pixmap().size(), QSize(100, 90));
    // A maximum of 0 puts the bar into its busy mode until a size is known.
    EXPECT_EQ(w->PB->maximum(), 0); // moving back and forth

    QTemporaryDir root;
    // 200000 bytes, so the final maximum and value are easy to check against the body's size.
    const QByteArray corpo(200000, 'x');
    scriviFile(root.filePath("setup.bin"), corpo);
    kv::test::HttpServer server(root.path());
    // The file is served in chunks so that the bar receives several intermediate values rather
    // than a single jump.
    server.setChunks("/setup.bin", 20000, 5);
    // The connection check is forced to succeed so the download never depends on a real network;
    // the previous probe is restored right after.
    auto probe = SetConnessioneInternetProbe([] { return true; });
    QList<int> valori;
    // Every value the bar takes is recorded, so its growth can be checked after the download ends.
    QObject::connect(w->PB, &QProgressBar::valueChanged, [&](int v) { valori << v; });
    w->Mostra("Download nuova versione...");
    EXPECT_EQ(w->L1->text(), "Download nuova versione...");
    EXPECT_TRUE(w->isVisible());
    TDownload d;
    EXPECT_TRUE(d.DoDownload(server.url("/setup.bin"), root.filePath("copia.bin"), w.data(), TDownload::pbBarra));
    SetConnessioneInternetProbe(probe);
    EXPECT_EQ(w->PB->maximum(), corpo.size());
    EXPECT_EQ(w->PB->value(), corpo.size());
    EXPECT_EQ(w->maximum(), corpo.size());
    // More than two values means progress was reported while data was arriving, not only at the
    // start and the end.
    EXPECT_GT(valori.size(), 2) << "the bar moved only " << valori.size() << " times";
    // Sorted means the bar never went backwards.
    EXPECT_TRUE(std::is_sorted(valori.begin(), valori.end()));

    // Sizes beyond the bar's range are shown in proportion.
    w->setMaximum(qint64(1) << 40);
    // 2^40 does not fit the bar's int range, so the window scales; position 2^39 must show as half
    // the bar, within 0.1%.
    w->setPosition(qint64(1) << 39);
    EXPECT_NEAR(double(w->PB->value()) / w->PB->maximum(), 0.5, 0.001);

    // Esc does not close it (the download still holds it); its caller does, and it frees itself.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.data(), &esc);
    scarica();
    // ASSERT because the rest of the test dereferences the window.
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // The window is deleted only when deferred deletions run, so the pointer goes null only after
    // this call.
    scarica();
    EXPECT_FALSE(w);
}

// --- export-mode dialog --------------------------------------------------------------------

TEST_F(SmallWindows, ExportDialogCaptionsDefaultsAndRadioRule) {
    // The edition name appears in the captions, so both editions are checked.
    for (const char* edizione : {"BRENTI", "KORMEL"}) {
        const QString vecchio = db_->dm()->Progetto;
        // Progetto is set just for the constructor and restored right after, which shows the
        // captions are fixed at construction.
        db_->dm()->Progetto = edizione;
        TWModalitaExportBrenti d;
        db_->dm()->Progetto = vecchio;
        const QString e = QString::fromLatin1(edizione);
        EXPECT_EQ(d.windowTitle(), "Modalità di esportazione listini");
        EXPECT_EQ(d.size(), QSize(558, 229));
        EXPECT_EQ(d.RBTracciato1->text(), "TRACCIATO \"" + e + "\"");
        EXPECT_EQ(d.RBTracciato2->text(), "TRACCIATO METEL");
        for (TRadioGroup* g : {d.GBCodifica1, d.GBCodifica2}) {
            ASSERT_EQ(g->ItemCount(), 2);
            EXPECT_EQ(g->Item(0)->text(), "CODIFICA \"" + e + "\"");
            EXPECT_EQ(g->Item(1)->text(), "CODIFICA METEL");
            EXPECT_EQ(g->ItemIndex(), 0);
        }
        // The default folder is EXPORT_<edition> on the desktop, inside the temporary HOME and
        // never in the real one.
        EXPECT_EQ(d.Cartella(), desktop() + "/EXPORT_" + e);
        EXPECT_TRUE(d.Cartella().startsWith(home_->path()));
        EXPECT_TRUE(d.Tracciato1());
        EXPECT_TRUE(d.GBCodifica1->isEnabled());
        EXPECT_FALSE(d.GBCodifica2->isEnabled());
        EXPECT_EQ(d.BProcedi->text(), "Procedi");
        EXPECT_EQ(d.BAnnulla->text(), "Annulla");
        EXPECT_TRUE(d.BProcedi->isDefault());
        EXPECT_EQ(d.RBTracciato1->property("tag").toInt(), 1);
        EXPECT_EQ(d.RBTracciato2->property("tag").toInt(), 2);
    }

    TWModalitaExportBrenti d;
    // Codifica follows the group of the layout currently chosen; with layout 1 that is
    // GBCodifica1.
    d.GBCodifica1->SetItemIndex(1);
    EXPECT_EQ(d.Codifica(), 1);
    // Choosing the Metel layout enables only its own coding group.
    d.RBTracciato2->click();
    EXPECT_FALSE(d.Tracciato1());
    EXPECT_FALSE(d.GBCodifica1->isEnabled());
    EXPECT_TRUE(d.GBCodifica2->isEnabled());
    EXPECT_EQ(d.Codifica(), 0); // the Metel layout's own group
    d.GBCodifica2->SetItemIndex(1);
    EXPECT_EQ(d.Codifica(), 1);
    // Going back reverses the enabling of both groups.
    d.RBTracciato1->click();
    EXPECT_TRUE(d.GBCodifica1->isEnabled());
    EXPECT_FALSE(d.GBCodifica2->isEnabled());
    // Switching layouts and codings never shows a message.
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SmallWindows, ExportDialogBrowseChecksTheFolder) {
    const QString piena = desktop() + "/PIENA";
    scriviFile(piena + "/vecchio.txt", "x");
    // A folder holding only a hidden file counts as not empty and gets the same warning.
    const QString nascosta = desktop() + "/NASCOSTA";
    scriviFile(nascosta + "/.nascosto", "x");
    struct Caso {
        QString scelta;    // the chooser's answer (empty: cancelled)
        QString digitata;  // the edit's text before the button
        bool ammessa, avviso;
    };
    // Desktop and home themselves are refused, with or without a trailing slash; a new or
    // non-empty subfolder is accepted; typed drive and program-files paths stay refused when the
    // chooser is cancelled.
    const Caso casi[] = {
        {desktop(), "", false, false},
        {desktop() + "/", "", false, false},
        {desktop() + "/NUOVA_EXPORT", "", true, false},
        {piena, "", true, true},
        {nascosta, "", true, true},
        {home_->path(), "", false, false},
        {"", "C:\\", false, false},
        {"", "C:\\PROGRAM FILES", false, false},
        {"", "c:\\programmi", false, false},
        {"", desktop() + "/ALTRA", true, false},
    };
    for (const Caso& c : casi) {
        TWModalitaExportBrenti d;
        d.show();
        // A typed text is set only for the cases that need one; the others keep the dialog's
        // default folder.
        if (!c.digitata.isEmpty()) d.edCartella->setText(c.digitata);
        // The chooser must open on whatever the edit holds when the button is pressed.
        const QString prima = d.edCartella->text();
        risposta_ = c.scelta;
        richieste_.clear();
        messages_.clear();
        d.edCartellaButton->click();
        // ASSERT because the next lines read the single request.
        ASSERT_EQ(richieste_.size(), 1u);
        EXPECT_TRUE(richieste_[0].directory);
        EXPECT_EQ(richieste_[0].folder, prima);
        // A cancelled chooser keeps the previous text; a chosen folder is stored cleaned, e.g.
        // desktop() + "/" becomes desktop().
        const QString atteso = c.scelta.isEmpty() ? prima : QDir::cleanPath(c.scelta);
        EXPECT_EQ(d.Cartella(), atteso);
        EXPECT_EQ(d.BProcedi->isEnabled(), c.ammessa) << atteso.toStdString();
        // Red text marks exactly the refused folders.
        EXPECT_EQ(d.edCartella->palette().color(QPalette::Text) == QColor(Qt::red), !c.ammessa) << atteso.toStdString();
        // The warning appears only for a non-empty folder, and exactly once.
        EXPECT_EQ(messages_, c.avviso ? QStringList{kAvvisoNonVuota} : QStringList{}) << atteso.toStdString();
    }

    // A refused folder, then an accepted one: enabled again in the normal colour.
    TWModalitaExportBrenti d;
    // A refused folder first, to show that a later acceptance restores both the button and the
    // text colour.
    risposta_ = desktop();
    d.edCartellaButton->click();
    EXPECT_FALSE(d.BProcedi->isEnabled());
    risposta_ = desktop() + "/NUOVA";
    d.edCartellaButton->click();
    EXPECT_TRUE(d.BProcedi->isEnabled());
    EXPECT_EQ(d.edCartella->palette().color(QPalette::Text), d.palette().color(QPalette::WindowText));
}

TEST_F(SmallWindows, ExportDialogAnswersModally) {
    // The hook answers instead of the modal loop, on the dialog as set up.
    TWModalitaExportBrenti::RispostaModale = [](TWModalitaExportBrenti& d) {
        // Set up inside the hook the same way the user would set it in the dialog.
        d.edCartella->setText("/tmp/ESPORTA_QUI");
        d.RBTracciato2->click();
        d.GBCodifica2->SetItemIndex(1);
        return int(kv::mrOk);
    };
    {
        TWModalitaExportBrenti d;
        // ShowModal returns the hook's answer, and the dialog keeps the choices the hook made.
        EXPECT_EQ(d.ShowModal(), kv::mrOk);
        EXPECT_EQ(d.Cartella(), "/tmp/ESPORTA_QUI");
        EXPECT_FALSE(d.Tracciato1());
        EXPECT_EQ(d.Codifica(), 1);
    }
    // Reset so that the following dialogs run the real modal loop.
    TWModalitaExportBrenti::RispostaModale = nullptr;

    // The real loop: "Procedi" answers OK, "Annulla" and the close button Cancel.
    for (int caso = 0; caso < 3; ++caso) {
        TWModalitaExportBrenti d;
        // A zero timer fires once the modal loop is running; with &d as its context it is dropped
        // if the dialog is gone first.
        QTimer::singleShot(0, &d, [&d, caso] {
            if (caso == 0) d.BProcedi->click();
            else if (caso == 1) d.BAnnulla->click();
            else d.close();
        });
        // Only "Procedi" gives OK; "Annulla" and closing both give Cancel.
        EXPECT_EQ(d.ShowModal(), caso == 0 ? kv::mrOk : kv::mrCancel) << caso;
    }
}

// --- discount-table window -----------------------------------------------------------------

TEST_F(SmallWindows, DiscountWindowLayout) {
    TWSchedaScontiBrenit w;
    EXPECT_EQ(w.windowTitle(), "Scheda sconti");
    EXPECT_EQ(w.Label1->text(), "FILTRO AGGIUNTIVO (DESCR.)");
    // 170 pixels of the design font, as wide in this one.
    EXPECT_GE(w.EdFiltro->width(), 170);
    // The design width scaled by average character width over 5, e.g. an average of 6 pixels gives
    // 170 x 6 / 5 = 204.
    EXPECT_EQ(w.EdFiltro->width(), qRound(170 * QFontMetrics(w.EdFiltro->font()).averageCharWidth() / 5.0));
    EXPECT_EQ(w.PanelTop->height(), 24);
    EXPECT_EQ(w.GViewScontiBrenti->emptyText(), "Nessun articolo filtrato");
    EXPECT_EQ(w.GViewScontiBrenti->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.GViewScontiBrenti->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Captions in words, widths of the design font scaled to this one.
    QStringList colonne;
    // Scale factor from the design font's average character width of 5 to the grid's actual font.
    const double scala = QFontMetrics(w.GViewScontiBrenti->font()).averageCharWidth() / 5.0;
    // Design widths, in the grid's column order.
    const int progetto[] = {65, 200, 65, 220, 50, 50, 50, 50, 50, 69};
    int i = 0;
    for (kv::GridColumn* c : w.GViewScontiBrenti->columnsInOrder()) {
        colonne << QString("%1:%2").arg(c->fieldName(), c->caption());
        // At least the scaled width, so a column is never narrower than its design size.
        EXPECT_GE(c->width(), qRound(progetto[i++] * scala)) << c->fieldName().toStdString();
    }
    EXPECT_EQ(colonne, (QStringList{"CODFOR:Cod. marca", "RAGSOC:Ragione sociale", "CODSCO:Cod. sconto",
                                    "DESCSCO:Descrizione", "SC1:sc. 1", "SC2:sc. 2", "SC3:sc. 3", "SC4:sc. 4",
                                    "SC5:sc. 5", "SCACC:sconto tot."}));
}

TEST_F(SmallWindows, DiscountWindowSearchesByWords) {
    TWSchedaScontiBrenit w;
    w.show(); // the first show searches
    // Ordered by company then description; the empty company of F12 sorts first.
    const QStringList tutte{"/TUBI", "ABC ELETTRICA/CAVI 12 POLI", "ABC ELETTRICA/INTERRUTTORI", "BETA/abcd lampade",
                            "ZETA 12 SPA/VARIE"};
    EXPECT_EQ(righe(w), tutte);
    struct Caso {
        const char* filtro;
        QStringList attese;
    };
    // "abc 12" keeps CAVI 12 POLI (ABC in the name, 12 in the description), abcd lampade (12 in
    // X12) and VARIE (12 in the name, ABC the code), but drops INTERRUTTORI (no 12) and TUBI (no
    // abc).
    const Caso casi[] = {
        {"", tutte},
        {"   ", tutte},
        // Every word must occur in one of company name, class description, supplier or class code.
        {"abc 12", {"ABC ELETTRICA/CAVI 12 POLI", "BETA/abcd lampade", "ZETA 12 SPA/VARIE"}},
        {" abc+12 ", {"ABC ELETTRICA/CAVI 12 POLI", "BETA/abcd lampade", "ZETA 12 SPA/VARIE"}},
        {"abc|interr", {"ABC ELETTRICA/INTERRUTTORI"}},
        {"12", {"/TUBI", "ABC ELETTRICA/CAVI 12 POLI", "BETA/abcd lampade", "ZETA 12 SPA/VARIE"}},
        {"abc  12  poli", {"ABC ELETTRICA/CAVI 12 POLI"}},
        {"sistema", {}}, // the system class is not in the view
        {"O'K --", {}},
    };
    // The same window is reused, so each search must replace the previous result completely.
    for (const Caso& c : casi) {
        w.EdFiltro->setText(QString::fromUtf8(c.filtro));
        w.BCerca->click();
        EXPECT_EQ(righe(w), c.attese) << c.filtro;
    }
    // No search, including one containing a quote, raises a database error.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    // Everything found is shown whole but the names and descriptions.
    w.EdFiltro->clear();
    w.BCerca->click();
    // A row is selected so the screenshot also shows the selection colours.
    w.GViewScontiBrenti->setCurrentIndex(w.Modello->index(1, 0));
    EXPECT_TRUE(kvtest::SalvaSchermata(w, "scheda_sconti_brenti"));
    EXPECT_EQ(kvtest::CelleTroncate(*w.GViewScontiBrenti, {"RAGSOC", "DESCSCO"}), QStringList());
    // The discounts come with their total.
    w.EdFiltro->setText("CAVI");
    // Called directly instead of through the button, with the same result.
    w.BCercaClick();
    ASSERT_EQ(w.Modello->rowCount(), 1);
    EXPECT_DOUBLE_EQ(w.Modello->value(0, "SC1").toDouble(), 30);
    // Total of SC1 30 and SC2 5: 100 - 70 x 0.95 = 33.5.
    EXPECT_NEAR(w.Modello->value(0, "SCACC").toDouble(), 33.5, 0.01);

    // The words are values of the statement, never part of its text.
    QStringList parole;
    // The words come back upper-cased, and the quote stays inside a word rather than being escaped
    // into the text.
    const QString sql = TWSchedaScontiBrenit::IstruzioneRicerca("BRENTI", "a'b 12", &parole);
    EXPECT_EQ(parole, (QStringList{"A'B", "12"}));
    EXPECT_FALSE(sql.contains("A'B"));
    EXPECT_TRUE(sql.startsWith("SELECT * FROM ELENCOSCONTIBRENTI WHERE "));
    EXPECT_TRUE(sql.endsWith(" ORDER BY RAGSOC, DESCSCO"));
    // An edition containing a space forms no view name, so no statement is built.
    EXPECT_TRUE(TWSchedaScontiBrenit::IstruzioneRicerca("BR ENTI", "", nullptr).isEmpty());
}

TEST_F(SmallWindows, DiscountWindowReportsADatabaseError) {
    const QString vecchio = db_->dm()->Progetto;
    for (const char* edizione : {"ZELVO", "BR;X"}) { // no such view; a code that forms no name
        db_->dm()->Progetto = edizione;
        messages_.clear();
        TWSchedaScontiBrenit w;
        w.show();
        // Each failure shows exactly one message and leaves the grid empty, without crashing.
        EXPECT_EQ(messages_.size(), 1) << edizione;
        EXPECT_EQ(w.Modello->rowCount(), 0);
    }
    // Restored so later tests see the edition set up by the suite.
    db_->dm()->Progetto = vecchio;
}

TEST_F(SmallWindows, DiscountWindowExportsAWorkbook) {
    TWSchedaScontiBrenit w;
    w.show();
    w.EdFiltro->setText("abc");
    // "abc" leaves four rows: both ABC ELETTRICA classes, abcd lampade and the VARIE class coded
    // ABC.
    w.BCercaClick();

    // Cancelled: nothing written, nothing opened.
    risposta_.clear();
    // Cancelled, so only the request is checked.
    w.BExcel->click();
    ASSERT_EQ(richieste_.size(), 1u);
    EXPECT_EQ(richieste_[0].fileName, "SCHEDASCONTI.xls");
    EXPECT_EQ(richieste_[0].folder, desktop());
    EXPECT_EQ(richieste_[0].filterDescription, "Cartella MS Excel");
    EXPECT_TRUE(aperti_.isEmpty());

    // An existing file of the chosen name is replaced.
    QTemporaryDir out;
    const QString file = out.filePath("SCHEDASCONTI.xls");
    // Old content the export must replace, not append to.
    scriviFile(file, "vecchio contenuto");
    risposta_ = file;
    w.BExcel->click();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    // The written file is opened once, by way of the hook.
    EXPECT_EQ(aperti_, QStringList{file});
    kv::XlsReader r;
    ASSERT_EQ(r.open(file), "");
    ASSERT_EQ(r.rowCount(), 5); // the captions and four rows
    ASSERT_EQ(r.columnCount(), 10);
    // The grid's captions head the columns.
    EXPECT_EQ(r.cellText(0, 0), "Cod. marca");
    EXPECT_EQ(r.cellText(0, 9), "sconto tot.");
    EXPECT_EQ(r.cellText(1, 1), "ABC ELETTRICA");
    EXPECT_EQ(r.cellText(1, 3), "CAVI 12 POLI");
    // Discounts are written as numbers, not text.
    EXPECT_EQ(r.cellType(1, 4), kv::XlsReader::CellType::Number);
    EXPECT_DOUBLE_EQ(r.number(1, 4), 30);
    // Row 3 is the third data row in the grid's order: CAVI, INTERRUTTORI, then abcd lampade.
    EXPECT_EQ(r.cellText(3, 3), "abcd lampade");

    // A hidden column is left out.
    w.GViewScontiBrenti->columnByFieldName("CODFOR")->setVisible(false);
    // An empty result means success; any other text is the error.
    ASSERT_EQ(TWSchedaScontiBrenit::EsportaGrigliaXLS(w.GViewScontiBrenti, file), "");
    ASSERT_EQ(r.open(file), "");
    EXPECT_EQ(r.columnCount(), 9);
    EXPECT_EQ(r.cellText(0, 0), "Ragione sociale");

    // Rows beyond a sheet's capacity continue on the next sheet, under the captions again.
    ASSERT_EQ(TWSchedaScontiBrenit::EsportaGrigliaXLS(w.GViewScontiBrenti, file, 3), "");
    ASSERT_EQ(r.open(file), "");
    ASSERT_EQ(r.sheetCount(), 2);
    EXPECT_EQ(r.rowCount(), 4);
    ASSERT_TRUE(r.selectSheet(1));
    EXPECT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.cellText(0, 0), "Ragione sociale");
    // With CODFOR hidden, column 2 is the description, so the fourth row's VARIE lands here.
    EXPECT_EQ(r.cellText(1, 2), "VARIE");

    // An empty grid still gives a workbook with the captions.
    w.EdFiltro->setText("NESSUNA_RIGA");
    // No row matches this filter, so the export receives an empty grid.
    w.BCercaClick();
    ASSERT_EQ(TWSchedaScontiBrenit::EsportaGrigliaXLS(w.GViewScontiBrenti, file), "");
    ASSERT_EQ(r.open(file), "");
    EXPECT_EQ(r.rowCount(), 1);
}

// The Excel button's chooser opens on the desktop, made first when it is missing: the default
// ~/Desktop, or the folder the user's folders file names.
TEST_F(SmallWindows, DiscountWindowChooserStartsOnTheDesktopMadeWhenMissing) {
    const QString casa = home_->path();
    const QString cartelleUtente = casa + "/.config/user-dirs.dirs";
    const struct {
        const char* caso;
        const char* cartelleUtente; // ~/.config/user-dirs.dirs, none when null
        const char* desktop;
    } casi[] = {
        {"the default desktop", nullptr, "Desktop"},
        {"the desktop the user's folders name", "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n", "Scrivania"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        // Removed each time so the previous case's folders file does not carry over.
        QFile::remove(cartelleUtente);
        if (c.cartelleUtente) scriviFile(cartelleUtente, c.cartelleUtente);
        const QString atteso = casa + "/" + c.desktop;
        // Succeeds even when the folder is already missing, so the button must make it.
        ASSERT_TRUE(QDir(atteso).removeRecursively());
        // The lookup returns the path even while the folder does not exist.
        ASSERT_EQ(desktop(), atteso);
        TWSchedaScontiBrenit w;
        w.show();
        richieste_.clear();
        risposta_.clear();
        kvtest::Clicca(w.BExcel);
        ASSERT_EQ(richieste_.size(), 1u);
        EXPECT_EQ(richieste_[0].folder, atteso);
        // The folder must exist by the time the chooser asks for it.
        EXPECT_TRUE(QFileInfo(atteso).isDir()) << "the desktop was not made";
        EXPECT_EQ(richieste_[0].fileName, "SCHEDASCONTI.xls");
        EXPECT_TRUE(aperti_.isEmpty());
    }
    // The default folders file and ~/Desktop are put back for the tests that follow.
    QFile::remove(cartelleUtente);
    QDir().mkpath(casa + "/Desktop");
}

TEST_F(SmallWindows, DiscountWindowPrintPreviewTitle) {
    TWSchedaScontiBrenit w;
    w.show();
    QString titolo;
    // Fires inside the preview's modal loop; if no modal window is active, the title stays empty
    // and the check fails.
    QTimer::singleShot(50, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            titolo = m->windowTitle();
            m->close();
        }
    });
    // The click returns only after the timer has closed the preview.
    w.BStampa->click();
    EXPECT_EQ(titolo, "Tabella sconti BRENTI");
}

TEST_F(SmallWindows, ToolbarOpensOneDiscountWindow) {
    TWMainListini m;
    m.B5Brenti->click();
    // The global is the only handle to the window the toolbar opened.
    QPointer<TWSchedaScontiBrenit> w = WSchedaScontiBrenit;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), &m);
    EXPECT_TRUE(w->isVisible());
    // The five rows of the view, so the first show has already run the search.
    EXPECT_EQ(w->Modello->rowCount(), 5);
    w->hide();
    // A hidden window is shown again rather than replaced.
    m.DoSchedaSconti();
    EXPECT_EQ(WSchedaScontiBrenit, w);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // Closing clears the global at once, while the object itself goes only after deferred
    // deletions run.
    EXPECT_FALSE(WSchedaScontiBrenit);
    scarica();
    EXPECT_FALSE(w);
    // With the old window gone, a new one is made.
    m.DoSchedaSconti();
    ASSERT_TRUE(WSchedaScontiBrenit);
    EXPECT_NE(WSchedaScontiBrenit.data(), nullptr);
    // Closed so the global is cleared before the main window is destroyed.
    WSchedaScontiBrenit->close();
}
