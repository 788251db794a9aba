// Files, folders and archives dropped on the navigator: identification, the start of the
// companion importer with the path, and the notice to the other program.
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "mainwindow/UFrameElencoListini.h"
#include "platform/net/Zip.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Notifier.h"
#include "tests/support/Firma.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

class Drop : public ::testing::Test {
protected:
    // One database named ZELVO serves every test of the suite; when it is not valid, its error
    // text is printed with the failure.
    static void SetUpTestSuite() {
        db_ = new kvtest::TestDatabase(QStringLiteral("ZELVO"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // Each shown message text is recorded in messages_ so no dialog blocks the test. Yes/No
    // questions get yesNo_, and any other kind of dialog gets Ok. The hook that was there before
    // is kept so TearDown can put it back.
    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        previous_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_.append(r.text);
            return int(r.buttons == kv::mbYesNo ? yesNo_ : kv::mrOk);
        });
        // importerArgs reports any args file it finds, so a file left by an earlier run would pass
        // for a fresh start of the importer.
        QFile::remove(argsFile());
    }
    // Removing the importer after every test means each test begins with no importer installed
    // unless it installs one itself.
    void TearDown() override {
        kv::setMessageDlgHook(previous_);
        QFile::remove(importer());
        QFile::remove(argsFile());
    }

    // The importer lives in a folder of its own under the program folder.
    static QString importer() { return FileImportatore(DMQuillon->PRGDIR); }
    static QString argsFile() { return importer() + QStringLiteral(".args"); }

