// The wholesaler-format export command of the main window, offscreen on a wholesaler-edition
// database: the marked lists of the edition's navigator panel, the export-mode dialog (answered
// through its hook), the refused folders, and the existing folder emptied only after Yes.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UModalitaExportBrenti.h"
#include "platform/data/MemTable.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/Montaggi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Expected as the only message each time a refused folder is given; "\r" separates the lines of
// the message.
const QString kNonAmmessa = QStringLiteral("La cartella selezionata NON è ammessa.\rEsportazione NON eseguita.");
// Expected first whenever the chosen folder already exists, before the question that names what
// will be deleted.
const QString kAvviso = QStringLiteral(
    "La cartella selezionata verrà inizialmente cancellata.\rSe non si è certi, si consiglia di selezionare una nuova "
    "cartella.");

// Writes the five bytes "old\r\n"; later checks compare a file's bytes with this text to show it
// was not touched. An ASSERT failure here only leaves this helper, and the test goes on.
void scriviFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\r\n");
}

// Each test gets a fresh temporary root holding the home, temporary and program folders, a BRENTI
// database with the two lists ABB and BTI, and hooks that record messages and answer the export
// dialog.
class EsportaBrentiComando : public ::testing::Test {
protected:
    // The template database lives for the whole run, outside the folders each test deletes.
    static void SetUpTestSuite() { ASSERT_FALSE(kvtest::TemplateDatabase(QStringLiteral("BRENTI")).isEmpty()); }
    // The environment is redirected before the desktop is resolved and the database is made, so
    // both land under the temporary root.
    void SetUp() override {
        // Everything this test may delete lies inside its own folder: the home folder, the
        // temporary folder and so the program folder with its database.
        ASSERT_TRUE(radice_.isValid());
        home_ = radice_.path() + "/home/utente";
        QDir().mkpath(home_);
        // Each variable's value and whether it was set are saved before it is unset. Unsetting the
        // XDG ones makes the desktop follow only HOME.
        for (const char* v : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DESKTOP_DIR"}) {
            salvate_.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
            qunsetenv(v);
        }
        qputenv("HOME", QFile::encodeName(home_));
        QDir().mkpath(radice_.path() + "/tmp");
        qputenv("TMPDIR", QFile::encodeName(radice_.path() + "/tmp"));
        // The assertion guarantees that anything the export deletes on the desktop lies under the
        // test's own home, never the machine's.
        desktop_ = CartellaSpeciale(CSIDL_DESKTOP);
        ASSERT_TRUE(desktop_.startsWith(home_)) << desktop_.toStdString();
        QDir().mkpath(desktop_);

        db_ = std::make_unique<kvtest::TestDatabase>(QStringLiteral("BRENTI"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        // For each of the two codes, one ELENCOLIS row and one article whose SIGLACODICE is the
        // code plus "X1" (for example "ABBX1"). The rows read back from ANAGA00.csv are these.
        ASSERT_TRUE(db_->dm()->CreaTabellaListino(QStringLiteral("LISTINO_BRENTI")));
        for (const char* s : {"ABB", "BTI"}) {
            ASSERT_TRUE(EseguiSQL(QStringLiteral("insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, "
                                                 "ULTIMOAGGIORNAMENTO) values ('LISTINO_BRENTI', :S, :S, 'FILE', "
                                                 "'2024-01-01')"),
                                  db_->db(), nullptr, true, {{"S", QString::fromLatin1(s)}}));
            ASSERT_TRUE(EseguiSQL("insert into " + kelvara::GetNomeTabella("LISTINO_BRENTI", s) +
                                      " (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, COD_FAMSCO, FAMSCO) values "
                                      "(:SC, :S, 'X1', 'ARTICOLO', 'F00001AB', 'FAM')",
                                  db_->db(), nullptr, true,
                                  {{"SC", QString::fromLatin1(s) + "X1"}, {"S", QString::fromLatin1(s)}}));
        }
        // Only ABB gets a row in AZIENDEBRENTI.
        ASSERT_TRUE(EseguiSQL("insert into AZIENDEBRENTI (SIGLA1, SIGLA2, SIGLA3, RAGSOC) values ('ABB', '-', "
                              "'F00001', 'Abb')",
                              db_->db()));

        // Every message text is recorded. Yes/No questions get risposta_, any other message gets
        // Ok, and the previous handler is kept for TearDown.
        precedente_ = kv::setMessageDlgHook([this](const kv::MessageRequest& m) {
            messaggi_ << m.text;
            return m.buttons == kv::mbYesNo ? risposta_ : kv::mrOk;
        });
        // Takes the place of the modal export dialog. It counts each opening, types cartella_ into
        // the folder box, checks RBTracciato1 when tracciato_ is 0 and RBTracciato2 otherwise, and
        // returns esito_ as the dialog's result.
        TWModalitaExportBrenti::RispostaModale = [this](TWModalitaExportBrenti& d) {
            ++dialoghi_;
            d.edCartella->setText(cartella_);
            (tracciato_ == 0 ? d.RBTracciato1 : d.RBTracciato2)->setChecked(true);
            return esito_;
        };

        // Panel 5 must be the BRENTI navigator, and its table must show exactly the two lists
        // inserted above.
        w_ = std::make_unique<TWMainListini>();
        w_->AttivaPannello(5);
        frame_ = w_->FrameElenco(5);
        ASSERT_TRUE(frame_);
        ASSERT_EQ(frame_->objectName(), QStringLiteral("FRAME_ELENCO_BRENTI"));
        ASSERT_EQ(frame_->TLis->recordCount(), 2);
    }
    // The window is destroyed while both hooks are still installed; the database follows; the
    // environment is restored last.
    void TearDown() override {
        w_.reset();
        TWModalitaExportBrenti::RispostaModale = nullptr;
        kv::setMessageDlgHook(precedente_);
        db_.reset();
        for (const auto& s : salvate_) {
            // A variable that was unset before the test is unset again, not left set to an empty
            // value.
            if (s.set) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
    }
    // The export reads a list as marked when its SELEZIONATO field is "S". The change must be
    // posted to count.
    void marca(const QString& sigla) {
        ASSERT_TRUE(frame_->TLis->locate(QStringLiteral("SIGLA"), sigla));
        frame_->TLis->edit();
        frame_->TLis->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("S"));
        frame_->TLis->post();
    }
    // Files and folders sorted by name, without "." and "..", so a whole folder's contents can be
    // compared in one expectation.
    QStringList contenuto(const QString& cartella) const {
        return QDir(cartella).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // `set` tells an unset variable apart from one set to an empty value.
    struct Salvata {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir radice_;
    QString home_;
    QList<Salvata> salvate_;
    QString desktop_;
    std::unique_ptr<kvtest::TestDatabase> db_;
    std::unique_ptr<TWMainListini> w_;
    TFrameElencoListini* frame_ = nullptr;
    kv::MessageHandler precedente_;
    QStringList messaggi_;
    // By default questions are answered Yes and the dialog is confirmed, unless a test changes
    // this.
    int risposta_ = kv::mrYes;
    int dialoghi_ = 0;
    QString cartella_;
    int tracciato_ = 0;
    int esito_ = kv::mrOk;
};

TEST_F(EsportaBrentiComando, NoMarkedListShowsTheMessageAndNoDialog) {
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({"Nessuna sigla selezionata"}));
    EXPECT_EQ(dialoghi_, 0);
}

// The dialog still opens for each refused folder, so after five refusals and one cancel the count
// is 6.
TEST_F(EsportaBrentiComando, RefusedFoldersAndACancelledDialogTouchNothing) {
    marca("ABB");
    const QString dentro = desktop_ + "/keep.txt";
    scriviFile(dentro);
    // The desktop with and without a trailing slash, two Windows-style paths and "/ab". For each,
    // only the refusal message appears.
    for (const QString& c : {desktop_, desktop_ + "/", QString("c:\\program files"), QString("C:\\"), QString("/ab")}) {
        SCOPED_TRACE(c.toStdString());
        messaggi_.clear();
        cartella_ = c;
        w_->EsportaBrenti();
        EXPECT_EQ(messaggi_, QStringList({kNonAmmessa}));
    }
    EXPECT_TRUE(QFile::exists(dentro));
    EXPECT_EQ(contenuto(desktop_), QStringList({"keep.txt"}));

    // "Annulla": nothing at all.
    messaggi_.clear();
    // A cancelled dialog shows no message and creates no folder.
    esito_ = kv::mrCancel;
    cartella_ = desktop_ + "/EXPORT_BRENTI";
    w_->EsportaBrenti();
    EXPECT_TRUE(messaggi_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cartella_));
    EXPECT_EQ(dialoghi_, 6);
}

TEST_F(EsportaBrentiComando, ExistingFolderIsEmptiedOnlyAfterYes) {
    // Marked in the order BTI then ABB, yet the file lists ABB first.
    marca("BTI");
    marca("ABB");
    cartella_ = desktop_ + "/EXPORT_BRENTI";
    QDir().mkpath(cartella_ + "/sotto");
    scriviFile(cartella_ + "/vecchio.txt");
    // What the export did not write is told, with the first names.
    const QString domanda =
        QStringLiteral("Procedere con la cancellazione di:\r") + cartella_ +
        QStringLiteral("\rLa cartella contiene anche 1 file e 1 cartella che non sono dell'esportazione e verranno "
                       "cancellati:\r  sotto\r  vecchio.txt\rL'operazione è irreversibile.");

    // On No, both messages appear and the folder keeps its stray folder and file. Yes then
    // replaces them with the three export files.
    risposta_ = kv::mrNo;
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({kAvviso, domanda}));
    EXPECT_EQ(contenuto(cartella_), QStringList({"sotto", "vecchio.txt"}));

    messaggi_.clear();
    risposta_ = kv::mrYes;
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({kAvviso, domanda, "Esportazione terminata."}));
    EXPECT_EQ(contenuto(cartella_), QStringList({"ANAGA00.csv", "MARC00.csv", "SCONT00.csv"}));
    // Both marked lists, in the navigator's order (ABB before BTI).
    QFile f(cartella_ + "/ANAGA00.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on '\n' gives four pieces: header, ABBX1, BTIX1 and the empty piece after the last
    // line end. Each row starts with an empty quoted field, then SIGLACODICE.
    const QList<QByteArray> righe = f.readAll().split('\n');
    ASSERT_EQ(righe.size(), 4); // header, two articles, the empty rest after the last CR LF
    EXPECT_TRUE(righe[1].startsWith("\"\";\"ABBX1\";"));
    EXPECT_TRUE(righe[2].startsWith("\"\";\"BTIX1\";"));
}

TEST_F(EsportaBrentiComando, ThePlacesOfTheProgramAndTheSystemAreNeverEmptied) {
    marca("ABB");
    const QString prg = db_->programDir();
    // An unreadable or deleted file gives "<manca>", so a removed file never matches the bytes
    // saved before.
    auto impronta = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<manca>");
    };
    const QByteArray database = impronta(db_->databasePath());
    const QByteArray config = impronta(db_->configPath());
    // A symbolic link reaches the program folder from the home, as one more name to refuse.
    ASSERT_TRUE(QFile::link(prg, home_ + "/al programma"));
    // The program folder must lie inside this test's temporary root before any refusal is tried.
    ASSERT_TRUE(prg.startsWith(radice_.path() + "/tmp/")) << prg.toStdString();
    // Only folders of this test's own, and a system folder nothing can delete: a guard that
    // failed must not take a folder of the machine with it.
    QStringList rifiutate = {
        prg, prg + "/Archivio", QFileInfo(prg).absolutePath(), // the program, its database, above them
        home_ + "/al programma",                               // a link to the program folder
        prg + "/Archivio/../../" + QFileInfo(prg).fileName(),  // the program folder by another way
        "/proc/sys",                                           // the system's
        "~/..", "~", home_, "~/Desktop/../Desktop",            // the home folder, above it, the desktop
    };
    // The program folder and its database's folder seen again through a bind mount.
    QString perche;
    // A bind mount can be refused by the system; `perche` then says why, and those two names are
    // only skipped with a note.
    auto vista = kvtest::Montaggio::bind(prg, home_ + "/vista", &perche);
    if (vista) rifiutate << home_ + "/vista" << home_ + "/vista/Archivio";
    else std::printf("[ NOTE     ] %s: the bind-mount names are not tried\n", perche.toUtf8().constData());
    // For every name: the refusal message alone, and the database and configuration files byte for
    // byte as before.
    for (const QString& c : rifiutate) {
        SCOPED_TRACE(c.toStdString());
        messaggi_.clear();
        cartella_ = c;
        w_->EsportaBrenti();
        EXPECT_EQ(messaggi_, QStringList({kNonAmmessa}));
        EXPECT_EQ(impronta(db_->databasePath()), database);
        EXPECT_EQ(impronta(db_->configPath()), config);
    }

