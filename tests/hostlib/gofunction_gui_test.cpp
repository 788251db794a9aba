// The command interface of the main window, in process: every command of GoFunction with its
// arguments, answers and error policy, names in any case and unknown names; and the host
// exports that need no window (the extended layout of 2014, the file conversion).
#include "database/UHostEsporta.h"
#include "database/UHostQuery.h"
#include "hostlib/OrvikLis.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListini_Host.h"
#include "platform/data/FetchFaults.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/NavBar.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/MessageDlg.h"
#include "platform/text/FixedWidth.h"
#include "platform/text/Win1252.h"
#include "tests/support/CsvPython.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QWindow>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

// Lets gtest print a QString as quoted text in failure messages; it sits in the global namespace
// beside QString so argument-dependent lookup finds it.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Wraps the elements in a QVariantList inside a QVariant, the argument form GoFunction takes, so
// V({1}) is a one-element list and V({}) an empty list.
QVariant V(std::initializer_list<QVariant> v) { return QVariantList(v); }

// Reads the whole file, decodes it as Windows-1252 and splits it on CR LF, dropping empty parts so
// a final line break adds no entry; a file that cannot be opened yields the single entry
// "<manca>", so an expected empty list or an expected content fails instead of matching.
QStringList righe(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<manca>")};
    return kv::fromWin1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The ASSERT only leaves this helper, so a failed open is reported but the calling test goes on.
void scriviFile(const QString& percorso, const QByteArray& testo) {
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testo);
}

// Binds the i-th value to the placeholder :Vi, so a statement may use one placeholder several
// times, as :V6 for both net prices in articolo; a failed statement reports the SQL and the
// database error.
void esegui(kv::SqlDatabase& db, const QString& sql, const QVariantList& valori = {}) {
    kv::SqlQuery q(db, sql);
    for (int i = 0; i < valori.size(); ++i) q.bindValue(QStringLiteral("V") + QString::number(i), valori.at(i));
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().toStdString();
}

// Inserts into the table named MET_ plus the first letter of the code, with SIGLA as its first
// three characters and CODICE as the rest: "QZX100" goes to MET_Q as QZX and 100, and "ABB7" to
// MET_A as ABB and 7; both net prices are 0.7 of the public price, so 100 gives 70.
void articolo(kv::SqlDatabase& db, const QString& siglacodice, double prezzo, const QString& descrizione) {
    esegui(db,
           QStringLiteral("INSERT INTO MET_") + siglacodice.left(1) +
               QStringLiteral(" (SIGLACODICE, SIGLA, CODICE, EAN, DESCRIZIONE, UM, NPEZZI, PRZPUBBLICO, PRZNETTOBASE, "
                              "PRZNETTISSIMO, RAEE, QTARAEE, ULTAGGIORNAMENTO, COD_FAMSCO, FAMSCO, PRODUTTORE) VALUES "
                              "(:V0, :V1, :V2, :V3, :V4, 'PZ', 10, :V5, :V6, :V6, 0.5, 3, :V7, 'F1', 'FAMIGLIA UNO', "
                              "'QUORZ')"),
           {siglacodice, siglacodice.left(3), siglacodice.mid(3), QStringLiteral("8001234567890"), descrizione, prezzo,
            prezzo * 0.7, QDate(2014, 3, 1)});
}

// Fixture for the commands: one database for the whole suite, with a fresh window, a fresh
// temporary folder and a message hook for each test.
class Comandi : public ::testing::Test {
protected:
    // Builds the shared catalogue once: groups QZX and ABB under LISTINI_METEL, two QZX articles
    // and one ABB article, and the discount sheet BASE, which names only QZX.
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase(QStringLiteral("BRENTI"));
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        kv::SqlDatabase& db = t_->db();
        for (const char* s : {"QZX", "ABB"})
            esegui(db, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('LISTINI_METEL', :V0, 'x')"),
                   {QString::fromLatin1(s)});
        articolo(db, QStringLiteral("QZX100"), 100, QStringLiteral("INTERRUTTORE MAGNETOTERMICO 1P"));
        // Sixty characters, the last ten being 0123456789, so a test can check that the layouts
        // cut the description to 50.
        articolo(db, QStringLiteral("QZX300"), 1234.5, QString(60, QLatin1Char('D')).replace(50, 10, QStringLiteral("0123456789")));
        articolo(db, QStringLiteral("ABB7"), 5, QStringLiteral("TASTO"));
        ASSERT_EQ(InserisciSchedaSconti(db, QStringLiteral("BASE;LISTINI_METEL;QZX;;;;0;0;0;0;0;4000;S;0;0;0;0;0;1000;N;"
                                                           "0;0;0;0;0;2500;|")),
                  QStringLiteral("OK"));
    }
    // Runs after every test of the suite, so the data that tests add to the shared database must
    // be removed by the tests themselves.
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    // The hook answers every message box with 1, so no dialog waits for a user; it is installed
    // before the window is built, so the window's own messages are answered too.
    void SetUp() override {
        previous_ = kv::setMessageDlgHook([](const kv::MessageRequest&) { return 1; });
        w_ = std::make_unique<TWMainListini>(nullptr, 0);
    }
    // Close is enabled again before the window is destroyed, because
    // WindowCommandsSwallowTheirErrors disables it; the previous message hook is restored last.
    void TearDown() override {
        w_->CloseDisabled = false;
        w_.reset();
        kv::setMessageDlgHook(previous_);
    }
    // Sends one command by name through the window's command interface, exactly as the host would.
    QVariant go(const QString& nome, QVariant a) { return w_->GoFunction(nome, a); }
    // A path inside this test's own temporary folder; the folder is a fixture member, so every
    // test starts with an empty one.
    QString file(const QString& nome) const { return dir_.path() + QLatin1Char('/') + nome; }

    // Shared by every test and every fixture instance, set in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline kvtest::TestDatabase* t_ = nullptr;
    std::unique_ptr<TWMainListini> w_;
    kv::MessageHandler previous_;
    QTemporaryDir dir_;
};

