// The toolbar's commands: the estimating module and the maker's updater started from the
// program folder, the update menu inside the host library, the program's own update over the
// loopback server (version file, question, signed setup), the signature check itself, and the
// maker's messages at the first activation. Programs started here are small scripts the test
// writes; documents and addresses are caught by URL handlers.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UMessaggi.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMessaggiPresenti.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsWriter.h"
#include "platform/net/Signature.h"
#include "tests/support/Firma.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include "update/UListiniDaAggiornareBrenti.h"
#include <gtest/gtest.h>


namespace {

// Missing parent folders are made first. An ASSERT failure inside a void helper returns only from
// the helper, so a failed open skips the write without ending the calling test. With eseguibile
// the owner's execute bit is added, which the shell scripts the window starts need.
void writeFile(const QString& path, const QByteArray& data, bool eseguibile = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (eseguibile) QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for a file that a started program writes.
QByteArray attendiFile(const QString& path, int ms = 5000) {
    // Checks every 20 ms until ms has passed. Once the file appears, it waits 50 ms more so the
    // writing script can finish. On timeout it returns a marker no test expects, so the comparison
    // fails with a readable value.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QFileInfo::exists(path)) {
            QThread::msleep(50);
            return readAll(path);
        }
        QThread::msleep(20);
    }
    return QByteArray("<never written>");
}

using kvtest::Chiave;

} // namespace

// Records the documents and addresses the window asks to open.
class Aperture : public QObject {
    Q_OBJECT
public:
    // Each of the file, http and https schemes is routed to apri, so QDesktopServices::openUrl
    // records the URL instead of opening it. The destructor removes the same three handlers.
    Aperture() {
        for (const char* s : {"file", "http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "apri");
    }
    ~Aperture() override {
        for (const char* s : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    // Every URL the window asked to open, in the order asked.
    QList<QUrl> urls;
public slots:
    void apri(const QUrl& u) { urls << u; }
};

namespace {

// Each test gets its own ZELVO database, an app-data folder exported as XDG_DATA_HOME, a loopback
// server over root_, an internet probe that always says yes, and a message hook. The hook records
// each text and answers with risposta_.
class Toolbar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.valid()) << db_.error().toStdString();
        ASSERT_TRUE(appData_.isValid());
        // The earlier XDG_DATA_HOME, probe and hook are kept here and put back in TearDown, in
        // reverse order.
        oldXdg_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(appData_.path()));
        probe_ = SetConnessioneInternetProbe([] { return true; });
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_ << r.text;
            return risposta_;
        });
    }
    void TearDown() override {
        kv::setMessageDlgHook(previous_);
        SetConnessioneInternetProbe(probe_);
        qputenv("XDG_DATA_HOME", oldXdg_);
    }
    QString prg(const QString& name) const { return QDir(db_.programDir()).filePath(name); }
    // The edition's own folder under the app data: project name plus LIS. The self-update
    // downloads and runs its setup here.
    QString base() const { return appData_.path() + QLatin1Char('/') + db_.dm()->Progetto + QStringLiteral("LIS"); }

    kvtest::TestDatabase db_{QStringLiteral("ZELVO")};
    QTemporaryDir appData_;
    QTemporaryDir root_;
    // Built from root_'s path, so root_ must stay declared before it.
    kv::test::HttpServer server_{root_.path()};
    QByteArray oldXdg_;
    std::function<bool()> probe_;
    kv::MessageHandler previous_;
    QStringList messages_;
    // Answer given to every message box; the self-update cases change it per case.
    int risposta_ = kv::mrYes;
};

} // namespace

