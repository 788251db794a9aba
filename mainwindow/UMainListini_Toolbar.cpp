// The main window's toolbar commands: the wholesaler row (update window, export, estimating
// module, discount table), the two "Live update" items (the maker's updater and the program's
// own update from the wholesaler's server), and the maker's messages of the first activation.
//
// Programs start detached from the program folder with an argument list, never through a shell;
// a downloaded program runs only after its detached signature verifies with the configured key.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "database/UMessaggi.h"
#include "mainwindow/UAttendi.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UMessaggiPresenti.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/net/Signature.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/VersionInfo.h"
#include "platform/text/Win1252.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QUrl>

namespace {

// A discount-table window made by the CreaSchedaScontiBrenit hook (tests), kept while it exists;
// without the hook the toolbar keeps its own TWSchedaScontiBrenit in WSchedaScontiBrenit.
QPointer<QWidget> SchedaScontiDaHook;

QString cartellaBase() {
    if (!DMQuillon) return {};
    return CartellaSpeciale(CSIDL_APPDATA) + QLatin1Char('/') + DMQuillon->Progetto + QStringLiteral("LIS");
}

// The extension of an address's file name, with its point; empty when it has none or holds
// anything but letters and digits.
QString estensione(const QString& indirizzo) {
    const QUrl url(indirizzo);
    const QString nome = QFileInfo(url.isValid() && !url.path().isEmpty() ? url.path() : indirizzo).fileName();
    const int punto = nome.lastIndexOf(QLatin1Char('.'));
    if (punto < 0) return {};
    const QString ext = nome.mid(punto + 1);
    if (ext.isEmpty() || ext.size() > 10) return {};
    for (QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return {};
    return QLatin1Char('.') + ext;
}

bool indirizzoWeb(const QString& s) {
    return s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// For a file downloaded from url: its detached signature (url + ".sig") downloaded beside it and
// verified with the update key; a file that fails is deleted. True when the file is verified.
bool ScaricaFirmato(TDownload& d, const QString& url, const QString& dest, DownloadTarget* target, QString* errore) {
    auto scarica = [&](const QString& u, const QString& f) { return d.DoDownload(u, f, target, TDownload::pbBarra); };
    return kv::checkDownloadSignature(scarica, url, dest, ChiavePubblicaAggiornamenti(), errore);
}

} // namespace

void TWMainListini::CostruisciComandiBarra() {
    Liveupdate1 = new QAction(QStringLiteral("Live update"), this);
    Liveupdate1->setObjectName(QStringLiteral("Liveupdate1"));
    // First item of the settings menu.
    const QList<QAction*> esistenti = PopInfo->actions();
    PopInfo->insertAction(esistenti.isEmpty() ? nullptr : esistenti.first(), Liveupdate1);
    PopInfo->insertSeparator(esistenti.isEmpty() ? nullptr : esistenti.first());
    connect(Liveupdate1, &QAction::triggered, this, [this] { Liveupdate1Click(); });

    MenuLiveUpd = PopInfoBrentiKormel->addAction(QStringLiteral("Live update"));
    MenuLiveUpd->setObjectName(QStringLiteral("MenuLiveUpd"));
    connect(MenuLiveUpd, &QAction::triggered, this, [this] { MenuLiveUpdClick(); });
    connect(PopInfoBrentiKormel, &QMenu::aboutToShow, this, [this] { PopInfoBrentiKormelPopup(); });

    for (QToolButton* b : {B0Brenti, B1Brenti, B2Brenti, B5Brenti})
        connect(b, &QToolButton::clicked, this, [this, b] { B1BrentiClick(b->property("tag").toInt()); });
}

void TWMainListini::B1BrentiClick(int tag) {
    switch (tag) {
    case 0: {
        WAggiornaBrenti = new TWAggiornaBrenti(this);
        WAggiornaBrenti->setAttribute(Qt::WA_DeleteOnClose);
        if (auto* f = findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + progetto())) {
            const bool vuoto = !f->TLis || !f->TLis->isOpen() || f->TLis->recordCount() == 0;
            if (vuoto && WAggiornaBrenti->Filtro1) WAggiornaBrenti->Filtro1->setChecked(false);
        }
        // After a run the edition's navigator frame reloads; it is looked up when the run ends.
        QPointer<TWMainListini> main = this;
        WAggiornaBrenti->Refreshelenco1Click = [main] {
            if (!main) return;
            if (auto* f = main->findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + main->progetto()))
                f->Refreshelenco1Click();
        };
        WAggiornaBrenti->exec();
        break;
    }
    case 1:
        if (EsportaBrenti) EsportaBrenti();
        break;
    case 2: {
        const QString modulo = QDir(cartellaProgramma()).filePath(QStringLiteral("Orvik_PreKelvara.exe"));
        if (QFileInfo(modulo).isFile() && QProcess::startDetached(modulo, {}, cartellaProgramma())) {
            close();
        } else {
            kv::MessageDlg(QStringLiteral("OrvikPreKelvara.exe\rnon trovato nella cartella Kelvara.\rImpossibile "
                                          "eseguire il modulo di preventivazione.\rUna nuova esecuzione del programma "
                                          "potrebbe risolvere il problema."),
                           kv::MsgType::Error, kv::mbOK);
        }
        break;
    }
    case 5: DoSchedaSconti(); break;
    default: break;
    }
}