// Window commands give back no value and ignore a malformed argument instead of throwing; command
// names match in any letter case.
TEST_F(Comandi, WindowCommandsSwallowTheirErrors) {
    // HIDESHOW answers an invalid QVariant, and 1 shows the window.
    EXPECT_FALSE(go("HIDESHOW", V({1})).isValid());
    EXPECT_TRUE(w_->isVisible());
    go("hideshow", V({0}));
    EXPECT_FALSE(w_->isVisible());
    go("HideShow", V({"1"}));
    EXPECT_TRUE(w_->isVisible()) << "the text 1 equals the integer 1";
    // A text that is not a number, an empty list and a bare value that is not a list all leave the
    // window visible and give no answer.
    for (const QVariant& a : {V({"abc"}), V({}), QVariant(QStringLiteral("x"))}) {
        EXPECT_FALSE(go("HIDESHOW", a).isValid());
        EXPECT_TRUE(w_->isVisible());
    }

    // SETSTATE 2 maximizes the window and 3 restores it; 4 and a text leave the restored state as
    // it was.
    go("SETSTATE", V({2}));
    EXPECT_TRUE(w_->windowState() & Qt::WindowMaximized);
    go("setstate", V({3}));
    EXPECT_FALSE(w_->windowState() & Qt::WindowMaximized);
    go("SETSTATE", V({4}));
    go("SETSTATE", V({"x"}));
    EXPECT_EQ(w_->windowState(), Qt::WindowNoState);

    // With only two elements, Top and Left become 10 and 20 and Height and Width keep -1.
    go("SETPOSITION", V({10, 20}));
    EXPECT_EQ((std::array{w_->__Top, w_->__Left, w_->__Height, w_->__Width}), (std::array{10, 20, -1, -1}));
    // An element that is not an integer is stored as -1, so the earlier Top of 10 becomes -1 while
    // the other three take 5, 600 and 800.
    go("SetPosition", V({"x", 5, 600, 800}));
    EXPECT_EQ((std::array{w_->__Top, w_->__Left, w_->__Height, w_->__Width}), (std::array{-1, 5, 600, 800}));

    // The menu panel gets a height of 32 when shown and 0 when hidden; an empty list leaves it
    // hidden.
    go("SETMENUVISIBLE", V({1}));
    EXPECT_TRUE(w_->MenuVisibile);
    EXPECT_EQ(w_->Pmenu->height(), 32);
    go("setmenuvisible", V({0}));
    EXPECT_FALSE(w_->MenuVisibile);
    EXPECT_EQ(w_->Pmenu->height(), 0);
    go("SETMENUVISIBLE", V({}));
    EXPECT_FALSE(w_->MenuVisibile);

    // The value 2 collapses the navigator and 1 expands it again.
    go("SETELENCOVISIBLE", V({2}));
    EXPECT_TRUE(w_->NavigatoreCollassato());
    go("SETELENCOVISIBLE", V({"abc"}));
    EXPECT_TRUE(w_->NavigatoreCollassato()) << "an element that does not compare changes nothing";
    go("SETELENCOVISIBLE", V({1}));
    EXPECT_FALSE(w_->NavigatoreCollassato());

    // After this command close() refuses, which is why TearDown enables closing again.
    EXPECT_FALSE(go("DISABLECLOSEBUTTON", V({})).isValid());
    EXPECT_TRUE(w_->CloseDisabled);
    EXPECT_FALSE(w_->close());
}

// Data commands answer text or numbers, and unlike the window commands they throw ErroreOrvikLis
// when an argument is missing.
TEST_F(Comandi, ListsCodesAndSearches) {
    EXPECT_TRUE(go("GETELENCOLISTINI", {}).toString().contains("LISTINI_METEL;"));
    EXPECT_EQ(go("CODICE2SIGLA", V({"LISTINI_METEL", "QZX3"})).toString(), "QZX");
    EXPECT_EQ(go("codice2sigla", V({"LISTINI_METEL", "NOPE"})).toString(), "");
    // The two groups come back sorted and joined with ";", ABB before QZX; an unknown group gives
    // an empty text.
    EXPECT_EQ(go("LISTINO2SIGLE", V({"LISTINI_METEL"})).toString(), "ABB;QZX") << "partition A before Q";
    EXPECT_EQ(go("LISTINO2SIGLE", V({"NESSUNO"})).toString(), "");
    EXPECT_THROW(go("LISTINO2SIGLE", V({})), ErroreOrvikLis);

    // A name that only begins like a command is no command: it changes nothing.
    const bool visibile = w_->isVisible();
    // An unknown name answers the text "Procedura/Funzione <name> non implementata." and has no
    // side effect on the window.
    EXPECT_EQ(go("SHOW_NOT_A_COMMAND", V({})).toString(), "Procedura/Funzione SHOW_NOT_A_COMMAND non implementata.");
    EXPECT_EQ(w_->isVisible(), visibile);
    // The window is shown first, then INTERROGA opens a page whose object name is OFFICEPAGE_
    // followed by the group.
    go("HIDESHOW", V({1}));
    EXPECT_FALSE(go("INTERROGA", V({"LISTINI_METEL", "QZX"})).isValid());
    EXPECT_NE(w_->PaginaPrinc->findChild<QWidget*>("OFFICEPAGE_LISTINI_METEL"), nullptr);
    EXPECT_FALSE(go("INTERROGA", V({"LISTINI_METEL"})).isValid()) << "swallowed";

    // Three lines: a header and the two QZX articles.
    EXPECT_EQ(go("ESTRAI", V({"LISTINI_METEL", "QZX", "CSV", file("e.txt")})).toString(), "OK");
    EXPECT_EQ(righe(file("e.txt")).size(), 3);
    // With the format and file missing, ESTRAI answers nothing instead of throwing.
    EXPECT_FALSE(go("ESTRAI", V({"LISTINI_METEL", "QZX"})).isValid());

    // The XML answer holds one <RIGA> element for each of the two QZX articles.
    EXPECT_EQ(go("ESTRAI_XML", V({"LISTINI_METEL", "QZX", ""})).toString().count("<RIGA>"), 2);
    EXPECT_FALSE(go("ESTRAI_XML", V({"LISTINI_METEL"})).isValid());
    // The fourth argument names the field to search: CODICE finds both QZX articles, and descr
    // finds nothing, so the answer is empty.
    EXPECT_EQ(go("ESTRAI_XML2", V({"LISTINI_METEL", "", "QZX", "CODICE"})).toString().count("<RIGA>"), 2);
    EXPECT_EQ(go("estrai_xml2", V({"LISTINI_METEL", "", "QZX", "descr"})).toString(), "");
    EXPECT_FALSE(go("ESTRAI_XML2", V({})).isValid());

    // Without a file the count is -1; with a file it is 1.
    EXPECT_EQ(go("GETSIGLEPRODUTTORI", V({})).toInt(), -1);
    EXPECT_EQ(go("GETSIGLEPRODUTTORI", V({file("p.txt")})).toInt(), 1);
    EXPECT_EQ(go("GETSIGLEPRODUTTORINOMETEL", V({})).toInt(), -1);
    EXPECT_EQ(go("GetSigleProduttoriNoMetel", V({file("n.txt")})).toInt(), 1);
    // The empty list also shows the file was written, since a missing file would read as
    // "<manca>".
    EXPECT_TRUE(righe(file("n.txt")).isEmpty()) << "the catalogue has only Metel lists";
}

