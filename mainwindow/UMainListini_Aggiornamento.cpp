// The program's own update from the wholesaler's server (the "Live update" item of the update
// menu): the version file, the comparison with the running program, the signed download of the
// setup program and its start. The setup runs only after its detached signature verifies with
// the configured key.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "mainwindow/UAttendi.h"
#include "platform/net/Signature.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/VersionInfo.h"
#include "platform/text/Win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace {

// The folder sits under the application-data location and is named after the project plus "LIS".
// It is empty without the data module, and MenuLiveUpdClick then stops.
QString cartellaBase() {
    if (!DMQuillon) return {};
    return CartellaSpeciale(CSIDL_APPDATA) + QLatin1Char('/') + DMQuillon->Progetto + QStringLiteral("LIS");
}

} // namespace

void TWMainListini::MenuLiveUpdClick() {
    // Inside the host library the update does nothing.
    if (dentroLibreria()) return;
    const QString base = cartellaBase();
    if (base.isEmpty() || !DMQuillon) return;
    QDir().mkpath(base);
    const QString fileVersione = QDir(base).filePath(QStringLiteral("LIVE_UPDATE.txt"));
    // The old version file is removed first, so a failed download never leaves a stale file to be
    // read as the available version.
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
        // The first line holds the available version and the second the setup's address. Missing
        // lines read as empty strings.
        const QStringList righe = kv::fromWin1252(f.readAll()).split(QLatin1Char('\n'));
        disponibile = righe.value(0).trimmed();
        setup = righe.value(1).trimmed();
    }
    // Without both versions the method ends with no message at all.
    if (disponibile.isEmpty() || attuale.isEmpty()) return;
    // Compared number by number: 1.9.10.0 is newer than 1.9.2.0, 10.0.0.0 than 4.0.0.0.
    const int confronto = kv::compareVersions(disponibile, attuale);
    if (confronto == 0) {
        kv::MessageDlg(QStringLiteral("Nessun aggiornamento disponibile.\rVersione posseduta: ") + attuale,
                       kv::MsgType::Information, kv::mbOK);
        return;
    }
    // A server version older than the running one ends silently.
    if (confronto < 0) return;
    if (kv::MessageDlg(QStringLiteral("E' disponibile un'aggiornamento al software:\rver.: ") + disponibile +
                           QStringLiteral("\rSi desidera eseguire adesso l'aggiornamento?"),
                       kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo)
        return;
    kv::MessageDlg(QStringLiteral("Inizierà adesso il download della nuova versione.\rAl termine il programma si "
                                  "chiuderà automaticamente ed inizierà l'installazione dell'aggiornamento."),
                   kv::MsgType::Information, kv::mbOK);

    const QString programma = QDir(base).filePath(QStringLiteral("Aggiornamento.exe"));
    // Any leftover setup program is removed, so only a freshly downloaded and verified file can
    // ever be started.
    QFile::remove(programma);
    bool verificato = false;
    QString errore;
    {
        QPointer<TWAttendi> attesa = new TWAttendi(this);
        attesa->Mostra(QStringLiteral("Download nuova versione..."));
        auto scarica = [&](const QString& u, const QString& f) {
            return download.DoDownload(u, f, attesa.data(), TDownload::pbBarra);
        };
        // With no setup address nothing is downloaded, and verificato stays false.
        if (!setup.isEmpty())
            verificato = kv::downloadSigned(scarica, setup, programma, ChiavePubblicaAggiornamenti(), &errore) ==
                         kv::SignedDownload::Verified;
        if (attesa) attesa->close();
    }
    // No file, no verification and no error text means the download itself failed, so no signature
    // error is shown.
    if (!QFileInfo::exists(programma) && !verificato && errore.isEmpty()) return; // the download failed
    // Every other unverified outcome deletes whatever was downloaded before reporting the error.
    if (!verificato) {
        QFile::remove(programma);
        kv::MessageDlg(QStringLiteral("L'aggiornamento scaricato non risulta firmato dal produttore del software e "
                                      "non verrà installato.\r") + errore,
                       kv::MsgType::Error, kv::mbOK);
        return;
    }
    // The owner needs execute permission before the file can be started as a process.
    QFile::setPermissions(programma, QFile::permissions(programma) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // The window closes only when the setup actually started. If it did not, the program stays
    // open.
    if (QProcess::startDetached(programma, {}, base)) close();
}