    // A stand-in importer that writes each argument on a line of its own and ends.
    static void installImporter() {
        // The importer's folder may not exist yet in a fresh program folder, so it is created
        // first.
        QDir().mkpath(QFileInfo(importer()).absolutePath());
        QFile f(importer());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes the arguments to a ".tmp" file and then renames it. The args file
        // therefore appears only when it is complete, and importerArgs, which waits just for the
        // file to exist, never reads it half written.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        // Owner-only read, write and execute, so the program can start the script as an
        // executable.
        QFile::setPermissions(importer(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The importer's arguments once it has run (empty when it did not within the wait).
    static QStringList importerArgs(int waitMs = 5000) {
        // The file is checked every 20 ms until it exists or waitMs has passed. For example, a
        // wait of 500 gives about 25 checks. Short waits are used where the importer is expected
        // not to run.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(argsFile()) && t.elapsed() < waitMs) QThread::msleep(20);
        QFile f(argsFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Each argument ends with a newline, so "a\n" splits into "a" and "". The trailing empty
        // part is dropped, and an argument containing blanks stays one line.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    // Subfolders named in the path, such as "listini grossista/MAMG0.TXT", are created under the
    // temporary folder. EXPECT rather than ASSERT is used here because gtest allows ASSERT only in
    // functions returning void.
    QString file(const QString& name) {
        const QString p = files_.filePath(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\r\n");
        return p;
    }

    // A drag-enter, which must be accepted, is sent before the drop, as a real drag would do.
    // Paths containing "://" are taken as URLs as they stand, for example http ones; all others
    // become local-file URLs.
    static void drop(TFrameElencoListini& f, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
        mime.setUrls(urls);
        // Qt item views receive drag and drop events on their viewport, not on the view widget
        // itself.
        QWidget* target = f.GViewElencoListini->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    }

    static kvtest::TestDatabase* db_;
    QTemporaryDir files_;
    QStringList messages_;
    // Questions are answered No unless a test changes this, so offers such as installing the
    // importer are declined by default.
    int yesNo_ = kv::mrNo;
    kv::MessageHandler previous_;
};

kvtest::TestDatabase* Drop::db_ = nullptr;

// Listens under the other program's class name in a thread of its own.
class OtherProgram {
public:
    // The thread starts before the listener is moved onto it. listen() then runs on that thread
    // through a blocking queued call, so listening is already set when the constructor returns.
    // The handler runs on the listener thread, which is why the fields it writes are atomics read
    // by the test thread.
    OtherProgram() {
        thread_.start();
        listener_ = new kv::WindowMessageListener(QString::fromLatin1(kClasseAvvisoListini));
        listener_->moveToThread(&thread_);
        listener_->setHandler([this](const kv::WindowMessage& m) {
            message = m.message;
            lParam = m.lParam;
            ++received;
            return qint64(0);
        });
        QMetaObject::invokeMethod(listener_, [this] { listening = listener_->listen(); }, Qt::BlockingQueuedConnection);
    }
    // A QObject is deleted on the thread it lives on, so deletion is done there and waited for
    // before the thread is stopped and joined.
    ~OtherProgram() {
        QMetaObject::invokeMethod(listener_, [this] { delete listener_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool listening = false;
    std::atomic<int> received{0};
    std::atomic<qint64> message{0}, lParam{0};

private:
    QThread thread_;
    kv::WindowMessageListener* listener_ = nullptr;
};

} // namespace

// On the Metel panel (tipo 4) the drop is identified as 1000, but nothing starts and no notice is
// sent. On the user's panel (tipo 0) the path starts the importer and one WM_AVVISO_LISTINI notice
// with lParam 1 reaches the other program.
TEST_F(Drop, XlsStartsTheImporterOnlyOnTheUsersPanelAndTellsTheOtherProgram) {
    installImporter();
    const QString xls = file(QStringLiteral("prezzi.xls"));
    // The listener must exist before the drops, or no notice could be counted.
    OtherProgram other;
    ASSERT_TRUE(other.listening);

    TFrameElencoListini metel;
    metel.tipo = 4;
    drop(metel, {xls});
    EXPECT_EQ(metel.TipoIdentificato_Drag, 1000);
    // A short 500 ms wait, because the importer is expected not to run here.
    EXPECT_TRUE(importerArgs(500).isEmpty());
    EXPECT_EQ(other.received, 0);

    TFrameElencoListini utente;
    utente.tipo = 0;
    drop(utente, {xls, file(QStringLiteral("altro.txt"))}); // only the first name is handled
    EXPECT_EQ(utente.NomeFile_Drag, xls);
    // The stored extension keeps its dot and is upper-cased: ".xls" becomes ".XLS".
    EXPECT_EQ(utente.Ext_Drag, QStringLiteral(".XLS"));
    EXPECT_EQ(importerArgs(), QStringList{xls});
    EXPECT_EQ(other.received, 1);
    EXPECT_EQ(other.message, WM_AVVISO_LISTINI);
    EXPECT_EQ(other.lParam, 1);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

// The folder name contains a blank. The script writes one line per argument, so a split path would
// show up as two lines.
TEST_F(Drop, FolderWithBlanksReachesTheImporterAsOneArgument) {
    installImporter();
    file(QStringLiteral("listini grossista/MAMG0.TXT"));
    const QString folder = files_.filePath(QStringLiteral("listini grossista"));
    TFrameElencoListini f;
    f.tipo = 1;
    f.VediSeImportare(folder); // nobody listens for the notice: the import still starts
    EXPECT_EQ(f.TipoIdentificato_Drag, 4);
    EXPECT_TRUE(f.Ext_Drag.isEmpty());
    EXPECT_EQ(importerArgs(), QStringList{folder});
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Drop, UnidentifiedAndForeignDropsAndAMissingImporter) {
    installImporter();
    TFrameElencoListini f;
    f.tipo = 0;
    // A .csv file is not identified, and no message is shown.
    drop(f, {file(QStringLiteral("prezzi.csv"))}); // not identified: silent
    EXPECT_EQ(f.TipoIdentificato_Drag, 0);
    EXPECT_TRUE(messages_.isEmpty());

    // A URL that is not a local file is rejected with a message, unlike the unidentified local
    // file above.
    drop(f, {QStringLiteral("http://example.invalid/listino.xls")});
    EXPECT_EQ(f.TipoIdentificato_Drag, 0);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Non riconosciuto.")});
    EXPECT_TRUE(importerArgs(300).isEmpty());

    // No importer, installation declined.
    messages_.clear();
    QFile::remove(importer());
    EXPECT_FALSE(f.ControllaImportatore());
    drop(f, {file(QStringLiteral("prezzi.xls"))});
    // messages_ was cleared before both the ControllaImportatore call and the drop, so these four
    // texts come from the two together; with yesNo_ at No, the installation is declined.
    ASSERT_EQ(messages_.size(), 4);
    EXPECT_TRUE(messages_.at(0).contains(QStringLiteral("\"OrvikLis_QUENDAREX_LIS\"")));
    EXPECT_EQ(messages_.at(1), QStringLiteral("Impossibile procedere.\rModulo di importazione non trovato"));
    EXPECT_TRUE(importerArgs(300).isEmpty());
}

TEST_F(Drop, FileChoiceLaunchersHandTheChosenFileFolderOrArchiveToTheImporter) {
    installImporter();
    QList<kv::FileChooserRequest> asked;
    QString answer;
    // Each chooser request is recorded and answered with `answer`; an empty answer acts as a
    // cancelled dialog.
    const kv::FileChooser previousChooser = kv::setFileChooserHook([&](const kv::FileChooserRequest& r) {
        asked << r;
        return answer;
    });
    // run resets the args file, the messages and the requests before each click, so each step's
    // checks see only that step's effects.
    auto run = [&](const QString& chosen, const std::function<void()>& click) {
        QFile::remove(argsFile());
        messages_.clear();
        asked.clear();
        answer = chosen;
        click();
    };

    // Wholesaler panel: the note first; anything but Yes ends before the dialog.
    TFrameElencoListini g;
    // yesNo_ is still No here, so the note is answered No and the file dialog is never opened.
    g.tipo = 1;
    const QString txt = file(QStringLiteral("Grossista Rossi/MAMG0.TXT"));
    run(txt, [&] { g.AggioGrossistaClick(); });
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("NOTA: \rPer aggiornare un listino grossista è sufficiente")));
    EXPECT_TRUE(messages_[0].endsWith(QStringLiteral("premendo il tasto \"YES\".")));
    EXPECT_TRUE(asked.isEmpty());
    yesNo_ = kv::mrYes;
    // A file inside a folder: the folder is handed on.
    run(txt, [&] { g.AggioGrossistaClick(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Seleziona file del listino grossista"));
    EXPECT_FALSE(asked[0].save);
    EXPECT_TRUE(asked[0].fileName.isEmpty());
    // A file inside a folder gives the folder's absolute path and is identified as 4.
    EXPECT_EQ(importerArgs(), QStringList{QFileInfo(txt).absolutePath()});
    EXPECT_EQ(g.TipoIdentificato_Drag, 4);
    // An archive: the archive itself, whatever the case of its extension.
    const QString zip = files_.filePath(QStringLiteral("listinomp.Zip"));
    // The archive holds two text files, and its extension is written "Zip" in mixed case; it is
    // identified as 1.
    ASSERT_TRUE(kv::zip::create(zip, {file(QStringLiteral("m/LISTINOMP.TXT")), file(QStringLiteral("m/FORNITORIMP.TXT"))}));
    run(zip, [&] { g.AggioGrossistaClick(); });
    EXPECT_EQ(importerArgs(), QStringList{zip});
    EXPECT_EQ(g.TipoIdentificato_Drag, 1);
    EXPECT_EQ(messages_.size(), 1); // the note only
    // A cancelled dialog: nothing more, no error.
    run(QString(), [&] { g.AggioGrossistaClick(); });
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_TRUE(importerArgs(300).isEmpty());

    // User's lists: the proposed name comes from the line's FILETIPO.
    ASSERT_TRUE(db_->db().exec(QStringLiteral("DELETE FROM ELENCOLIS")));
    // FILETIPO holds a backslash path with a trailing blank. The proposed name and the title both
    // use "prezzi.xls", the part after the last backslash, trimmed.
    ASSERT_TRUE(db_->db().exec(QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, FILETIPO) VALUES "
                                              "('MIEI', 'AAA', 'Miei prezzi', 'C:\\LISTINI\\prezzi.xls ')")));
    TFrameElencoListini u;
    // The row MIEI/AAA is made current, since the click reads FILETIPO from the current row.
    u.InitListini(0, QStringLiteral("MIEI"), QStringLiteral("AAA"));
    ASSERT_TRUE(u.VaiA(QStringLiteral("MIEI"), QStringLiteral("AAA")));
    const QString xls = file(QStringLiteral("scelti/prezzi.xls"));
    run(xls, [&] { u.AggioListinoExtClick(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Agg.to listino prezzi.xls"));
    EXPECT_EQ(asked[0].fileName, QStringLiteral("prezzi.xls"));
    EXPECT_EQ(importerArgs(), QStringList{xls});
    // A typed name of no file is passed over silently.
    run(files_.filePath(QStringLiteral("nessuno.xls")), [&] { u.AggioListinoExtClick(); });
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(importerArgs(300).isEmpty());
    // "Importa listino da file...": no proposed name.
    run(xls, [&] { u.AggioListiniExt21Click(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Importazione listino da file..."));
    EXPECT_TRUE(asked[0].fileName.isEmpty());
    EXPECT_EQ(importerArgs(), QStringList{xls});
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();

    // The menu items by kind.
    for (int tipo : {0, 1}) {
        TFrameElencoListini k;
        k.InitListini(tipo, QString(), QString());
        // The popup handler runs before the checks, because item visibility is expected to be set
        // there for the frame's kind.
        k.PopElencoListiniPopup();
        EXPECT_EQ(k.Voce(QStringLiteral("AggioGrossista"))->isVisible(), tipo == 1);
        EXPECT_EQ(k.Voce(QStringLiteral("AggioListinoExt"))->isVisible(), tipo == 0);
        EXPECT_EQ(k.Voce(QStringLiteral("AggioListiniExt21"))->text(), QStringLiteral("Importa listino da file..."));
    }
    kv::setFileChooserHook(previousChooser);
}

// With no importer installed, a local HTTP server serves a zipped importer and its signature,
// checked with a public key written as Aggiornamento.pem in the program folder. Answering Yes
// installs it, and the same drop then starts it.
TEST_F(Drop, TheImporterInstalledFromASignedArchiveStartsOnTheFirstDrop) {
    QFile::remove(importer());
    QTemporaryDir served;
    kv::test::HttpServer server(served.path());
    kvtest::Chiave chiave;
    const QString key = QDir(DMQuillon->PRGDIR).filePath(QStringLiteral("Aggiornamento.pem"));
    {
        QFile k(key);
        ASSERT_TRUE(k.open(QIODevice::WriteOnly));
        k.write(chiave.pubblica());
    }
    // The same stand-in importer, with the execute bit in its Unix mode only.
    const QByteArray script =
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n";
    const QString zip = served.filePath(QStringLiteral("Downloads/orviklis/Quendar/Quendar.zip"));
    QDir().mkpath(QFileInfo(zip).absolutePath());
    // The entry carries mode 0755, so the isExecutable check below shows that the installation
    // applies the Unix mode stored in the zip.
    ASSERT_TRUE(kvtest::ScriviZip(zip, {{"OrvikLis_QUENDAREX_LIS.exe", script, 0755}}));
    QFile z(zip);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    // The signature is served at the archive path plus ".sig" and covers the archive's exact
    // bytes, read back from disk after writing.
    server.setBody(QStringLiteral("/Downloads/orviklis/Quendar/Quendar.zip.sig"), chiave.firma(z.readAll()));
    // The previous server is kept and restored at the end, because DMQuillon is shared by later
    // tests.
    const QString serverPrima = DMQuillon->ServerProduttore;
    DMQuillon->ServerProduttore = server.url(QString());

    yesNo_ = kv::mrYes; // install it
    TFrameElencoListini f;
    f.tipo = 0;
    const QString xls = file(QStringLiteral("installato/prezzi.xls"));
    drop(f, {xls});
    // Only the installation question is expected; no error follows it.
    EXPECT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString(); // the question only
    EXPECT_TRUE(QFileInfo(importer()).isExecutable());
    EXPECT_EQ(importerArgs(), QStringList{xls});
    DMQuillon->ServerProduttore = serverPrima;
    QFile::remove(key);
}