// Discount sheets and the exports that apply one, plus the file conversion.
TEST_F(Comandi, DiscountSheetsAndExports) {
    const QString schede = go("GETELENCOSCHEDESCO", {}).toString();
    // BASE is the only sheet, the one made in SetUpTestSuite.
    EXPECT_EQ(schede, "BASE;") << "the module made no default rows: the catalogue was empty then";
    // A missing argument and a destination in a folder that does not exist both throw.
    EXPECT_THROW(go("GETELENCOSCHEDESCO_CSV", V({})), ErroreOrvikLis);
    EXPECT_THROW(go("GETELENCOSCHEDESCO_CSV", V({file("manca/s.csv")})), ErroreOrvikLis);
    EXPECT_EQ(go("GETELENCOSCHEDESCO_CSV", V({file("s.csv")})).toString(), "OK");
    EXPECT_EQ(righe(file("s.csv")), QStringList{"BASE"});

    // Header plus the two QZX articles priced with the BASE sheet.
    EXPECT_EQ(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "QZX", "CSV", file("x.csv"), "BASE"})).toString(), "OK");
    EXPECT_EQ(righe(file("x.csv")).size(), 3);
    EXPECT_EQ(go("ESPORTASIGLACONSCHEDA_PLARKO", V({"LISTINI_METEL", "QZX", "TXT", file("p.txt"), ""})).toString(), "OK");
    // A group with no articles still answers OK but creates no file.
    EXPECT_EQ(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "NOPE", "CSV", file("y.csv"), ""})).toString(), "OK");
    EXPECT_FALSE(QFile::exists(file("y.csv"))) << "no articles, no file";
    // A missing destination folder answers "ERRORE", while a missing fifth argument throws.
    EXPECT_EQ(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "QZX", "CSV", file("manca/x.csv"), ""})).toString(), "ERRORE");
    EXPECT_THROW(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "QZX", "CSV", file("z.csv")})), ErroreOrvikLis);
    // Even after the throwing call, the export's sheet context holds nothing.
    EXPECT_TRUE(DMQuillon->EsportaInBaseAScheda.isEmpty()) << "the export context is cleared";

    // The sheet's text is exported, renamed from BASE to NUOVA and inserted back as a new sheet,
    // which is then deleted.
    const QString testo = go("ESPORTASCHEDASCONTI", V({"BASE"})).toString();
    EXPECT_TRUE(testo.startsWith("BASE;LISTINI_METEL;QZX;")) << testo.toStdString();
    EXPECT_EQ(go("INSERISCISCHEDASCONTI", V({QString(testo).replace("BASE;", "NUOVA;")})).toString(), "OK");
    // Empty text inserts nothing and answers "NO"; deleting a sheet that does not exist answers
    // false.
    EXPECT_EQ(go("inseriscischedasconti", V({""})).toString(), "NO");
    EXPECT_EQ(go("ELIMINASCHEDASCONTI", V({"NUOVA"})), QVariant(true));
    EXPECT_EQ(go("ELIMINASCHEDASCONTI", V({"DEFAULT"})), QVariant(false));
    EXPECT_EQ(go("CREASCHEDASCONTIALVOLO", V({""})).toInt(), -1) << "an empty list makes no sheet";

    // A missing source answers its own error text and writes no target.
    EXPECT_EQ(go("ELABORAFILE", V({file("manca.txt"), file("t.txt")})).toString(), "ERRORE - SORGENTE NON ESISTENTE");
    // The source lines are "qzx1", an empty line, "ABB" and "-X"; the conversion turns them into
    // exactly two rows, QZX100 and ABB7, so "qzx1" matches QZX100 regardless of case but not
    // QZX300, and the empty line and "-X" add nothing.
    scriviFile(file("s.txt"), "qzx1\r\n\r\nABB\r\n-X\r\n");
    EXPECT_EQ(go("ElaboraFile", V({file("s.txt"), file("t.txt")})).toString(), "OK");
    const QStringList t = righe(file("t.txt"));
    ASSERT_EQ(t.size(), 2);
    // Texts are quoted, the integers NPEZZI and QTARAEE are bare, prices carry five decimals with
    // a comma (100,00000, and the net price 70,00000), and the date is written dd/mm/yyyy.
    EXPECT_EQ(t[0], "\"QZX100\";\"QZX\";\"100\";\"8001234567890\";\"INTERRUTTORE MAGNETOTERMICO 1P\";\"PZ\";10;"
                    "100,00000;0,00000;70,00000;0,00000;70,00000;0,50000;3;01/03/2014;\"F1\";\"FAMIGLIA UNO\";\"\";"
                    "\"\";\"QUORZ\";");
    EXPECT_TRUE(t[1].startsWith("\"ABB7\";"));
}

// Each export pointed at the database, its configuration, the running executable or the Archivio
// folder beside the database answers its failure value and leaves the target byte for byte as it
// was.
TEST_F(Comandi, ExportsToTheFilesTheProgramNeedsAnswerTheirFailureAndTouchNothing) {
    // The file's bytes, or "<manca>" when it cannot be read, so a target that is absent before
    // must also be absent after.
    auto impronta = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<manca>");
    };
    scriviFile(file("codici.txt"), "QZX\r\n");
    const QString archivio = QDir(t_->programDir()).filePath("Archivio/nuovo.csv"); // beside the database
    for (const QString& f : {t_->databasePath(), t_->configPath(), QCoreApplication::applicationFilePath(), archivio}) {
        SCOPED_TRACE(f.toStdString());
        const QByteArray prima = impronta(f);
        EXPECT_EQ(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "QZX", "CSV", f, "BASE"})).toString(), "ERRORE");
        EXPECT_EQ(go("ESPORTASIGLACONSCHEDA_PLARKO", V({"LISTINI_METEL", "QZX", "TXT", f, ""})).toString(), "ERRORE");
        EXPECT_EQ(go("ESTRAI", V({"LISTINI_METEL", "QZX", "CSV", f})).toString(), "ERR");
        EXPECT_EQ(go("GETSIGLEPRODUTTORI", V({f})).toInt(), -1);
        EXPECT_EQ(go("GETSIGLEPRODUTTORINOMETEL", V({f})).toInt(), -1);
        EXPECT_EQ(go("GETELENCOSCHEDESCO_CSV", V({f})).toString(), "ERRORE");
        // Unlike the other exports, the conversion throws when it refuses a target.
        EXPECT_THROW(go("ELABORAFILE", V({file("codici.txt"), f})), ErroreOrvikLis);
        EXPECT_EQ(impronta(f), prima);
    }
    // The database still answers.
    EXPECT_EQ(go("LISTINO2SIGLE", V({"LISTINI_METEL"})).toString(), "ABB;QZX");
}