// Two rounds. Without the script: one message names the missing file and the window stays visible.
// With it: the script records that it started with 0 arguments, the window hides, and no message
// appears.
TEST_F(Toolbar, EstimatingModuleStartsAndClosesTheWindowOrIsReportedMissing) {
    for (bool presente : {false, true}) {
        messages_.clear();
        // A marker left by an earlier round would make attendiFile succeed at once.
        QFile::remove(prg("avviato.txt"));
        if (presente)
            writeFile(prg("Orvik_PreKelvara.exe"), "#!/bin/sh\necho \"avviato $#\" > avviato.txt\n", true);
        TWMainListini w;
        w.show();
        w.B2Brenti->click();
        if (presente) {
            EXPECT_EQ(attendiFile(prg("avviato.txt")), QByteArray("avviato 0\n"));
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(messages_.isEmpty());
        } else {
            ASSERT_EQ(messages_.size(), 1);
            EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("OrvikPreKelvara.exe\rnon trovato nella cartella Kelvara.")));
            EXPECT_TRUE(w.isVisible());
        }
    }
    QFile::remove(prg("Orvik_PreKelvara.exe"));
}

// Liveupdate1 must be the first action of PopInfo. A missing updater does nothing and says
// nothing.
TEST_F(Toolbar, MakersUpdaterGetsItsRegistryLocationAndTheWindowCloses) {
    TWMainListini w;
    w.show();
    ASSERT_EQ(w.PopInfo->actions().value(0), w.Liveupdate1);
    // Missing: nothing happens, silently.
    w.Liveupdate1->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(messages_.isEmpty());

    // The script writes "$1|$2|$#". The expected text therefore shows the registry location,
    // CURRENT_USER and an argument count of 2.
    writeFile(prg("Zelvo_LiveUpdate.exe"), "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$#\" > argomenti.txt\n", true);
    w.Liveupdate1->trigger();
    EXPECT_EQ(attendiFile(prg("argomenti.txt")), QByteArray("Quarmel\\OrvikLIS|CURRENT_USER|2"));
    EXPECT_FALSE(w.isVisible());
    QFile::remove(prg("Zelvo_LiveUpdate.exe"));
}

// Emitting aboutToShow runs the menu's handler. It shows the self-update action only when Is_DLL
// is empty, so "" gives visible and "SI" hidden.
TEST_F(Toolbar, UpdateMenuOffersTheSelfUpdateOutsideTheHostLibraryOnly) {
    TWMainListini w;
    for (const char* dll : {"", "SI"}) {
        db_.dm()->Is_DLL = QString::fromLatin1(dll);
        emit w.PopInfoBrentiKormel->aboutToShow();
        EXPECT_EQ(w.MenuLiveUpd->isVisible(), QByteArray(dll).isEmpty()) << dll;
    }
    db_.dm()->Is_DLL.clear();
}