void TWMainListini::DoSchedaSconti() {
    QWidget* w = CreaSchedaScontiBrenit ? SchedaScontiDaHook.data() : WSchedaScontiBrenit.data();
    if (!w) {
        if (CreaSchedaScontiBrenit) {
            SchedaScontiDaHook = w = CreaSchedaScontiBrenit(this);
        } else {
            WSchedaScontiBrenit = new TWSchedaScontiBrenit(this);
            w = WSchedaScontiBrenit;
        }
    }
    if (w) {
        w->show();
        w->raise();
    }
}

void TWMainListini::Liveupdate1Click() {
    const QString prg = cartellaProgramma();
    if (prg.isEmpty() || !QDir::setCurrent(prg)) return;
    const QString updater = QDir(prg).filePath(QStringLiteral("Zelvo_LiveUpdate.exe"));
    if (!QFileInfo(updater).isFile()) return;
    if (!QProcess::startDetached(updater, {QStringLiteral("Quarmel\\OrvikLIS"), QStringLiteral("CURRENT_USER")}, prg))
        return;
    close();
}

void TWMainListini::PopInfoBrentiKormelPopup() {
    if (MenuLiveUpd) MenuLiveUpd->setVisible(!dentroLibreria());
}

void TWMainListini::MenuLiveUpdClick() {
    if (dentroLibreria()) return;
    const QString base = cartellaBase();
    if (base.isEmpty() || !DMQuillon) return;
    QDir().mkpath(base);
    const QString fileVersione = QDir(base).filePath(QStringLiteral("LIVE_UPDATE.txt"));
    QFile::remove(fileVersione);

    TDownload download;
    {
        // The wait window frees itself once closed.
        QPointer<TWAttendi> attesa = new TWAttendi(this);
        attesa->Mostra(QStringLiteral("Info versione..."));
        download.DoDownload(DMQuillon->FAGGIORNAMENTI, fileVersione, attesa.data(), TDownload::pbBarra);
        if (attesa) attesa->close();
    }

    const QString attuale = VersioneFile(QCoreApplication::applicationFilePath()).trimmed();
    QString disponibile, setup;
    QFile f(fileVersione);
    if (f.open(QIODevice::ReadOnly)) {
        const QStringList righe = kv::fromWin1252(f.readAll()).split(QLatin1Char('\n'));
        disponibile = righe.value(0).trimmed();
        setup = righe.value(1).trimmed();
    }
    if (disponibile.isEmpty() || attuale.isEmpty()) return;
    // Compared number by number: 1.9.10.0 is newer than 1.9.2.0, 10.0.0.0 than 4.0.0.0.
    const int confronto = kv::compareVersions(disponibile, attuale);
    if (confronto == 0) {
        kv::MessageDlg(QStringLiteral("Nessun aggiornamento disponibile.\rVersione posseduta: ") + attuale,
                       kv::MsgType::Information, kv::mbOK);
        return;
    }
    if (confronto < 0) return;
    if (kv::MessageDlg(QStringLiteral("E' disponibile un'aggiornamento al software:\rver.: ") + disponibile +
                           QStringLiteral("\rSi desidera eseguire adesso l'aggiornamento?"),
                       kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo)
        return;
    kv::MessageDlg(QStringLiteral("Inizierà adesso il download della nuova versione.\rAl termine il programma si "
                                  "chiuderà automaticamente ed inizierà l'installazione dell'aggiornamento."),
                   kv::MsgType::Information, kv::mbOK);

    const QString programma = QDir(base).filePath(QStringLiteral("Aggiornamento.exe"));
    QFile::remove(programma);
    bool verificato = false;
    QString errore;
    {
        QPointer<TWAttendi> attesa = new TWAttendi(this);
        attesa->Mostra(QStringLiteral("Download nuova versione..."));
        if (!setup.isEmpty() && download.DoDownload(setup, programma, attesa.data(), TDownload::pbBarra))
            verificato = ScaricaFirmato(download, setup, programma, attesa.data(), &errore);
        if (attesa) attesa->close();
    }
    if (!QFileInfo::exists(programma) && !verificato && errore.isEmpty()) return; // the download failed
    if (!verificato) {
        QFile::remove(programma);
        kv::MessageDlg(QStringLiteral("L'aggiornamento scaricato non risulta firmato dal produttore del software e "
                                      "non verrà installato.\r") + errore,
                       kv::MsgType::Error, kv::mbOK);
        return;
    }
    QFile::setPermissions(programma, QFile::permissions(programma) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    if (QProcess::startDetached(programma, {}, base)) close();
}

void TWMainListini::VerificaMessaggi() {
    if (MessaggiVerificati) return;
    MessaggiVerificati = true;
    const QString p = progetto();
    if (!DMQuillon || p == QLatin1String("ZELVO") || p == QLatin1String("BRENTI") || p == QLatin1String("KORMEL") ||
        p == QLatin1String("DRAVO"))
        return;

    int n = 0, m = 0;
    CiSonoMessaggi(*DMQuillon, n, m, false);
    if (m > 0) {
        TForm7 domanda(this);
        if (domanda.exec() != kv::mrYes) m = 0;
    }
    if (n + m <= 0) return;

    kv::MemTable& t = TMemMessaggi(*DMQuillon);
    int k = 0;
    for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
        if (m == 0 && t.value(QStringLiteral("FACOLTATIVO")).toInt() == 1) continue;
        const QString messaggio = t.text(QStringLiteral("MESSAGGIO")).trimmed();
        if (t.value(QStringLiteral("TIPOMESS")).toInt() == 1) {
            ++k;
            if (DMQuillon->CartellaTemporanea.isEmpty() || !indirizzoWeb(messaggio)) continue;
            QDir().mkpath(DMQuillon->CartellaTemporanea);
            const QString file = QDir(DMQuillon->CartellaTemporanea)
                                     .filePath(QStringLiteral("MESS_") + QString::number(k) + estensione(messaggio));
            QFile::remove(file);
            TDownload d;
            if (!d.DoDownload(messaggio, file) || !QFileInfo::exists(file)) continue;
            // A program is opened only with the maker's signature.
            if (FileEseguibile(file) && !ScaricaFirmato(d, messaggio, file, nullptr, nullptr)) continue;
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        } else if (indirizzoWeb(messaggio)) {
            QDesktopServices::openUrl(QUrl(messaggio));
        }
    }

    QVariantList campi{QStringLiteral("MAXRIGHE")};
    if (!EseguiTxQuery(t, QStringLiteral("select MAX(ID) as MAXRIGHE from DATASET"), {}, {}, &campi)) return;
    QString errore;
    if (DMQuillon->Connessione && !ScriviUltimoMessaggio(*DMQuillon->Connessione, campi.value(0).toInt(), &errore))
        kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
}