// A fetch that fails on the way is answered as each command's failure (never as its success
// with the rows read before it), and the earlier file stays.
TEST_F(Comandi, AFetchThatFailsIsAnsweredAsTheCommandsFailure) {
    // Each case arms a failing fetch in a query holding the case's text, runs the command against
    // a file that already holds one line, and checks the answer, the untouched file and that no
    // other file was left beside it.
    scriviFile(file("codici.txt"), "QZX\r\n");
    const QString articoli = QStringLiteral("SELECT * FROM MET_Q WHERE");
    struct Caso {
        const char* comando;
        std::function<QVariant(const QString&)> argomenti; // from the destination file
        QString guasto;
        std::function<bool(const QVariant&)> fallita;
        int riga = 2; // the fetch that fails
    };
    // Builds a predicate that accepts only an answer equal to the given text.
    auto testo = [](const char* t) { return [t](const QVariant& r) { return r.toString() == QLatin1String(t); }; };
    auto nessunaRisposta = [](const QVariant& r) { return !r.isValid(); };
    // Row 2 fails after one article has been read, so a command that answered success with partial
    // rows, or wrote them, would fail the checks; GETSIGLEPRODUTTORI fails on its first fetch.
    const std::vector<Caso> casi = {
        {"ESTRAI", [](const QString& f) { return V({"LISTINI_METEL", "QZX", "CSV", f}); }, articoli, testo("ERR")},
        {"ESTRAI", [](const QString& f) { return V({"LISTINI_METEL", "QZX", "TXT", f}); }, articoli, testo("ERR")},
        {"ESTRAI_XML", [](const QString&) { return V({"LISTINI_METEL", "QZX", ""}); }, articoli, nessunaRisposta},
        {"ESTRAI_XML", [](const QString&) { return V({"LISTINI_METEL", "QZX", "BASE"}); }, articoli, nessunaRisposta},
        {"ESTRAI_XML2", [](const QString&) { return V({"LISTINI_METEL", "", "QZX", "CODICE"}); }, articoli, nessunaRisposta},
        {"ESPORTASIGLACONSCHEDA", [](const QString& f) { return V({"LISTINI_METEL", "QZX", "CSV", f, "BASE"}); }, articoli,
         testo("ERRORE")},
        {"ESPORTASIGLACONSCHEDA_PLARKO", [](const QString& f) { return V({"LISTINI_METEL", "QZX", "TXT", f, ""}); },
         articoli, testo("ERRORE")},
        {"ESPORTASIGLACONSCHEDA", [](const QString& f) { return V({"LISTINI_METEL", "QZX", "CSV", f, "BASE"}); },
         QStringLiteral("FROM SCHEDESCONTO WHERE IDSCHEDA"), testo("ERRORE")},
        {"GETSIGLEPRODUTTORI", [](const QString& f) { return V({f}); }, QStringLiteral("from AZIENDEMETEL"),
         [](const QVariant& r) { return r.toInt() == -1; }, 1},
        {"GETELENCOSCHEDESCO_CSV", [](const QString& f) { return V({f}); }, QStringLiteral("from SCHEDESCONTO"),
         testo("ERRORE")},
        {"GETELENCOLISTINI", [](const QString&) { return QVariant(); }, QStringLiteral("from ELENCOLIS"),
         testo("\"errore\"")},
        {"GETELENCOSCHEDESCO", [](const QString&) { return QVariant(); }, QStringLiteral("from SCHEDESCONTO"),
         testo("\"errore\"")},
    };
    int n = 0;
    for (const Caso& c : casi) {
        // Every case writes a file of its own, guasto1.txt, guasto2.txt and on, so one case's
        // output cannot mask another.
        const QString f = file(QStringLiteral("guasto%1.txt").arg(++n));
        SCOPED_TRACE(std::string(c.comando) + " " + c.guasto.toStdString());
        scriviFile(f, "the earlier file\r\n");
        // Armed for this call only and cleared at once afterwards, before any check can stop the
        // loop, so later calls and the success run read normally.
        kv::fb::setFetchFault(c.guasto, c.riga);
        QVariant risposta;
        // These commands answer their failure as a value; none may throw.
        EXPECT_NO_THROW(risposta = go(QString::fromLatin1(c.comando), c.argomenti(f)));
        kv::fb::setFetchFault(QString(), 0);
        EXPECT_TRUE(c.fallita(risposta)) << risposta.toString().toStdString();
        EXPECT_EQ(righe(f), QStringList{"the earlier file"});
        // Counting every file, hidden ones included, whose name contains the destination's name
        // shows that no temporary or partial copy was left beside it.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(f).fileName()).size(), 1);
        // Without the fault the same command answers its success.
        const QVariant bene = go(QString::fromLatin1(c.comando), c.argomenti(f));
        EXPECT_FALSE(c.fallita(bene)) << bene.toString().toStdString();
    }
    // The file conversion raises to the host.
    kv::fb::setFetchFault(QStringLiteral("SIGLACODICE starting with"), 1);
    scriviFile(file("conv.txt"), "the earlier file\r\n");
    EXPECT_THROW(go("ELABORAFILE", V({file("codici.txt"), file("conv.txt")})), ErroreOrvikLis);
    kv::fb::setFetchFault(QString(), 0);
    EXPECT_EQ(righe(file("conv.txt")), QStringList{"the earlier file"});
}

// The selection table is filled by hand, so GETSELEZIONATI and DESELEZIONAARTICOLO see a row
// without any window action.
TEST_F(Comandi, SelectionAndUnknownNames) {
    EXPECT_EQ(go("GETSELEZIONATI", {}).toString(), "");
    kv::MemTable& sel = DMQuillon->Selezione->TMemSelezionati;
    // The table may be closed in a fresh module, and append needs it open.
    if (!sel.isOpen()) sel.open();
    sel.append();
    sel.setValue("SIGLACODICE", "QZX100");
    sel.setValue("SIGLA", "QZX");
    sel.setValue("LISTINO_PROVENIENZA", "LISTINI_METEL");
    sel.post();
    EXPECT_EQ(go("GETSELEZIONATI", {}).toString().count("<RIGA>"), 1);
    // Deselecting with the wrong group answers OK but removes nothing, because the group and the
    // code must both match.
    EXPECT_EQ(go("DESELEZIONAARTICOLO", V({"ALTRO", "QZX100"})).toString(), "OK");
    EXPECT_EQ(sel.recordCount(), 1) << "both keys must match";
    EXPECT_EQ(go("deselezionaarticolo", V({"LISTINI_METEL", "QZX100"})).toString(), "OK");
    EXPECT_EQ(sel.recordCount(), 0);
    EXPECT_THROW(go("DESELEZIONAARTICOLO", V({"LISTINI_METEL"})), ErroreOrvikLis);

    // Names are matched as given: a trailing blank makes HIDESHOW unknown, and an empty name gets
    // the same answer with nothing between the two blanks.
    EXPECT_EQ(go("HIDESHOW ", V({1})).toString(), "Procedura/Funzione HIDESHOW  non implementata.");
    EXPECT_EQ(go("Nessuno", QVariant(3)).toString(), "Procedura/Funzione Nessuno non implementata.");
    EXPECT_EQ(go("", {}).toString(), "Procedura/Funzione  non implementata.");
}