TEST_F(Toolbar, WholesalerRowByTag) {
    TWMainListini w;
    int esportazioni = 0, create = 0;
    QWidget* scheda = nullptr;
    // Both hooks are replaced with counters, so no real export or discount table is made.
    w.EsportaBrenti = [&] { ++esportazioni; };
    w.CreaSchedaScontiBrenit = [&](QWidget* owner) {
        ++create;
        auto* s = new QWidget(owner, Qt::Window);
        s->setAttribute(Qt::WA_DeleteOnClose);
        scheda = s;
        return s;
    };
    w.B1Brenti->click();
    EXPECT_EQ(esportazioni, 1);
    // The discount table: one window, shown again while it exists, made anew once closed.
    w.B5Brenti->click();
    ASSERT_EQ(create, 1);
    // Hidden but still alive: DoSchedaSconti shows the same window again instead of creating a
    // second one.
    scheda->hide();
    w.DoSchedaSconti();
    EXPECT_EQ(create, 1);
    EXPECT_TRUE(scheda->isVisible());
    scheda->close();
    // With WA_DeleteOnClose, close only posts a deferred delete. Flushing it destroys the window,
    // so the next call finds none and creates the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.DoSchedaSconti();
    EXPECT_EQ(create, 2);
    // Other tags do nothing.
    w.B1BrentiClick(3);
    w.B1BrentiClick(-1);
    EXPECT_EQ(esportazioni, 1);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Toolbar, WholesalerUpdateWindowReloadsTheEditionsNavigatorAfterARun) {
    // With ELENCOLIS emptied, the frame starts with no rows.
    ASSERT_TRUE(db_.db().exec(QStringLiteral("DELETE FROM ELENCOLIS")));
    TWMainListini w;
    auto* f = new TFrameElencoListini(&w);
    // Named after the project so the window can find the frame by name.
    f->setObjectName(QStringLiteral("FRAME_ELENCO_") + db_.dm()->Progetto);
    f->InitListini(0, QString(), QString());
    ASSERT_TRUE(f->RigheVisibili().isEmpty());
    // While the window is open: its filter follows the empty navigator, then the end of a run
    // calls its reload hook.
    auto run = [&](const std::function<void()>& whileOpen) {
        bool opened = false;
        // B0Brenti's click runs the modal dialog in its own loop. This shot fires inside that
        // loop, runs the checks, then rejects the dialog so the click returns. opened proves the
        // dialog appeared.
        QTimer::singleShot(0, &w, [&] {
            ASSERT_NE(WAggiornaBrenti, nullptr);
            opened = true;
            whileOpen();
            WAggiornaBrenti->reject();
        });
        w.B0Brenti->click();
        EXPECT_TRUE(opened);
    };
    run([&] {
        // In the first run the frame has no rows and Filtro1 is unchecked. In the second the frame
        // has one row and Filtro1 is checked.
        EXPECT_FALSE(WAggiornaBrenti->Filtro1->isChecked());
        ASSERT_TRUE(WAggiornaBrenti->Refreshelenco1Click);
        ASSERT_TRUE(db_.db().exec(QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA) VALUES ('MIEI', 'AA1')")));
        // The inserted row reaches the frame only through the reload hook, which shows it as
        // GRUPPO/SIGLA.
        WAggiornaBrenti->Refreshelenco1Click();
        EXPECT_EQ(f->RigheVisibili(), QStringList{QStringLiteral("MIEI/AA1")});
    });
    // The frame is looked up when the run ends: gone by then, nothing happens.
    run([&] {
        EXPECT_TRUE(WAggiornaBrenti->Filtro1->isChecked());
        delete f;
        WAggiornaBrenti->Refreshelenco1Click();
    });
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(Toolbar, SignatureCheck) {
    QTemporaryDir d;
    const QString file = d.filePath("Aggiornamento.exe");
    writeFile(file, "contenuto del setup");
    Chiave ed, rsa("RSA"), altra;
    writeFile(d.filePath("ed.pem"), ed.pubblica());
    writeFile(d.filePath("rsa.pem"), rsa.pubblica());
    // A key file in PEM form whose body is not a valid key.
    writeFile(d.filePath("rotta.pem"), "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    struct Caso {
        const char* nome;
        QByteArray firma;
        const char* chiave;
        QByteArray contenuto;
        bool atteso;
    };
    const QByteArray dati("contenuto del setup");
    const Caso casi[] = {
        {"Ed25519", ed.firma(dati), "ed.pem", dati, true},
        {"RSA over SHA-256", rsa.firma(dati), "rsa.pem", dati, true},
        {"file changed after signing", ed.firma(dati), "ed.pem", dati + "!", false},
        {"signed by another key", altra.firma(dati), "ed.pem", dati, false},
        {"empty signature", QByteArray(), "ed.pem", dati, false},
        {"damaged key", ed.firma(dati), "rotta.pem", dati, false},
        {"missing key", ed.firma(dati), "nessuna.pem", dati, false},
    };
    // Each case rewrites both the setup file and its .sig. The check must return true with an
    // empty errore exactly when expected, and false with a non-empty errore otherwise.
    for (const Caso& c : casi) {
        writeFile(file, c.contenuto);
        writeFile(file + ".sig", c.firma);
        QString errore;
        EXPECT_EQ(kv::verifyDetachedSignature(file, file + ".sig", d.filePath(QString::fromLatin1(c.chiave)), &errore),
                  c.atteso)
            << c.nome;
        EXPECT_EQ(errore.isEmpty(), c.atteso) << c.nome;
    }
    // A missing signature file fails even when no error string is passed.
    EXPECT_FALSE(kv::verifyDetachedSignature(file, d.filePath("manca.sig"), d.filePath("ed.pem")));
}

TEST_F(Toolbar, SelfUpdateFromTheVersionFile) {
    const QString attuale = VersioneFile(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(attuale.isEmpty());
    // Appending ".1" adds one more number, so the numeric comparison sees it as newer.
    const QString nuova = attuale + QStringLiteral(".1"); // one more number: newer
    Chiave chiave, estranea;
    // setup.sh is signed with this key and estraneo.sh with another, while nonfirmato.sh has no
    // .sig.
    writeFile(prg("Aggiornamento.pem"), chiave.pubblica()); // the default key setting
    const QByteArray setup = "#!/bin/sh\necho installa > installato.txt\n";
    server_.setBody("/setup.sh", setup);
    server_.setBody("/setup.sh.sig", chiave.firma(setup));
    server_.setBody("/estraneo.sh", setup);
    server_.setBody("/estraneo.sh.sig", estranea.firma(setup));
    server_.setBody("/nonfirmato.sh", setup);
    // Points the update check at the version file on the loopback server.
    db_.dm()->FAGGIORNAMENTI = server_.url("/KELVO_AGG.txt");

    const QString domanda = QStringLiteral("E' disponibile un'aggiornamento al software:\rver.: ") + nuova +
                            QStringLiteral("\rSi desidera eseguire adesso l'aggiornamento?");
    const QString avvio = QStringLiteral("Inizierà adesso il download della nuova versione.\rAl termine il programma si "
                                         "chiuderà automaticamente ed inizierà l'installazione dell'aggiornamento.");
    struct Caso {
        const char* nome;
        QString versione; // null: the version file is not there
        int risposta;
        QStringList attesi;
        bool installato;
        bool errore; // one more message, the refused setup
    };
    const Caso casi[] = {
        {"same version", attuale + QStringLiteral("\r\n/setup.sh\r\n"), kv::mrYes,
         {QStringLiteral("Nessun aggiornamento disponibile.\rVersione posseduta: ") + attuale}, false, false},
        {"no version file", QString(), kv::mrYes, {}, false, false},
        // Compared number by number: 10 is newer than 4, 3.99 older than 4.0, 4.0 equal to 4.0.0.0.
        {"newer by number (10 > 4), answered No", QStringLiteral("10.0.0.0\r\n/setup.sh\r\n"), kv::mrNo,
         {QStringLiteral("E' disponibile un'aggiornamento al software:\rver.: 10.0.0.0\rSi desidera eseguire adesso "
                         "l'aggiornamento?")},
         false, false},
        {"older by number (3.99 < 4)", QStringLiteral("3.99.0.0\r\n/setup.sh\r\n"), kv::mrYes, {}, false, false},
        {"empty first line", QStringLiteral("\r\n/setup.sh\r\n"), kv::mrYes, {}, false, false},
        {"newer, answered No", nuova + QStringLiteral("\r\n/setup.sh\r\n"), kv::mrNo, {domanda}, false, false},
        {"newer, one line only", nuova, kv::mrYes, {domanda, avvio}, false, false},
        {"newer, signed by someone else", nuova + QStringLiteral("\r\n/estraneo.sh\r\n"), kv::mrYes,
         {domanda, avvio}, false, true},
        {"newer, without signature", nuova + QStringLiteral("\r\n/nonfirmato.sh\r\n"), kv::mrYes, {domanda, avvio},
         false, true},
        {"newer, signed", QStringLiteral("  ") + nuova + QStringLiteral(" \r\n/setup.sh\r\nignorata\r\n"), kv::mrYes,
         {domanda, avvio}, true, false},
    };
    // Per case: the version file is served, or answered with 404 when null. Only the first
    // messages are compared, since a refused setup adds one error message whose text is not fixed
    // here.
    for (const Caso& c : casi) {
        messages_.clear();
        risposta_ = c.risposta;
        QFile::remove(base() + "/installato.txt");
        if (c.versione.isNull()) {
            server_.setStatus("/KELVO_AGG.txt", 404);
        } else {
            QString v = c.versione;
            // Relative paths in the cases become full server URLs, since the version file's second
            // line names the setup to download.
            v.replace(QStringLiteral("/setup.sh"), server_.url("/setup.sh"));
            v.replace(QStringLiteral("/estraneo.sh"), server_.url("/estraneo.sh"));
            v.replace(QStringLiteral("/nonfirmato.sh"), server_.url("/nonfirmato.sh"));
            server_.setStatus("/KELVO_AGG.txt", 200, v.toLatin1());
        }
        TWMainListini w;
        w.show();
        w.MenuLiveUpd->trigger();
        // A single line with a newer version still asks and announces the download, but installs
        // nothing and reports no error.
        const QStringList primi = messages_.mid(0, c.attesi.size());
        EXPECT_EQ(primi, c.attesi) << c.nome;
        EXPECT_EQ(messages_.size(), c.attesi.size() + (c.errore ? 1 : 0)) << c.nome;
        if (c.installato) {
            // The signed case also shows that spaces around the version are trimmed and a third
            // line is ignored. The setup runs in base(), where it writes installato.txt, and the
            // window hides.
            EXPECT_EQ(attendiFile(base() + "/installato.txt"), QByteArray("installa\n")) << c.nome;
            EXPECT_FALSE(w.isVisible()) << c.nome;
        } else {
            EXPECT_TRUE(w.isVisible()) << c.nome;
            // Refused or unasked updates leave no setup file in the edition's folder.
            EXPECT_FALSE(QFileInfo::exists(base() + "/Aggiornamento.exe")) << c.nome;
            EXPECT_FALSE(QFileInfo::exists(base() + "/installato.txt")) << c.nome;
        }
        if (c.versione.isNull()) {
            // A missing version file leaves no LIVE_UPDATE.txt behind.
            EXPECT_FALSE(QFileInfo::exists(base() + "/LIVE_UPDATE.txt"));
        }
    }
    // Cases that stop before the download never fetch setup.sh, and the unsigned and foreign ones
    // fetch other paths.
    EXPECT_EQ(server_.requestCount("/setup.sh"), 1); // only the signed run downloaded it
}

namespace {

// Answers the question about optional messages with the given button, counting the times asked.
struct RispostaForm7 {
    QTimer timer;
    int chiesto = 0;
    // The question is modal and blocks FormActivate, so the answer comes from a timer. Every 20 ms
    // it clicks BSi or BNo on an active TForm7 and counts the times asked.
    explicit RispostaForm7(bool si) {
        QObject::connect(&timer, &QTimer::timeout, [this, si] {
            if (auto* f = qobject_cast<TForm7*>(QApplication::activeModalWidget())) {
                ++chiesto;
                (si ? f->BSi : f->BNo)->click();
            }
        });
        timer.start(20);
    }
};

} // namespace

TEST_F(Toolbar, MakersMessagesAtTheFirstActivation) {
    Chiave chiave;
    writeFile(prg("Aggiornamento.pem"), chiave.pubblica());
    const QByteArray programma = "#!/bin/sh\necho ciao\n";
    server_.setBody("/a.pdf", "%PDF-1.4 uno");
    server_.setBody("/b.txt", "due");
    server_.setBody("/firmato.sh", programma);
    server_.setBody("/firmato.sh.sig", chiave.firma(programma));
    server_.setBody("/libero.sh", programma);
    const QString cartella = root_.path() + QStringLiteral("/Downloads/Messaggi");
    QDir().mkpath(cartella);
    const QString elenco = QStringLiteral("/Downloads/Messaggi/ELEMESS.xls");

    struct Messaggio {
        int id, tipo, facoltativo;
        QString testo;
    };
    auto scrivi = [&](const std::vector<Messaggio>& righe) {
        kv::XlsWriter w;
        // Columns: 0 id, 1 "*", 2 type, 3 text, 4 optional flag, 6 and 7 dates from yesterday to
        // tomorrow. Today falls inside each row's span.
        ASSERT_TRUE(w.create(cartella + QStringLiteral("/ELEMESS.xls")).isEmpty());
        w.addSheet(QStringLiteral("M"));
        w.setText(0, 0, QStringLiteral("ID"));
        int r = 1;
        for (const Messaggio& m : righe) {
            w.setNumber(r, 0, m.id);
            w.setText(r, 1, QStringLiteral("*"));
            w.setNumber(r, 2, m.tipo);
            w.setText(r, 3, m.testo);
            w.setNumber(r, 4, m.facoltativo);
            w.setDate(r, 6, QDate::currentDate().addDays(-1));
            w.setDate(r, 7, QDate::currentDate().addDays(1));
            ++r;
        }
        ASSERT_TRUE(w.close().isEmpty());
    };
    const QString temp = appData_.path() + QStringLiteral("/TEMP");
    auto file = [&](const QString& n) { return QUrl::fromLocalFile(QDir(temp).filePath(n)); };
    struct Caso {
        const char* nome;
        const char* edizione;
        std::vector<Messaggio> righe;
        bool si;
        int domande;
        QList<QUrl> aperti;
        int ultimo; // -1: MESSAGGI left as it was
    };
    const Caso casi[] = {
        {"mandatory files and an address", "ORVIK",
         {{3, 1, 0, server_.url("/a.pdf")}, {9, 2, 0, QStringLiteral("https://example.invalid/pagina")},
          {4, 1, 0, server_.url("/b.txt")}, {6, 2, 0, QStringLiteral("C:\\non un indirizzo")}},
         true, 0,
         {file("MESS_1.pdf"), QUrl(QStringLiteral("https://example.invalid/pagina")), file("MESS_2.txt")}, 9},
        {"only optional ones, declined", "ORVIK",
         {{11, 2, 1, QStringLiteral("https://example.invalid/x")}, {12, 1, 1, server_.url("/a.pdf")}}, false, 1, {},
         12},
        {"optional accepted; programs only when signed", "ORVIK",
         {{20, 1, 0, server_.url("/libero.sh")}, {21, 1, 1, server_.url("/firmato.sh")}}, true, 1,
         {file("MESS_2.sh")}, 21},
        {"wholesaler edition", "BRENTI", {{30, 2, 0, QStringLiteral("https://example.invalid/y")}}, true, 0, {}, -1},
    };
    for (const Caso& c : casi) {
        scrivi(c.righe);
        // MESSAGGI starts at 1 in every case.
        ASSERT_TRUE(ScriviUltimoMessaggio(db_.db(), 1));
        const int richieste = server_.requestCount(elenco);
        // A new module stands for a new run. Edition, temp folder and message URL are then set on
        // it.
        db_.createModule(); // a new run
        db_.dm()->Progetto = QString::fromLatin1(c.edizione);
        db_.dm()->CartellaTemporanea = temp;
        db_.dm()->Messaggi_Ver2 = server_.url(QStringLiteral("/Downloads/Messaggi/"));
        Aperture aperture;
        RispostaForm7 risposta(c.si);
        TWMainListini w;
        w.FormActivate();
        // First case: files are saved in the temp folder as MESS_1.pdf and MESS_2.txt, numbered in
        // download order. The address opens as given and the path that is not an address opens
        // nothing. The last message becomes 9, the highest id, not the last row's 6.
        EXPECT_EQ(aperture.urls, c.aperti) << c.nome;
        // The optional rows of a case are asked about once together. Declining opens nothing but
        // still records 12. In the third case the unsigned program takes number 1 and is dropped,
        // while the signed one is kept as MESS_2.sh.
        EXPECT_EQ(risposta.chiesto, c.domande) << c.nome;
        EXPECT_EQ(UltimoMessaggio(db_.db()), c.ultimo < 0 ? 1 : c.ultimo) << c.nome;
        // The BRENTI edition never fetches the list, and MESSAGGI stays 1.
        EXPECT_EQ(server_.requestCount(elenco) - richieste, c.ultimo < 0 ? 0 : 1) << c.nome;
        // Once per window.
        w.FormActivate();
        EXPECT_EQ(aperture.urls.size(), c.aperti.size()) << c.nome;
        EXPECT_EQ(server_.requestCount(elenco) - richieste, c.ultimo < 0 ? 0 : 1) << c.nome;
    }
    // The first case's download is still in the temp folder after all cases.
    EXPECT_EQ(readAll(temp + QStringLiteral("/MESS_1.pdf")), QByteArray("%PDF-1.4 uno"));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/MESS_1.sh"))); // the unsigned program is not kept
}

#include "toolbar_gui_test.moc"