    // Through a folder that does not exist the file system finds nothing: no folder is made.
    messaggi_.clear();
    // The path passes through "x", which does not exist, so it is refused and EXPORT_NUOVO is not
    // made.
    cartella_ = "~/Desktop/x/../EXPORT_NUOVO";
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({kNonAmmessa}));
    EXPECT_FALSE(QFileInfo::exists(desktop_ + "/EXPORT_NUOVO"));
    // A fresh folder given with "~" and "..": made where the file system puts it.
    messaggi_.clear();
    // Through the existing Desktop folder the same kind of path is accepted, and the new folder is
    // created holding the three files.
    cartella_ = "~/Desktop/../Desktop/EXPORT_NUOVO";
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({"Esportazione terminata."}));
    EXPECT_EQ(contenuto(desktop_ + "/EXPORT_NUOVO"), QStringList({"ANAGA00.csv", "MARC00.csv", "SCONT00.csv"}));
    // A folder holding only what the export writes: the question names nothing else.
    messaggi_.clear();
    // Run again on that folder, the question lists nothing beyond the export's own files.
    cartella_ = desktop_ + "/EXPORT_NUOVO";
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({kAvviso,
                                      QStringLiteral("Procedere con la cancellazione di:\r") + cartella_ +
                                          QStringLiteral("\rL'operazione è irreversibile."),
                                      "Esportazione terminata."}));
}