// Bulk pricing on an in-memory table; the result fields SIGLACODICE, PREZZOVENDITA and SCHEDA are
// read back though the table is built with only LISTINO and ARTICOLO.
TEST_F(Comandi, BulkPricingOfAFewArticles) {
    kv::MemTable T(QStringLiteral("T"));
    T.addField(kv::FieldDef::str(QStringLiteral("LISTINO"), 50));
    T.addField(kv::FieldDef::str(QStringLiteral("ARTICOLO"), 50));
    T.open();
    for (const char* a : {"QZX300", "NOPE1", "QZX100", "ABB7", "QZX100"})
        T.appendRowRaw({QStringLiteral("LISTINI_METEL"), QString::fromLatin1(a)});
    T.appendRowRaw({QStringLiteral("NESSUN_GRUPPO"), QStringLiteral("QZX100")});
    w_->CalcoloMassivo(T, QStringLiteral("BASE"));
    // Unlike ESPORTASIGLACONSCHEDA, which leaves the sheet context empty, CalcoloMassivo leaves
    // the sheet and the group set after it returns.
    EXPECT_EQ(DMQuillon->EsportaInBaseAScheda, "BASE") << "the context stays set";
    EXPECT_EQ(DMQuillon->EsportaInBaseAListino, "LISTINI_METEL");
    struct Atteso {
        const char* articolo;
        QVariant siglacodice, prezzoVendita, scheda;
    };
    // QZX300 costs 1234.5 × 0.6 × 0.9 × 1.25; QZX100 costs 100 × 0.6 × 0.9 × 1.25 = 67.5 with the
    // same factors; ABB7, not named by BASE, keeps 5.0 with an empty sheet; unknown articles and
    // unknown groups leave all three fields null.
    const Atteso attesi[] = {{"QZX300", "QZX300", 1234.5 * 0.6 * 0.9 * 1.25, "BASE"},
                             {"NOPE1", QVariant(), QVariant(), QVariant()},
                             {"QZX100", "QZX100", 67.5, "BASE"},
                             {"ABB7", "ABB7", 5.0, ""},
                             {"QZX100", "QZX100", 67.5, "BASE"},
                             {"QZX100", QVariant(), QVariant(), QVariant()}};
    ASSERT_EQ(T.recordCount(), 6);
    int i = 0;
    // Walks the rows in their original order, since each one is compared with attesi at the same
    // index.
    for (bool ok = T.first(); ok && !T.eof(); ok = T.next(), ++i) {
        const Atteso& a = attesi[i];
        EXPECT_EQ(T.text("ARTICOLO"), a.articolo) << i;
        EXPECT_EQ(T.value("SIGLACODICE"), a.siglacodice) << i;
        if (a.prezzoVendita.isValid())
            EXPECT_NEAR(T.number("PREZZOVENDITA"), a.prezzoVendita.toDouble(), 1e-5) << i;
        else
            EXPECT_TRUE(T.isNull("PREZZOVENDITA")) << i;
        EXPECT_EQ(T.value("SCHEDA"), a.scheda) << i;
    }
    // A table lacking the LISTINO and ARTICOLO fields makes CalcoloMassivo throw.
    kv::MemTable senzaCampi(QStringLiteral("X"));
    senzaCampi.addField(kv::FieldDef::str(QStringLiteral("CODICE"), 10));
    senzaCampi.open();
    EXPECT_THROW(w_->CalcoloMassivo(senzaCampi, QStringLiteral("BASE")), ErroreOrvikLis);
}

// The 2014 layout has fixed widths, 602 places per line, for the header and for each article row.
TEST_F(Comandi, ExtendedLayoutOf2014) {
    kelvara::OpzioniEstraiConScheda o;
    o.is_2014 = true;
    EXPECT_EQ(kelvara::EstraiConScheda(t_->db(), "LISTINI_METEL", "QZX", "TXT", file("e.txt"), "", o), "OK");
    const QStringList r = righe(file("e.txt"));
    ASSERT_EQ(r.size(), 3);
    for (const QString& l : r) EXPECT_EQ(l.size(), 602);
    auto sx = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
    auto dx = [](const QString& s, int w) { return s.rightJustified(w, ' '); };
    // The header puts each field's name in the field's own width, right-aligned for numeric
    // fields.
    EXPECT_EQ(r[0], sx("SIGLA", 5) + sx("CODICE", 16) + "Q" + sx("EAN", 35) + "Q" + sx("EANCONFEZIONE", 35) +
                        sx("DESCRIZIONE", 50) + "UM " + "NPEZZI" + dx("PRZPUBBLICO", 20) + " S_BASEACC" +
                        dx("PRZNETTOBASE", 20) + "S_EXTRAACC" + dx("PRZNETTISSIMO", 20) + "      RAEE" + "   QTARAEE" +
                        "ULTAGGIORN" + sx("COD_FAMSCO", 18) + sx("FAMSCO", 70) + sx("COD_FAMSTAT", 18) +
                        sx("FAMSTAT", 70) + sx("PRODUTTORE", 70) + "  PESORAME" + "KIT" + sx("STATO", 25) + "NLIS  " +
                        sx("DESCLIS", 30) + "DATALISTIN" + "DATADECORR");
    // Prices carry five implied decimals and digits only, so 100 is 10000000 and 70 is 7000000;
    // RAEE 0.5 gives 050 and QTARAEE 3 gives 300; the date is yyyymmdd, and a missing date is
    // written 18991230.
    EXPECT_EQ(r[1], sx("QZX", 5) + sx("100", 16) + " " + sx("8001234567890", 35) + " " + sx("", 35) +
                        sx("INTERRUTTORE MAGNETOTERMICO 1P", 50) + "PZ " + "    10" + dx("10000000", 20) + dx("000", 10) +
                        dx("7000000", 20) + dx("000", 10) + dx("7000000", 20) + dx("050", 10) + dx("300", 10) +
                        "  20140301" + sx("F1", 18) + sx("FAMIGLIA UNO", 70) + sx("", 18) + sx("", 70) +
                        sx("QUORZ", 70) + dx("000", 10) + "   " + sx("", 25) + sx("", 6) + sx("", 30) + "  18991230" +
                        "  18991230");
    // Place 93 is 5 + 16 + 1 + 35 + 1 + 35; the 60-character description is cut to its 50 leading
    // Ds.
    EXPECT_EQ(r[2].mid(93, 50), QString(50, QLatin1Char('D'))) << "a description of 60 is cut to 50";
    // Place 152 is 93 + 50 + 3 (UM) + 6 (NPEZZI); 1234.5 × 100000 gives 123450000.
    EXPECT_EQ(r[2].mid(152, 20), dx("123450000", 20)) << "1234.5 with 5 decimals, digits only";
}

// One article with negative prices, no date and a description holding a double quote and
// the separator, written in every layout of the export with a sheet.
TEST_F(Comandi, ExportLayoutsKeepEveryWidthAndSign) {
    // The article goes into MET_N, away from the suite's articles, and is deleted before the CSV
    // is read back.
    kv::SqlDatabase& db = t_->db();
    const QString descrizione = QString::fromUtf8("TUBO 1/2\" ; ROSSO");
    esegui(db,
           "INSERT INTO MET_N (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, UM, NPEZZI, PRZPUBBLICO, PRZNETTOBASE, "
           "PRZNETTISSIMO, RAEE, QTARAEE, COD_FAMSCO, FAMSCO, PRODUTTORE) VALUES ('NEG1', 'NEG', '1', :V0, 'PZ', 10, "
           "-3.25, -2.5, -2.5, 0.5, 3, 'F1', 'FAMIGLIA UNO', 'QUORZ')",
           {descrizione});
    auto sx = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
    auto dx = [](const QString& s, int w) { return s.rightJustified(w, ' '); };
    // A negative number: "-" in the field's first place, the digits right-aligned after it.
    auto neg = [](const QString& cifre, int w) { return "-" + cifre.rightJustified(w - 1, ' '); };
    // A digits-only field read back: an optional leading "-", then the digits (five decimals).
    auto leggi = [](const QString& campo) {
        // Strips the field, takes an optional leading "-", and divides the digits by 100000: "-
        // 325000" gives -3.25.
        const QString t = campo.trimmed();
        const bool meno = t.startsWith('-');
        return (meno ? -1 : 1) * t.mid(meno ? 1 : 0).trimmed().toLongLong() / 100000.0;
    };

    // The customer variant, fixed width: 26 columns, 670 places, a missing date as the day 0.
    kelvara::OpzioniEstraiConScheda cliente;
    // The customer layout writes the date as dd/mm/yyyy, so a missing date becomes 30/12/1899.
    cliente.variantePlarko = true;
    EXPECT_EQ(kelvara::EstraiConScheda(db, "LISTINI_METEL", "NEG", "TXT", file("c.txt"), "", cliente), "OK");
    const QStringList c = righe(file("c.txt"));
    ASSERT_EQ(c.size(), 2);
    // Place 211 is 5 + 25 + 50 + 50 + 70 + 3 + 8, where PRZPUBBLICO begins; the date sits at 309
    // after six prices of 15, and COD_FAMSCO at 319.
    const QString attesa = sx("NEG", 5) + sx("1", 25) + sx("", 50) + sx("", 50) + sx(descrizione, 70) + "PZ " +
                           dx("10", 8) + neg("325000", 15) + dx("000000", 15) + neg("250000", 15) + dx("000000", 15) +
                           neg("250000", 15) + dx("050000", 15) + dx("3", 8) + "30/12/1899" + sx("F1", 18) +
                           sx("FAMIGLIA UNO", 70) + sx("", 18) + sx("", 70) + sx("QUORZ", 70) + dx("000000", 15) +
                           dx("000000", 15) + sx("", 25) + sx("", 20) + dx("000000", 15) + neg("325000", 15);
    EXPECT_EQ(attesa.size(), 670);
    EXPECT_EQ(c[1], attesa);
    EXPECT_EQ(c[0].size(), 670);
    EXPECT_EQ(c[1].mid(319, 18), sx("F1", 18)) << "the columns after the date stay in place";
    EXPECT_DOUBLE_EQ(leggi(c[1].mid(211, 15)), -3.25);
    // The last 15 places repeat the public price.
    EXPECT_DOUBLE_EQ(leggi(c[1].mid(655, 15)), -3.25);

    // The standard list, fixed width: the prices after NPEZZI (from place 212).
    EXPECT_EQ(kelvara::EstraiConScheda(db, "LISTINI_METEL", "NEG", "TXT", file("s.txt"), ""), "OK");
    // The standard layout shares the customer layout's price places from 211 on.
    const QStringList st = righe(file("s.txt"));
    ASSERT_EQ(st.size(), 2);
    EXPECT_EQ(st[1].mid(211, 15), neg("325000", 15)); // PRZPUBBLICO
    EXPECT_EQ(st[1].mid(226, 15), dx("000000", 15));  // S_BASELISACC
    EXPECT_EQ(st[1].mid(241, 15), dx("000000", 15));  // S_BASEACC
    EXPECT_EQ(st[1].mid(256, 15), neg("250000", 15)); // PRZNETTOBASE
    EXPECT_DOUBLE_EQ(leggi(st[1].mid(211, 15)), -3.25);

    // The extended layout of 2014: places 153, 183 and 213, 20 wide.
    kelvara::OpzioniEstraiConScheda e2014;
    // The 2014 layout has 20-wide prices at 152, 182 and 212; ULTAGGIORN sits at 252, after the
    // 10-wide RAEE and QTARAEE.
    e2014.is_2014 = true;
    EXPECT_EQ(kelvara::EstraiConScheda(db, "LISTINI_METEL", "NEG", "TXT", file("e.txt"), "", e2014), "OK");
    const QStringList e = righe(file("e.txt"));
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].size(), 602);
    EXPECT_EQ(e[1].mid(152, 20), neg("325000", 20));
    EXPECT_EQ(e[1].mid(182, 20), neg("250000", 20));
    EXPECT_EQ(e[1].mid(212, 20), neg("250000", 20));
    EXPECT_EQ(e[1].mid(252, 10), "  18991230");
    EXPECT_DOUBLE_EQ(leggi(e[1].mid(152, 20)), -3.25);

    // Delimited: the quote inside the description is doubled, so a reader keeps the field whole.
    EXPECT_EQ(kelvara::EstraiConScheda(db, "LISTINI_METEL", "NEG", "CSV", file("d.csv"), "BASE"), "OK");
    // In the delimited file the inner double quote is written twice and the ";" stays inside the
    // quoted field.
    const QStringList d = righe(file("d.csv"));
    ASSERT_EQ(d.size(), 2);
    EXPECT_TRUE(d[1].contains("\"TUBO 1/2\"\" ; ROSSO\";")) << d[1].toStdString();
    EXPECT_TRUE(d[1].contains(";-3,25000;")) << d[1].toStdString();
    // The file conversion writes its texts the same way.
    scriviFile(file("neg.txt"), "NEG1\r\n");
    // The conversion quotes and doubles the quote in the same way.
    EXPECT_EQ(go("ELABORAFILE", V({file("neg.txt"), file("conv.txt")})).toString(), "OK");
    const QStringList conv = righe(file("conv.txt"));
    ASSERT_EQ(conv.size(), 1);
    EXPECT_TRUE(conv[0].contains("\"TUBO 1/2\"\" ; ROSSO\";")) << conv[0].toStdString();
    // Removed before the reader runs, so a skip or failed assertion below cannot leave the article
    // in the shared database.
    esegui(db, "DELETE FROM MET_N WHERE SIGLACODICE = 'NEG1'");
    QString errore;
    const auto letti = kvtest::LeggiCsvConPython(file("d.csv"), ';', &errore);
    // When the helper returns no value the test is skipped with its error text, since there is
    // nothing to compare.
    if (!letti) GTEST_SKIP() << errore.toStdString();
    ASSERT_EQ(letti->size(), 2) << errore.toStdString();
    // The trailing separator after the last of the 29 columns gives the reader an empty 30th
    // field.
    ASSERT_EQ(letti->at(1).size(), 30) << "29 columns, each followed by the separator";
    EXPECT_EQ(letti->at(1)[4], descrizione);
    // Field 7 is PRZPUBBLICO, with a comma and five decimals.
    EXPECT_EQ(letti->at(1)[7], "-3,25000");
    const auto convertiti = kvtest::LeggiCsvConPython(file("conv.txt"), ';', &errore);
    ASSERT_TRUE(convertiti.has_value());
    ASSERT_EQ(convertiti->size(), 1) << errore.toStdString();
    EXPECT_EQ(convertiti->at(0).value(4), descrizione);
}