TEST_F(EsportaBrentiComando, AFileSystemMountedInsideTheFolderIsNamedAndLeftAlone) {
    marca("ABB");
    cartella_ = desktop_ + "/EXPORT_BRENTI";
    QDir().mkpath(cartella_);
    scriviFile(cartella_ + "/vecchio.txt");
    QString perche;
    // Without a mountable memory file system the test is skipped, not failed.
    auto chiavetta = kvtest::Montaggio::memoria(cartella_ + "/chiavetta", 256, &perche);
    if (!chiavetta) GTEST_SKIP() << perche.toStdString();
    scriviFile(cartella_ + "/chiavetta/tesi.doc");
    // The program folder itself, mounted inside the chosen folder.
    auto programma = kvtest::Montaggio::bind(db_->programDir(), cartella_ + "/programma", &perche);
    // The program folder bind-mounted inside the chosen folder must succeed here.
    ASSERT_TRUE(programma) << perche.toStdString();
    auto impronta = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<manca>");
    };
    const QByteArray database = impronta(db_->databasePath()), config = impronta(db_->configPath());
    // Mount points are named apart and are not counted: "1 file e 0 cartelle" although two mounted
    // folders are present.
    const QString domanda =
        QStringLiteral("Procedere con la cancellazione di:\r") + cartella_ +
        QStringLiteral("\rLa cartella contiene anche 1 file e 0 cartelle che non sono dell'esportazione e verranno "
                       "cancellati:\r  vecchio.txt\rNon verranno toccate le unità montate al suo interno:\r  chiavetta\r"
                       "  programma\rL'operazione è irreversibile.");
    w_->EsportaBrenti();
    EXPECT_EQ(messaggi_, QStringList({kAvviso, domanda, "Esportazione terminata."}));
    // Both mount points remain beside the new files, tesi.doc keeps its bytes, and the database
    // and configuration are unchanged.
    EXPECT_EQ(contenuto(cartella_), QStringList({"ANAGA00.csv", "MARC00.csv", "SCONT00.csv", "chiavetta", "programma"}));
    EXPECT_EQ(impronta(cartella_ + "/chiavetta/tesi.doc"), "old\r\n");
    EXPECT_EQ(impronta(db_->databasePath()), database);
    EXPECT_EQ(impronta(db_->configPath()), config);
}

TEST_F(EsportaBrentiComando, ToolbarRunsTheMetelLikeExportIntoANewFolder) {
    marca("ABB");
    cartella_ = home_ + "/uno/due/EXPORT";
    // 1 selects RBTracciato2 in the dialog hook.
    tracciato_ = 1;
    // The toolbar button runs the same command and opens the dialog once. The nested folder
    // "uno/due/EXPORT" is created.
    w_->B1Brenti->click();
    EXPECT_EQ(dialoghi_, 1);
    EXPECT_EQ(messaggi_, QStringList({"Esportazione terminata."}));
    EXPECT_EQ(contenuto(cartella_), QStringList({"BRENTI_FSC_MET.txt", "BRENTI_MET.txt"}));
    QFile f(cartella_ + "/BRENTI_MET.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The size expected is 2 × (177 + 2) = 358 bytes.
    EXPECT_EQ(f.readAll().size(), 2 * (177 + 2));
}

} // namespace