// Writes the groups file and checks the dialogs behind ChiediSIGLA and ChiediListino.
TEST_F(Comandi, GroupsFileAndTheQuestionsNoCommandUses) {
    kv::SqlDatabase& db = t_->db();
    // Two LISTINO_X rows, one of them with the group's own importer, a group in lower case and a
    // group that shares LISTINO_X's importer.
    const QVariantList righeNuove[] = {{"LISTINO_X", "A", "OrvikLIS_LISTINO_X_LIS.EXE"},
                                       {"LISTINO_X", "B", "altro.exe"},
                                       {"Zeta", "Z", "orviklis_zeta_lis.exe"},
                                       {"ALTRO", "C", "OrvikLIS_LISTINO_X_LIS.EXE"}};
    for (const QVariantList& r : righeNuove)
        esegui(db, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, FILETIPO) VALUES (:V0, :V1, :V2)"), r);
    // A group loaded by its own importer comes first and once; the file replaces an older one.
    scriviFile(file("g.txt"), "VECCHIO\r\n");
    w_->GetElencoListini2(file("g.txt"));
    // LISTINO_X appears once and first, Zeta is written upper-case, and the older content is gone.
    EXPECT_EQ(righe(file("g.txt")), QStringList({"LISTINO_X", "ZETA", "ALTRO", "LISTINI_METEL"}));
    // The window's version reports nothing for a missing folder, while the library function
    // answers false.
    w_->GetElencoListini2(file("manca/g.txt")); // nothing to report
    EXPECT_FALSE(kelvara::GetElencoListini2(db, file("manca/g.txt")));
    // Removes the added groups so the shared catalogue is back to LISTINI_METEL alone.
    esegui(db, QStringLiteral("DELETE FROM ELENCOLIS WHERE GRUPPO <> 'LISTINI_METEL'"));

    std::vector<kv::InputRequest> chieste;
    std::optional<QVariant> risposta;
    // The hook records each request and answers the current value of risposta; an empty optional
    // stands for a cancelled dialog.
    const kv::InputHandler vecchio = kv::setInputDlgHook([&](const kv::InputRequest& r) {
        chieste.push_back(r);
        return risposta;
    });
    // The answer is upper-cased, so "qzx" gives "QZX".
    risposta = QVariant(QStringLiteral("qzx"));
    EXPECT_EQ(w_->ChiediSIGLA(QStringLiteral("abb"), 1), "QZX");
    EXPECT_EQ(w_->ChiediSIGLA(QString(), 2), "QZX");
    EXPECT_EQ(w_->ChiediListino(QStringLiteral("Rossi")), "QZX");
    risposta.reset();
    EXPECT_EQ(w_->ChiediListino(QStringLiteral("Rossi")), "") << "cancelled";
    kv::setInputDlgHook(vecchio);
    // Four requests: two from ChiediSIGLA and two from ChiediListino, the initial text upper-cased
    // in each, the title the application's name.
    ASSERT_EQ(chieste.size(), 4u);
    const char* istruzioni[] = {"Importa con sigla...", "Denominazione:", "Nominativo Grossista", "Nominativo Grossista"};
    const char* iniziali[] = {"ABB", "", "ROSSI", "ROSSI"};
    for (size_t i = 0; i < chieste.size(); ++i) {
        EXPECT_EQ(chieste[i].instruction, istruzioni[i]) << i;
        EXPECT_EQ(chieste[i].initial.toString(), iniziali[i]) << i;
        EXPECT_EQ(chieste[i].kind, kv::InputKind::Text) << i;
        EXPECT_EQ(chieste[i].title, QCoreApplication::applicationName()) << i;
    }
}

// AdattaAllEdizione with BRENTI sets the navigator to 250, hides the menu panel and shows
// Liveupdate1; with QUENDAREX it does the opposite and keeps the navigator's width.
TEST_F(Comandi, TheLibraryFitsTheWindowToItsEditionAndHost) {
    // The window is shown and events are processed first, so isVisible can report on Liveupdate1.
    w_->resize(1000, 600);
    w_->show();
    QCoreApplication::processEvents();
    kelvara::host::AdattaAllEdizione(*w_, QStringLiteral("BRENTI"));
    EXPECT_EQ(w_->LarghezzaNavigatore(), 250);
    EXPECT_TRUE(w_->Pmenu->isHidden());
    EXPECT_TRUE(w_->Liveupdate1->isVisible());
    // A second window that is never shown, so Liveupdate1 is not visible and the menu panel stays
    // shown.
    TWMainListini altra(nullptr, 0);
    const int larghezza = altra.LarghezzaNavigatore();
    kelvara::host::AdattaAllEdizione(altra, QStringLiteral("QUENDAREX"));
    EXPECT_FALSE(altra.Liveupdate1->isVisible());
    EXPECT_FALSE(altra.Pmenu->isHidden());
    EXPECT_EQ(altra.LarghezzaNavigatore(), larghezza);
    // Outside X11 a host window changes nothing.
    kelvara::host::AffidaAllOspite(altra, 12345);
    EXPECT_EQ(altra.windowHandle() ? altra.windowHandle()->transientParent() : nullptr, nullptr);
}

} // namespace

namespace {

// A text holding line breaks, tabs and other control characters is written into a fixed-width
// field with blanks in their place: each article stays one line of the layout's width, with
// its columns in place, in every TXT layout of the commands (extraction, the sheet export and
// its customer variant, the layout of 2014); a delimited file keeps the text as it is.
TEST_F(Comandi, ControlCharactersInAFixedWidthRowAreBlanks) {
    // Inserts an article whose description and family fields hold control characters, exports it
    // in four TXT forms and one CSV, and deletes it at the end.
    kv::SqlDatabase& db = t_->db();
    // Each control character becomes one blank, CR LF two, so both texts are 33 long and the
    // columns after them stay in place.
    const QString sporca = QStringLiteral("RIGA UNO\nRIGA DUE\tTAB\r\nFINE\x0b\x0c\x1f\x7f\x01X");
    const QString pulita = QStringLiteral("RIGA UNO RIGA DUE TAB  FINE     X");
    ASSERT_EQ(sporca.size(), pulita.size());
    // The C1 controls and the Unicode line and paragraph separators are blanks too (the
    // database keeps none of them: they are "?" there).
    EXPECT_EQ(kv::blankControls(QStringLiteral("A") + QChar(0x85) + QChar(0x2028) + QChar(0x2029) + QChar(0x9f) + u'B'),
              QStringLiteral("A    B"));
    // COD_FAMSCO holds a tab and FAMSCO a line break, so the family columns are checked as well.
    esegui(db,
           "INSERT INTO MET_C (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, UM, NPEZZI, PRZPUBBLICO, PRZNETTOBASE, "
           "PRZNETTISSIMO, COD_FAMSCO, FAMSCO, PRODUTTORE) VALUES ('CTL1', 'CTL', '1', :V0, 'PZ', 10, 2, 1, 1, :V1, :V2, "
           "'QUORZ')",
           {sporca, QStringLiteral("F\t1"), QStringLiteral("FAM\nIGLIA")});
    // A width or place of -1 means the check is skipped for that layout.
    struct Caso {
        const char* nome;
        std::function<QString(const QString&)> esporta;
        int larghezza; // of a row
        int descrizione; // place of the description, from 0
        int famiglia;    // place of COD_FAMSCO, from 0 (-1: not in the layout)
    };
    kelvara::OpzioniEstraiConScheda cliente;
    cliente.variantePlarko = true;
    kelvara::OpzioniEstraiConScheda e2014;
    e2014.is_2014 = true;
    // The standard sheet export and the customer variant put the description at 130, after 5 + 25
    // + 50 + 50; only the customer variant is checked at COD_FAMSCO, at 319.
    const Caso casi[] = {
        {"ESPORTASIGLACONSCHEDA",
         [&](const QString& f) { return go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "CTL", "TXT", f, "BASE"})).toString(); },
         -1, 130, -1},
        {"ESPORTASIGLACONSCHEDA_PLARKO",
         [&](const QString& f) { return go("ESPORTASIGLACONSCHEDA_PLARKO", V({"LISTINI_METEL", "CTL", "TXT", f, "BASE"})).toString(); },
         670, 130, 319},
        {"2014", [&](const QString& f) { return kelvara::EstraiConScheda(db, "LISTINI_METEL", "CTL", "TXT", f, "", e2014); }, 602,
         -1, -1},
        {"ESTRAI", [&](const QString& f) { return go("ESTRAI", V({"LISTINI_METEL", "CTL", "TXT", f})).toString(); }, -1, -1, -1},
    };
    for (const Caso& c : casi) {
        const QString f = file(QStringLiteral("ctl_%1.txt").arg(QLatin1String(c.nome)));
        // Each export writes its own file, named after the case.
        ASSERT_EQ(c.esporta(f), QStringLiteral("OK")) << c.nome;
        QFile in(f);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << c.nome;
        const QByteArray byte = in.readAll();
        // Exactly two lines, each ended by CR LF: no other line-ending or control byte at all.
        EXPECT_EQ(byte.count('\n'), 2) << c.nome;
        EXPECT_EQ(byte.count('\r'), 2) << c.nome;
        // Every other byte must be printable, 0x20 or above.
        for (char b : byte)
            EXPECT_TRUE(static_cast<unsigned char>(b) >= 0x20 || b == '\r' || b == '\n') << c.nome << ": byte " << int(b);
        const QStringList r = kv::fromWin1252(byte).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(r.size(), 2) << c.nome;
        // Whatever the layout's width, the article row must match the header's.
        EXPECT_EQ(r[1].size(), r[0].size()) << c.nome << ": the article row is as wide as the header";
        if (c.larghezza > 0) EXPECT_EQ(r[1].size(), c.larghezza) << c.nome;
        EXPECT_TRUE(r[1].contains(pulita)) << c.nome << ": " << r[1].toStdString();
        if (c.descrizione >= 0) EXPECT_EQ(r[1].mid(c.descrizione, 70), pulita.leftJustified(70, ' ')) << c.nome;
        if (c.famiglia >= 0) {
            EXPECT_EQ(r[1].mid(c.famiglia, 18), QStringLiteral("F 1").leftJustified(18, ' ')) << c.nome;
            EXPECT_EQ(r[1].mid(c.famiglia + 18, 70), QStringLiteral("FAM IGLIA").leftJustified(70, ' ')) << c.nome;
        }
    }
    // The standard layout's description sits after SIGLA (5), CODICE (25), EAN and EANCONFEZIONE (50 each).
    EXPECT_EQ(righe(file("ctl_ESPORTASIGLACONSCHEDA.txt")).value(1).mid(130, 70), pulita.leftJustified(70, ' '));

    // Delimited, the text stays as stored, inside its quotes.
    ASSERT_EQ(go("ESPORTASIGLACONSCHEDA", V({"LISTINI_METEL", "CTL", "CSV", file("ctl.csv"), "BASE"})).toString(), "OK");
    // The CSV keeps the raw line break and tab inside the quoted description.
    QFile csv(file("ctl.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("\"RIGA UNO\nRIGA DUE\tTAB"));
    // Removes the article from the shared database so later tests do not see group CTL.
    esegui(db, "DELETE FROM MET_C WHERE SIGLACODICE = 'CTL1'");
}

} // namespace

namespace {

// Every 32-bit integer is an integer element, the smallest included, in each form the host
// may pass it; a value that rounds outside the 32 bits is not.
TEST_F(Comandi, IntegerElementsTakeTheWholeThirtyTwoBitRangeAndNothingBeyond) {
    using kelvara::host::ElementoIntero;
    // Doubles are accepted when they round into range, so -2147483648.4 gives the minimum while
    // -2147483648.6 and 2147483647.5 are rejected; texts are trimmed; qint64 values and infinity
    // outside the range are rejected.
    const struct {
        QVariant v;
        std::optional<int> atteso;
    } casi[] = {
        {QVariant(qint32(-2147483647 - 1)), -2147483647 - 1},
        {QVariant(qint64(-2147483648LL)), -2147483647 - 1},
        {QVariant(-2147483648.0), -2147483647 - 1},
        {QVariant(-2147483648.4), -2147483647 - 1},
        {QVariant(QStringLiteral(" -2147483648 ")), -2147483647 - 1},
        {QVariant(2147483647), 2147483647},
        {QVariant(2147483647.4), 2147483647},
        {QVariant(QStringLiteral("2147483647")), 2147483647},
        {QVariant(-2147483648.6), std::nullopt},
        {QVariant(-2147483649.0), std::nullopt},
        {QVariant(qint64(2147483648LL)), std::nullopt},
        {QVariant(2147483647.5), std::nullopt},
        {QVariant(QStringLiteral("-2147483649")), std::nullopt},
        {QVariant(std::numeric_limits<double>::infinity()), std::nullopt},
    };
    for (const auto& c : casi) {
        // Each value is wrapped as the only element of a list and read at index 0.
        const QVariant a = QVariantList{c.v};
        if (c.atteso) {
            EXPECT_EQ(ElementoIntero(a, 0), *c.atteso) << c.v.toString().toStdString();
        } else {
            EXPECT_THROW(ElementoIntero(a, 0), ErroreOrvikLis) << c.v.toString().toStdString();
        }
    }
    // SETPOSITION and SETSTATE of the command interface take it too.
    QVariant p = QVariantList{-2147483647 - 1, -2147483647 - 1, 400, 600};
    EXPECT_NO_THROW(w_->GoFunction(QStringLiteral("SETPOSITION"), p));
    EXPECT_EQ(w_->__Top, -2147483647 - 1);
    EXPECT_EQ(w_->__Left, -2147483647 - 1);
}

} // namespace
